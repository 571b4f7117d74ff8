// Showing form fields without input: the current field, every field of the form, a constant, and blanks.
#pragma once

#include <cstdint>
#include <optional>

#include "builtins/display/forms/form_loading.h"
#include "vm/builtin_registry.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// Shows `field` at its occurrence in the form's window with the attribute (its own when 0); `original`, when given,
/// keeps the value shown as its previous value.
void print_field(mir_process& process, LoadedForm& form, const LoadedField& field, LoadedField* original,
                 int32_t attribute);

/// A copy of the field with the values of the predefined variables that may change it for one use: by the rows of
/// `table`, or of the field's own tables when none is given.
LoadedField frm_working_copy(mir_process& process, const LoadedField& field, std::optional<RecordLayout> table);

BuiltinFamily field_output_builtins();

}  // namespace tarv::builtins
