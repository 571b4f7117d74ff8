// Reading a process's form set from its form files: read.form for classic forms, read.fast.form for form dumps, and
// the binding of every field to the 4GL variable of its name.
#pragma once

#include <cstdint>

#include "builtins/display/forms/form_loading.h"
#include "vm/builtin_registry.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// The field's variable: the program's form field or table field of that name, or else a new global of the field's
/// type, made with the message "unknown formfield '%s'" when `report` is set. Sizes the field's display from it.
/// Enumerations and sets without a domain, and fields of no known type, end the process by a fatal error: false,
/// and the caller stops at once.
bool frm_bind_field_symbol(mir_process& process, LoadedField& field, bool report);

/// How loading one form ended.
enum class FormLoadOutcome {
    kLoaded,
    kFailed,  // its error was shown
    kEnded,   // a field ended the process: nothing more is to be done
};

/// One classic form, or one form dump, from its file into its place in the set.
FormLoadOutcome frm_load_classic(mir_process& process, LoadedForm& form);
FormLoadOutcome frm_load_form(mir_process& process, LoadedForm& form, int32_t mode);

BuiltinFamily form_reading_builtins();

}  // namespace tarv::builtins
