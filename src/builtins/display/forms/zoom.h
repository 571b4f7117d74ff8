// Zooming from a form: another program started as a child to pick a value for the current field or the form's
// choice, while the caller sleeps.
#pragma once

#include <cstdint>

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// The bit of the interpreter's control flags that act.zoom sets and reset.zoom.info clears: a zoom is in use, and
/// its result is kept.
inline constexpr uint32_t kZoomInUse = 0x400;

BuiltinFamily zoom_builtins();

}  // namespace tarv::builtins
