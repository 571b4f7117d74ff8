/*
 * Gives a process's forms in two shapes, a printed report and a list of names. Both walk the span
 * from `form_set` by index and star the index that `ProcessForms` holds as current.
 */
#include "builtins/display/forms/form_listing.h"

#include <algorithm>

#include "builtins/display/forms/form_set.h"
#include "vm/diagnostics.h"
#include "vm/process/process.h"

namespace tarv::builtins {
namespace {

bool is_current(const ProcessForms& set, size_t index) {
    return set.current && *set.current == index;
}

class Listing final : public ProcessObserver {
public:
    // A process without `ProcessForms`, or with no form loaded, prints nothing, not even the
    // heading. Once one form is loaded, the whole set is printed, unread forms included.
    void trace_process(mir_process& process) override {
        const ProcessForms* set = process.extensions.find<ProcessForms>();
        if (!set) return;
        const std::span<LoadedForm> forms = form_set(process);
        if (std::ranges::none_of(forms, [](const LoadedForm& form) { return form.loaded != 0; })) return;
        trace_print("forms read:\n");
        for (size_t i = 0; i < forms.size(); ++i) {
            trace_print("%-14s %s %c\n", forms[i].name.c_str(), form_description(forms[i]).c_str(),
                        is_current(*set, i) ? '*' : ' ');
        }
    }
};

}  // namespace

// Unlike the printed report, this doesn't look at `loaded`: a form not yet read is listed too.
std::vector<std::string> form_list(mir_process& process) {
    std::vector<std::string> lines;
    if (!process.extensions.find<ProcessForms>()) return lines;
    const ProcessForms& set = process_forms(process);
    const std::span<LoadedForm> forms = form_set(process);
    for (size_t i = 0; i < forms.size(); ++i) lines.push_back(forms[i].name + (is_current(set, i) ? "*" : ""));
    return lines;
}

ProcessObserver& form_listing() {
    static Listing listing;
    return listing;
}

}  // namespace tarv::builtins
