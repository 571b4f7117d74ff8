// The predefined variables that show a 4GL program its current form and field ("fattr.", "attr.", "attrdf."), and
// the way back from them into the records.
#pragma once

#include "builtins/display/forms/form_loading.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// The process's predefined variable of that name; null when the program does not use it.
mir_symbol* frm_variable(const mir_process& process, std::string_view name);

/// The room of a text that a field record keeps inline (the domain's name, the format code), without its NUL.
size_t frm_inline_text_room(std::string_view variable);

/// Publishes every field of `record` that its table flags as published to the process's variable of that name; the
/// variables that the program does not have are skipped.
void frm_publish_record(const UnpackedRecord& record, mir_process& process);

/// The field's values of the rows of `table` that it publishes, whatever the field's own table.
void frm_publish_values(std::span<const FieldDescriptor> table, const LoadedField& field, mir_process& process);

/// The form's geometry and initial value: fattr.height, fattr.width, fattr.row and fattr.col (counted from 1) and
/// fattr.init.
void frm_publish_form_geometry(const LoadedForm& form, mir_process& process);

/// The variables of a field that becomes current: its format expression evaluated into its format code (3
/// characters), its record published, then attr.deflt$ (its default evaluated), attr.previous$, attr.input (its input
/// condition evaluated) and attr.changed (0); outside `classic` forms also attr.format.addition$ (the whole value of
/// the format expression) and attr.rang (a handle of its range condition, 0 without one).
void frm_update_predefined(mir_process& process, LoadedField& field, bool classic);

/// `target` becomes `source`, and then every field that its table reads back takes the value of its variable, where
/// the process has one: texts of at most 8,192 bytes, inline texts cut to their room, characters as their first
/// character, bytes and 16-bit numbers as numbers.
void frm_record_read_back(const UnpackedRecord& source, UnpackedRecord& target, const mir_process& process);

}  // namespace tarv::builtins
