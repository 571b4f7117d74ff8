#include "builtins/display/forms/domain_check_builtin.h"

#include <cstdlib>
#include <vector>

#include "builtins/dictionary/domain_checks.h"
#include "builtins/display/forms/field_output.h"
#include "builtins/display/forms/form_control.h"
#include "db/common/column_type.h"
#include "vm/builtin.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/values/access.h"
#include "vm/values/multi_language.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kValid = 0;
constexpr int32_t kNoCurrentField = 1;
constexpr int32_t kInvalid = 2;
constexpr int32_t kArrayField = 1;  // of attr.flags

/// The value that the field checks: the element that it names of an array, and of a text from its start position.
/// False after the fatal error of a start position beyond the text; nothing for an element beyond the array.
bool checked_value(const LoadedField& field, bool is_text, std::optional<mir_symbol>& value) {
    const mir_symbol& symbol = *field.symbol;
    const int32_t element = std::max(std::abs(field.number("attr.element")), 1);
    // A text's indices are a byte position, the subscripts and the length wanted.
    const auto length = static_cast<int32_t>(mir_symbol_length(symbol));
    const auto indices_from = [&](int32_t position) {
        std::vector<int32_t> indices;
        if (is_text) indices.push_back(position);
        if (symbol.has(sym::ARRAY)) indices.push_back(element);
        if (is_text) indices.push_back(length);
        return indices;
    };
    value = symbol.has(sym::ARRAY) ? mir_element_symbol(symbol, indices_from(1)) : std::optional(symbol);
    const int32_t start = field.number("attr.sttp");
    if (!value || !is_text || start <= 1) return true;
    value = mir_element_symbol(symbol, indices_from(start));
    if (value) return true;
    mir_fatal(mr_text(MR_OUTDIMS), start, field.text("fattr.currfld$").c_str());
    return false;
}

/// Whether the value of the field's variable passes the field's own domain attributes.
bool field_value_valid(const LoadedField& field) {
    if (!field.symbol) return false;
    const int32_t type = field.number("attr.type");
    std::optional<mir_symbol> value;
    if (!checked_value(field, type == QDM_STRING || type == QDM_MBSTRING, value) || !value) return false;
    const bool mandatory = field.number("attr.mandatory") != 0;
    switch (type) {
        case QDM_CHAR:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_DATE:
        case QDM_TIME: return domain_check_long(field.range, mandatory, get_lval(*value));
        case QDM_FLOAT:
        case QDM_DOUBLE:
            return domain_check_double(field.range, mandatory, field.number("attr.digv"), get_dval(*value));
        case QDM_STRING:
        case QDM_MBSTRING:
            return domain_check_text(field.range, field.text("attr.ille$"), field.text("attr.lega$"), mandatory,
                                     get_text(*value));
        case QDM_ENUM:
        case QDM_BSET: return field.domain && domain_check_enum(*field.domain, mandatory, get_lval(*value));
        default: return false;
    }
}

BuiltinResult check_domain(BuiltinCall& call) {
    LoadedForm* form = frm_current_form(call.process());
    if (!form || !form->current_field) return call.return_long(kNoCurrentField);
    const LoadedField copy =
        frm_working_copy(call.process(), form->fields[*form->current_field], RecordLayout::kField55);
    if (field_value_valid(copy)) return call.return_long(kValid);
    call.put_string(0, copy.text("fattr.currfld$"));
    call.put_string(1, copy.text("attr.domm$"));
    return call.return_long(kInvalid);
}

constexpr builtin_entry kDomainCheckBuiltin[] = {
    {"check.domain", check_domain, "long (ref string field(), ref string message())",
     "Checks the value of the current field against its domain: 0 when valid, 2 with the field's name and the "
     "domain's message when not, 1 without a current field."},
};

}  // namespace

BuiltinFamily domain_check_builtin() {
    return {"field domain check", kDomainCheckBuiltin};
}

}  // namespace tarv::builtins
