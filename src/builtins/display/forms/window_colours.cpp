/*
 * Brings a form's window into line with its active or inactive state by sending requests to the
 * display. window_color_attrs picks one of two sets of form values by the mode and does nothing
 * without a window or a display link. The observer from form_reshowing calls it with the active
 * state for a parent whose child has ended.
 */
#include "builtins/display/forms/window_colours.h"

#include "builtins/display/call_helpers.h"
#include "builtins/display/forms/form_control.h"
#include "builtins/display/forms/form_set.h"
#include "display/drawing_requests.h"
#include "display/startup.h"
#include "display/window_requests.h"
#include "vm/process/process.h"

namespace tarv::builtins {
namespace {

bool has_window(const LoadedForm& form) {
    return (form.kind == 1 || form.kind == 2) && form.window != 0;
}

class Reshowing final : public ProcessObserver {
public:
    void child_ended(mir_process& parent) override {
        // A parent that is itself terminating is left alone.
        if (parent.state == ProcessState::kTerm) return;
        LoadedForm* form = current_form_if_any(parent);
        if (!form) return;
        const CurrentProcessScope as_parent(parent);
        window_color_attrs(parent, *form, kWindowActive);
    }
};

}  // namespace

void window_color_attrs(mir_process& process, const LoadedForm& form, int32_t mode) {
    if (!has_window(form) || !ds_link_up()) return;
    const bool active = mode & kWindowActive;
    const bool forced = mode & kWindowForced;
    const int32_t pid = link_pid(process);
    const int32_t fore = frm_form_number(form, active ? "fattr.cfba" : "fattr.cfbn");
    const int32_t back = frm_form_number(form, active ? "fattr.coba" : "fattr.cobn");
    const bool colours_differ = frm_form_number(form, "fattr.cfba") != frm_form_number(form, "fattr.cfbn") ||
                                frm_form_number(form, "fattr.coba") != frm_form_number(form, "fattr.cobn");
    if (frm_form_number(form, "fattr.rbox") != 0 && (forced || colours_differ))
        ds_draw_code_feature(pid, form.window, frm_form_number(form, "fattr.tbox"), ((back << 4) | fore) << 8);
    // Mapping does not depend on the colours, so it has to come before the early return below.
    if (form.map_when_active) active ? ds_map_window(pid, form.window) : ds_unmap_window(pid, form.window);
    if (!forced && frm_form_number(form, "fattr.cosa") == frm_form_number(form, "fattr.cosn")) return;
    ds_set_background(pid, form.window, frm_form_number(form, active ? "fattr.cosa" : "fattr.cosn"));
}

LoadedForm* current_form_if_any(mir_process& process) {
    // The form set is looked for first, so a process without one gets null without
    // frm_current_form being called.
    return process.extensions.find<ProcessForms>() ? frm_current_form(process) : nullptr;
}

ProcessObserver& form_reshowing() {
    // One stateless observer serves all callers, and the reference stays valid after the call.
    static Reshowing reshowing;
    return reshowing;
}

}  // namespace tarv::builtins
