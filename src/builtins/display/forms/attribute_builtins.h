// The attributes of the current form and field as built-ins: read and written by numeric codes, by the predefined
// variables that show them, or all at once between the field and its variables.
#pragma once

#include "builtins/display/forms/form_loading.h"
#include "vm/builtin_registry.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// The field's previous value into attr.previous$, or the value into the field's previous value and attr.previous$.
void frm_field_previous_to_var(mir_process& process, const LoadedField& field);
void frm_field_set_previous(mir_process& process, LoadedField& field, const mir_symbol& value);

BuiltinFamily attribute_builtins();

}  // namespace tarv::builtins
