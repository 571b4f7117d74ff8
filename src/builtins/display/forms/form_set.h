// The form set of a 4GL process: one form for each entry of its session's form list, in that order, made when it is
// first asked for and then loaded and worked on in place for the life of the process.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "builtins/display/forms/form_loading.h"
#include "vm/process/process.h"

namespace tarv::builtins {

struct ProcessForms : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    /// From the session record of the process; none when it runs no session or its session has no forms.
    explicit ProcessForms(mir_process& process);

    std::vector<LoadedForm> forms;
    std::optional<size_t> current;     // the current form
    int32_t running_field_number = 0;  // over all forms of the process
};

ProcessForms& process_forms(mir_process& process);

/// The forms of the set up to and including the one flagged last; empty without forms.
std::span<LoadedForm> form_set(mir_process& process);

/// The form's description (fattr.descr$), empty until the form has been read from its file.
std::string form_description(const LoadedForm& form);

/// A form comes from its file into its place in the set: what the set gave it stays.
void replace_loaded_form(LoadedForm& place, LoadedForm loaded);

}  // namespace tarv::builtins
