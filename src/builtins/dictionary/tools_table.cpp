#include "builtins/dictionary/tools_table.h"

#include "db/client/client.h"
#include "db/common/commands.h"
#include "db/dictionary/dictionary.h"
#include "util/strings.h"
#include "vm/user_messages.h"

namespace tarv::builtins {
namespace {

constexpr size_t kKeyLength = 30;

}  // namespace

int ToolsTableReader::act(Mode mode, std::string_view key) {
    if (session_ == 0) session_ = qdm_start_session("vekta(main)");
    if (session_ != 0 && !cursor_) cursor_ = qdm_open(kTable, 0, Row(), session_);
    if (!cursor_) return -1;
    if (mode == Mode::kClose) return c_close_cursor_list(*std::exchange(cursor_, nullptr));
    if (cursor_->table->real_len < kKeyLength) return qdm_fail(E_QDM_DD_CORRUPT);
    if (mode == Mode::kFind) put_text(cursor_->row.first(kKeyLength), key);
    return c_check_command(*cursor_, mode == Mode::kFind ? DB_EQ : DB_NEXT, 0);
}

int32_t ToolsTableReader::dd_table_message(std::string_view& text, Mode mode, std::string_view key) {
    text = {};
    if (!cursor_ && !qpd_get_table(kTable)) {
        tell_user(MessageKind::kError, "Can't open dd_table of ttadv999\n\r");
        return E_QDM_NO_DD;
    }
    if (act(mode, key) == 0) {
        if (cursor_) text = as_text(cursor_->row.first(cursor_->table->real_len).subspan(kKeyLength));
        return 0;
    }
    const int32_t error = qdm_errno;
    if (error == E_QDM_NO_RECORD || error == E_QDM_END_OF_FILE) return E_QDM_NO_RECORD;
    tell_user(MessageKind::kError, "qdm_errno %d on ttadv999\n\r", error);
    return error;
}

int32_t ToolsTableReader::dd_table_company_text(int32_t company, std::string_view& text) {
    const int32_t result = dd_table_message(text, Mode::kFind, formatted("        comp%03d", company));
    text = without_trailing_blanks(text);
    return result;
}

std::optional<std::string> ToolsTableReader::read(Mode mode, std::string_view key) {
    // Without the development tools there is no such table, and no session has a record.
    if (!installed_) installed_ = qpd_get_table(kTable) != nullptr;
    std::string_view text;
    return *installed_ && dd_table_message(text, mode, key) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace tarv::builtins
