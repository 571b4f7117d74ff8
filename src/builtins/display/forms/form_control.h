// Moving between the forms and fields of a process's form set: form.control and its companions, which keep the
// current form, the current field of each form and the saved positions, the predefined variables that show them, and
// the windows of classic forms.
#pragma once

#include <cstdint>
#include <optional>

#include "builtins/display/forms/form_loading.h"
#include "vm/builtin_registry.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// The current form of the process, or null.
LoadedForm* frm_current_form(mir_process& process);

/// The data type of the current form's field of the name (of its element attr.element for an array), or none.
std::optional<int32_t> form_field_data_type(mir_process& process, std::string_view name);

/// The current form and its current field; either may be null.
struct CurrentField {
    LoadedForm* form = nullptr;
    LoadedField* field = nullptr;
};
CurrentField frm_current_field(mir_process& process);

/// A number of the form's record by its predefined variable; 0 when the record has none.
int32_t frm_form_number(const LoadedForm& form, std::string_view variable);

/// The field's attributes into the predefined variables, as the form's kind shows them.
void frm_refresh_field(mir_process& process, LoadedField& field);
/// The form's attributes, geometry and initial value into the predefined variables.
void frm_refresh_form(mir_process& process, const LoadedForm& form);

/// A classic form's window as that of the current form or of one left: its frame's colours, its mapping and its
/// background.
void frm_show_active(mir_process& process, LoadedForm& form, bool active);

/// The header items of a form in its window: the company, its number, the date, the session's description, the
/// form's name and the choice label, each fitted into its width.
void print_company_attrs(mir_process& process, const LoadedForm& form);

/// The field that covers a position of the current form (both from 0): its number and occurrence, or none.
std::optional<std::pair<int32_t, int32_t>> frm_field_at_position(const LoadedForm& form, int32_t x, int32_t y);

BuiltinFamily form_control_builtins();

}  // namespace tarv::builtins
