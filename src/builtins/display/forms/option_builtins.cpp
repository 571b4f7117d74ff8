/*
 * Decides whether a numbered option is on offer in the place a program names by its kind. Kinds 0,
 * 4 and 11 ask about commands of the current form, 3 and 7 add conditions on that form's current
 * field, and 100 looks in the form's own rows. The other known kinds look in the process-wide
 * group of the same number, where one code also needs a shell. The first lookup may load the
 * option tables.
 */
#include "builtins/display/forms/option_builtins.h"

#include "builtins/display/forms/form_set.h"
#include "db/common/column_type.h"
#include "env/users/user_record.h"
#include "vm/builtin.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kFirstFormCommand = 60;
constexpr int32_t kLastFormCommand = 255;
constexpr int32_t kFormTableKind = 100;

bool with_shell() {
    const int32_t shell = user_record().exec_perms;
    return shell == 1 || shell == 2;
}

// Null without a form, without a current field, or when the stored index lies past the end of the
// fields, so callers test one pointer.
const LoadedField* current_field(const LoadedForm* form) {
    if (!form || !form->current_field || *form->current_field >= form->fields.size()) return nullptr;
    return &form->fields[*form->current_field];
}

// No bits are passed, so a row with the code is enough here.
bool found(size_t group, int32_t code) {
    return option_allowed(dtopt_tables().groups[group].rows, code, nullptr);
}

/// Found, but the one code that needs a shell only with one.
bool found_unless_shell(size_t group, int32_t code, int32_t shell_code) {
    return found(group, code) && (code != shell_code || with_shell());
}

// A form without the value, or with one that is not a 32-bit number, counts as 0, which refuses
// codes 10 and 11 below.
int32_t occurrences(const LoadedForm& form) {
    const FieldValue* value = form.header.find("fattr.occurnr");
    const int32_t* number = value ? std::get_if<int32_t>(value) : nullptr;
    return number ? *number : 0;
}

/// Found in the group, and the codes that depend on the current field or the shell only where they apply.
bool field_command(const LoadedForm* form, size_t group, int32_t code) {
    if (!found(group, code)) return false;
    const LoadedField* field = current_field(form);
    switch (code) {
        case 2: {
            // Without a current field the type counts as a string, so code 2 is refused.
            const int32_t type = field ? field->number("attr.type") : QDM_STRING;
            return type != QDM_STRING && type != QDM_MBSTRING;
        }
        case 4: return with_shell();
        case 7: return field && field->number("attr.zoomcode") != 0;
        case 10:
        // A field implies a form, so the dereference is reached with a form present. With one
        // occurrence the answer is false, with two it can be true.
        case 11: return field && field->number("attr.multioccur") != 0 && occurrences(*form) > 1;
        default: return true;
    }
}

bool form_command(const LoadedForm* form, int32_t code) {
    if (!form) return false;
    // Codes 60 to 255 need neither a row nor a bit: 200 is on for any form, 66 with a shell.
    if (code >= kFirstFormCommand && code <= kLastFormCommand) return code != 66 || with_shell();
    return option_allowed(dtopt_tables().groups[0].rows, code, &form->option_bits) ||
           option_allowed(form->option_table, code, &form->option_bits);
}

bool is_option_on(const LoadedForm* form, int32_t kind, int32_t code) {
    switch (kind) {
        case 0:
        case 4:
        case 11: return form_command(form, code);
        case 1:
        case 5:
        case 10: return found_unless_shell(static_cast<size_t>(kind), code, 19);
        case 2:
        case 6: return found_unless_shell(static_cast<size_t>(kind), code, 10);
        case 3:
        case 7: return field_command(form, static_cast<size_t>(kind), code);
        case 8:
        case 9: return found_unless_shell(static_cast<size_t>(kind), code, 66);
        case 14:
        case 15: return found_unless_shell(static_cast<size_t>(kind), code, 14);
        case kFormTableKind: return form && option_allowed(form->option_table, code, &form->option_bits);
        default: return false;
    }
}

BuiltinResult bi_is_option_on(BuiltinCall& call) {
    ProcessForms& forms = process_forms(call.process());
    // Without a valid current form, kinds 0, 4, 11 and 100 answer 0, while the other groups can
    // still be looked up.
    const LoadedForm* form =
        forms.current && *forms.current < forms.forms.size() ? &forms.forms[*forms.current] : nullptr;
    return call.return_bool(is_option_on(form, call.long_arg(0), call.long_arg(1)));
}

constexpr builtin_entry kOptionBuiltins[] = {
    {"is.option.on", bi_is_option_on, "long (long kind, long code)",
     "is.option.on(kind, code): 1 when the option is available in that kind of context (the current form, its "
     "current field, the shell), else 0."},
};

}  // namespace

BuiltinFamily option_builtins() {
    return {"options", kOptionBuiltins};
}

}  // namespace tarv::builtins
