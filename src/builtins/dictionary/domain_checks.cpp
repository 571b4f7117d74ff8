/*
 * Checks values against their dictionary domains, either singly through the domain_check functions
 * or for a whole table through check.all.domain. The builtin walks the table's columns, finds the
 * program's variable of the same name, and passes its value, or the elements of an array, to the
 * check for the domain's type. The checks share one rule: an empty value, meaning 0 or a blank
 * text, passes exactly when the column is not mandatory, and its range is not evaluated.
 */
#include "builtins/dictionary/domain_checks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "db/common/column_type.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/enumerations.h"
#include "db/dictionary/table.h"
#include "env/users/user_record.h"
#include "expr/evaluate.h"
#include "text/encoding.h"
#include "util/numbers.h"
#include "vm/builtin.h"
#include "vm/process/process.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kMostDigits = 15;
constexpr size_t kLongestTableArgument = 31;
constexpr int32_t kValid = 0;
constexpr int32_t kNoTable = 1;
constexpr int32_t kInvalid = 2;

/// The characters of a text in the internal encoding, up to one that is cut short.
std::vector<tss_char> characters_of(std::string_view text) {
    std::vector<tss_char> characters;
    while (!text.empty()) {
        const tss_char c = TSSmbs2wc(text);
        if (c == 0) {
            // A result of 0 has two causes. When the text starts with a lead byte, a character is
            // cut short and the reading stops. Otherwise it is a real null byte, which is kept as
            // a character and stepped over by hand so that the loop moves on.
            if (starts_with_lead(text)) break;
            characters.push_back(0);
            text.remove_prefix(1);
            continue;
        }
        characters.push_back(c);
        text.remove_prefix(encoded_size(c));
    }
    return characters;
}

// The domain's type, not the variable's, decides how the value is read and which check it gets.
// Types without a case, such as QDM_RAW, pass unchecked.
bool check_value(const qpd_domain& domain, bool mandatory, const mir_symbol& value) {
    switch (domain.type) {
        case QDM_CHAR:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_DATE:
        case QDM_TIME: return domain_check_long(domain.range, mandatory, get_lval(value));
        case QDM_FLOAT:
        case QDM_DOUBLE: return domain_check_double(domain.range, mandatory, domain.digv, get_dval(value));
        case QDM_STRING:
        case QDM_MBSTRING:
            return domain_check_text(domain.range, domain.ilchar, domain.lechar, mandatory, get_text(value));
        case QDM_ENUM:
        case QDM_BSET: return domain_check_enum(domain, mandatory, get_lval(value));
        default: return true;
    }
}

/// Every element of an array, from the column's depth down to the first.
bool check_variable(const qpd_column& column, const mir_symbol& variable) {
    const bool mandatory = column.has(kColumnMandatory);
    if (!variable.has(sym::ARRAY)) return check_value(*column.domain, mandatory, variable);
    // A text's indices are a byte position, the subscripts and the length wanted.
    const bool text = variable.has(sym::STRING);
    const auto length = static_cast<int32_t>(mir_symbol_length(variable));
    // A depth below 1 counts as 1, so an array variable has at least its first element checked.
    // With a depth of 3 the elements 3, 2 and 1 are checked in that order.
    for (int32_t element = std::max<int32_t>(column.dept, 1); element >= 1; --element) {
        // For element 2 of a text array with length 30 the indices are 1, 2, 30: from the first
        // byte, the second element, 30 long. A number needs only the element.
        const std::vector<int32_t> indices = text ? std::vector<int32_t>{1, element, length} : std::vector{element};
        const std::optional<mir_symbol> value = mir_element_symbol(variable, indices);
        // An element that the variable does not have is passed over, so an array shorter than the
        // column's depth does not fail for that.
        if (value && !check_value(*column.domain, mandatory, *value)) return false;
    }
    return true;
}

/// The program's variable of a column: the table's record buffer among the process's globals, or a common one.
const mir_symbol* shared_variable(mir_process& process, const std::string& name) {
    // Globals come first, so a global hides a common variable of the same name.
    if (const mir_symbol* global = process.find_global(name)) return global;
    const auto common = process.commons.find(name);
    return common == process.commons.end() ? nullptr : common->second;
}

BuiltinResult check_all_domain(BuiltinCall& call) {
    const std::string argument = call.stripped_arg(0, kLongestTableArgument);
    // The first character of the argument is dropped before the table name is taken, and a shorter
    // argument counts as an unknown table.
    const qpd_table* table = argument.size() > 1 ? qpd_get_table(argument.substr(1, kTableNameLength)) : nullptr;
    if (!table) return call.return_long(kNoTable);
    for (const qpd_column& column : table->columns) {
        if (column.type == QDM_COMBINED || !column.domain) continue;
        const std::string name = column.name.str();
        const mir_symbol* variable = shared_variable(call.process(), name);
        // A column for which the program has no variable is skipped and cannot fail the check.
        if (!variable) continue;
        if (check_variable(column, *variable)) continue;
        // The search ends at the first failing column in the table's order. The two result
        // variables are written only here, so they keep their old contents when the checks pass.
        call.put_string(1, name);
        call.put_string(2, column.domain->dom_err);
        return call.return_long(kInvalid);
    }
    return call.return_long(kValid);
}

constexpr builtin_entry kDomainCheckBuiltins[] = {
    {"check.all.domain", check_all_domain, "long (const string table(), ref string column(), ref string message())",
     "check.all.domain(\"ttttttnnn\", column, message) checks the program's variables of the table's columns against "
     "their domains: 0 when all pass, 2 with the first column that fails and its domain's message, 1 for an unknown "
     "table."},
};

}  // namespace

bool domain_check_long(yy_expr range, bool mandatory, int32_t value) {
    // A 0 is settled here, so an optional column accepts it even if the range, say 1 to 10, leaves
    // it out.
    if (value == 0) return !mandatory;
    return !range || yy_eval_bool(range, ExprValue(value));
}

bool domain_check_double(yy_expr range, bool mandatory, int32_t digits, double value) {
    if (value == 0.0) return !mandatory;
    // With 3 digits the limit is 1000: 999.5 goes on to the range and 1000.0 is refused. Above 15
    // digits this limit is not applied.
    if (digits <= kMostDigits && value >= al_pow10(digits)) return false;
    return !range || yy_eval_bool(range, ExprValue(value));
}

bool domain_check_text(yy_expr range, std::string_view illegal, std::string_view legal, bool mandatory,
                       std::string_view value) {
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string_view::npos) return !mandatory;
    // The range sees the text without its leading blanks, while the character tests below work on
    // the whole value.
    if (range && !yy_eval_bool(range, ExprValue(value.substr(first)))) return false;
    const std::vector<tss_char> characters = characters_of(value);
    // An empty list sets no restriction. Blanks pass even when the legal characters do not include
    // them, so padded texts are not refused for their padding.
    if (!legal.empty()) {
        const std::vector<tss_char> allowed = characters_of(legal);
        for (const tss_char c : characters)
            if (c != ' ' && std::ranges::find(allowed, c) == allowed.end()) return false;
    }
    // Blanks get no exception here: if the illegal characters include one, a text containing a
    // blank fails.
    if (!illegal.empty()) {
        const std::vector<tss_char> refused = characters_of(illegal);
        for (const tss_char c : characters)
            if (std::ranges::find(refused, c) != refused.end()) return false;
    }
    return true;
}

bool domain_check_enum(const qpd_domain& domain, bool mandatory, int32_t value) {
    if (value == 0) return !mandatory;
    const qpd_enum_lang* list = get_enum_def(domain, user_record().language);
    // Without a list there is nothing to compare with, so a value other than 0 fails.
    if (!list) return false;
    if (domain.type == QDM_BSET) {
        int32_t rest = value;
        // A set is valid when clearing the bits of its known elements leaves nothing. With
        // elements 1, 2 and 4 the value 5 leaves 0 and passes, while 9 leaves 8 and fails.
        for (const qpd_enum_element& element : list->elements) rest &= ~element.value;
        return rest == 0;
    }
    return std::ranges::any_of(list->elements, [&](const qpd_enum_element& element) { return element.value == value; });
}

BuiltinFamily domain_check_builtins() {
    return {"domain checks", kDomainCheckBuiltins};
}

}  // namespace tarv::builtins
