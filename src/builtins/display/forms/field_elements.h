// What the input and output of a form field need to know of it: the variable (or its element or part) that it shows,
// the digits of its number format, and the keys that end its input.
#pragma once

#include <optional>
#include <string>

#include "builtins/display/forms/form_loading.h"
#include "vm/builtin.h"
#include "vm/values/symbol.h"

namespace tarv::builtins {

/// Whether a field of the data type holds a text (6, or 14 for a multibyte one).
bool frm_is_text_type(int32_t type);

/// The variable that the field shows, or its element or part made in `scratch`; null for a field without a variable,
/// and after the fatal error of an index out of range.
mir_symbol* frm_field_element_symbol(BuiltinCall& call, const LoadedField& field, mir_symbol& scratch);

struct FieldDigits {
    int32_t before = 0;
    int32_t after = 0;
};
/// By the field's numeric format when it has one, else by its own digit counts.
FieldDigits frm_field_digits(const mir_process& process, const LoadedField& field);

/// The keys that end the field's input, after its form's option groups: those of the group's slot, built once for
/// the life of the runtime, then the next-field key and the zoom key as the field's type and zoom code allow.
std::string frm_input_end_keys(const LoadedForm& form, const LoadedField& field);

}  // namespace tarv::builtins
