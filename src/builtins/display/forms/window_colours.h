// A form's window as its process becomes active or inactive: the frame's code feature in the colours of the state,
// the window mapped or unmapped, and its background.
#pragma once

#include <cstdint>

#include "builtins/display/forms/form_loading.h"
#include "vm/ports.h"

namespace tarv::builtins {

enum WindowColourMode : int32_t { kWindowActive = 1, kWindowForced = 4 };

/// Nothing for a form without a window of its own (kinds 1 and 2 have one). Without kWindowForced the frame is drawn
/// only when the active and inactive frame colours differ, and the background set only when the two differ.
void window_color_attrs(mir_process& process, const LoadedForm& form, int32_t mode);

/// The process's current form, when its form set has been made; none otherwise.
LoadedForm* current_form_if_any(mir_process& process);

/// Shows the current form of a parent again when a child of it has ended.
ProcessObserver& form_reshowing();

}  // namespace tarv::builtins
