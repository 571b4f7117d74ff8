/*
 * Turns the form entries of a process's session record into its set of loaded forms, and later
 * lets a form read from file take over its place without losing its identity there.
 */
#include "builtins/display/forms/form_set.h"

#include <algorithm>

#include "builtins/permissions/session_record.h"
#include "util/strings.h"

namespace tarv::builtins {

ProcessForms::ProcessForms(mir_process& process) {
    const std::vector<SessionRecord::Form>& entries = process.extension<SessionRecord>().forms;
    forms.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        LoadedForm& form = forms[i];
        form.name = without_trailing_blanks(entries[i].name);
        // Numbers count from 1, so the entry at index 0 becomes form 1.
        form.number = static_cast<int32_t>(i) + 1;
        form.ftype = entries[i].digits[0];
    }
    // front() and back() need at least one element.
    if (forms.empty()) return;
    // With a single form both flags land on the same element, hence the |=.
    forms.front().set_flags |= kFirstForm;
    forms.back().set_flags |= kLastForm;
}

ProcessForms& process_forms(mir_process& process) {
    return process.extension<ProcessForms>();
}

std::span<LoadedForm> form_set(mir_process& process) {
    std::vector<LoadedForm>& forms = process_forms(process).forms;
    const auto last = std::ranges::find_if(forms, [](const LoadedForm& form) { return form.set_flags & kLastForm; });
    return {forms.begin(), last == forms.end() ? forms.end() : last + 1};
}

std::string form_description(const LoadedForm& form) {
    const FieldValue* const value = form.header.find("fattr.descr$");
    const std::string* const text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

void replace_loaded_form(LoadedForm& place, LoadedForm loaded) {
    // The name is moved out of the place first, because the last assignment overwrites the whole
    // place.
    loaded.name = std::move(place.name);
    loaded.number = place.number;
    loaded.set_flags = place.set_flags;
    loaded.ftype = place.ftype;
    loaded.loaded = 1;
    place = std::move(loaded);
}

}  // namespace tarv::builtins
