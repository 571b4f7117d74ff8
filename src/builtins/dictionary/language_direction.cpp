#include "builtins/dictionary/language_direction.h"

#include "builtins/dictionary/families.h"
#include "db/client/client.h"
#include "db/common/commands.h"
#include "db/dictionary/keys.h"
#include "text/errors.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

constexpr auto kCannotOpenLanguages = TssError{53};
constexpr char kRightToLeft = 1;

struct {
    bool valid = false;
    char language = 0;
    bool right_to_left = false;
} last_answer;

/// The direction is the first column of one byte behind the language's code.
std::optional<bool> read_direction(dbc_table_handle& languages, char language) {
    const ColumnVector key = qpd_primary_key_columns(*languages.table);
    if (key.empty()) return std::nullopt;
    put_text(key.front()->place(languages.row), {&language, 1});
    if (c_check_command(languages, DB_EQ, 0) != 0) return std::nullopt;
    for (const qpd_column* column : languages.table->stored_columns) {
        if (storage_type(column->type) == QDM_CHAR) return column->value(languages.row).front() == kRightToLeft;
    }
    return false;
}

BuiltinResult is_bidi_language(BuiltinCall& call) {
    return call.return_long(TSSislang_bidi(call.string_arg(0)));
}

constexpr builtin_entry kDirectionBuiltins[] = {
    {"mb.isbidi.language", is_bidi_language, "long (const string language())",
     "1 when the language writes right to left, else 0."},
};

}  // namespace

int TSSislang_bidi(std::string_view language) {
    const char code = language.empty() ? ' ' : language.front();
    if (last_answer.valid && last_answer.language == code) return last_answer.right_to_left;

    const int32_t session = qdm_start_session("vekta(bidi)");
    dbc_table_handle* const languages = session != 0 ? qdm_open("rorar110", 0, Row(), session) : nullptr;
    if (languages) {
        const std::optional<bool> direction = read_direction(*languages, code);
        last_answer = {last_answer.valid || direction.has_value(), code, direction.value_or(false)};
        c_close_cursor_list(*languages);
        c_exec_flags(D_ABORT, session);
    } else {
        tss_error(__func__, TssErrorKind::kFatal, kCannotOpenLanguages, qdm_errno);
    }
    if (session != 0) c_end_transaction(session);
    return languages ? last_answer.right_to_left : -1;
}

BuiltinFamily language_direction_builtins() {
    return {"language direction", kDirectionBuiltins};
}

}  // namespace tarv::builtins
