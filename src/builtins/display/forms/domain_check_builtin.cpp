#include "builtins/display/forms/domain_check_builtin.h"

#include "builtins/dictionary/domain_checks.h"
#include "builtins/display/forms/field_output.h"
#include "builtins/display/forms/form_control.h"
#include "db/common/column_type.h"
#include "vm/builtin.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/values/access.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kValid = 0;
constexpr int32_t kNoCurrentField = 1;
constexpr int32_t kInvalid = 2;
constexpr int32_t kArrayField = 1;  // of attr.flags

/// Whether the value of the field's variable passes the field's own domain attributes.
bool field_value_valid(const LoadedField& field) {
    if (!field.symbol) return false;
    mir_symbol value = *field.symbol;
    const int32_t type = field.number("attr.type");
    const bool is_text = type == QDM_STRING || type == QDM_MBSTRING;
    if (value.has(sym::ARRAY)) {
        std::vector<int32_t> indices;
        if (is_text) indices.push_back(1);
        indices.push_back(std::max(std::abs(field.number("attr.element")), 1));
        const std::optional<mir_symbol> element = mir_element_symbol(value, indices);
        if (!element) return false;
        value = *element;
    }
    const bool mandatory = field.number("attr.mandatory") != 0;
    switch (type) {
        case QDM_CHAR:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_DATE:
        case QDM_TIME: return domain_check_long(field.range, mandatory, get_lval(value));
        case QDM_FLOAT:
        case QDM_DOUBLE: return domain_check_double(field.range, mandatory, field.number("attr.digv"), get_dval(value));
        case QDM_STRING:
        case QDM_MBSTRING: {
            const int32_t start = field.number("attr.sttp");
            if (start > 1 && !value.has(sym::ARRAY)) {
                const int32_t indices[] = {start};
                const std::optional<mir_symbol> part = mir_element_symbol(value, indices);
                if (!part) {
                    mir_fatal(mr_text(MR_OUTDIMS), start, field.text("fattr.currfld$").c_str());
                    return false;
                }
                value = *part;
            }
            return domain_check_text(field.range, field.text("attr.ille$"), field.text("attr.lega$"), mandatory,
                                     get_text(value));
        }
        case QDM_ENUM:
        case QDM_BSET: return field.domain && domain_check_enum(*field.domain, mandatory, get_lval(value));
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
