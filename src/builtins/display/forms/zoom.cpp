/*
 * Starts another program from a form and puts the caller to sleep while it runs. act_zoom takes
 * the program's name from the current field or the form's choice, sets the three zoom values on
 * the process around the start, and then puts the former ones back. The flag kZoomInUse and
 * exit_text carry over between calls until reset_zoom_info clears both.
 */
#include "builtins/display/forms/zoom.h"

#include <tuple>

#include "builtins/display/forms/field_output.h"
#include "builtins/display/forms/form_control.h"
#include "vm/builtin.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"

namespace tarv::builtins {
namespace {

constexpr int32_t kMaxZoomText = 255;

BuiltinResult act_zoom(BuiltinCall& call) {
    mir_process& process = call.process();
    LoadedForm* form = frm_current_form(process);
    if (!form) return call.return_long(-1);
    // The first zoom after a reset drops the old exit text; further zooms with the flag set leave
    // it in place.
    if (!(process.cpu.flags & kZoomInUse)) {
        process.cpu.flags |= kZoomInUse;
        process.exit_text.reset();
    }
    // std::tie yields references, so assigning to the result writes the process's members. The
    // saved tuple below names value types and is therefore a real copy; with auto it would follow
    // the changes.
    const auto zoom_values = [&] { return std::tie(process.zoom_field, process.zoom_return, process.zoom_value); };
    const std::tuple<std::string, std::string, uint8_t> own = zoom_values();
    std::string program;
    if (call.long_arg_or(0, 0) != 0) {
        program = form->choice ? form->choice->field.text("attr.zoomsession$") : std::string();
        zoom_values() = std::tuple(std::string("choice"), std::string(), process.zoom_value);
    } else {
        // This return comes before the zoom values are changed, so nothing has to be restored.
        if (!form->current_field) return call.return_long(-1);
        const LoadedField copy = frm_working_copy(process, form->fields[*form->current_field], RecordLayout::kField55);
        program = copy.text("attr.zoomsession$");
        zoom_values() = std::tuple(copy.text("fattr.currfld$").substr(0, kMaxZoomText),
                                   copy.text("attr.zoomreturn$").substr(0, kMaxZoomText),
                                   static_cast<uint8_t>(copy.number("attr.formpos")));
    }
    del_bonus_ticks();
    // The form is shown as inactive before the start; if no child starts, the else branch makes it
    // active again.
    frm_show_active(process, *form, false);
    if (exec_process_ext(program, StartState::kRunning)) {
        make_sleeping(process);
        process.end_slice();
    } else {
        frm_show_active(process, *form, true);
    }
    // Restored whether or not the child started, so the caller's own zoom values outlast the call.
    zoom_values() = own;
    return call.return_long(0);
}

BuiltinResult reset_zoom_info(BuiltinCall& call) {
    call.process().cpu.flags &= ~kZoomInUse;
    call.process().exit_text.reset();
    return call.return_long(0);
}

constexpr builtin_entry kZoomBuiltins[] = {
    {"act.zoom", act_zoom, "[long] (long choice)",
     "Starts the zoom program of the current field (0) or of the form's choice (not 0) as a child and sleeps until it "
     "ends; 0, or -1 without a current form or field. zoom.to$ then gives what the child returned."},
    {"reset.zoom.info", reset_zoom_info, "[long] ()", "Forgets the result of the last zoom; 0."},
};

}  // namespace

BuiltinFamily zoom_builtins() {
    return {"zoom", kZoomBuiltins};
}

}  // namespace tarv::builtins
