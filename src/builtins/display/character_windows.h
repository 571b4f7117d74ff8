// The character windows of a process as a 4GL program drives them: creating, stacking, moving and sizing them, the
// current window that output goes to, clearing, boxes, the cursor, scrolling and colours, the auxiliary printer of the
// user's terminal and the screen dump. 4GL positions count from 1; the requests count from 0.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily character_window_builtins();

}  // namespace tarv::builtins
