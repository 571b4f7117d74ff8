// The graphic parts of a window, by any kind and of each kind, the graphic contexts and fonts they are drawn with,
// and pictures converted between GIF and a palette with pixels.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily graphic_part_builtins();
BuiltinFamily graphic_context_builtins();
BuiltinFamily pixmap_builtins();

}  // namespace tarv::builtins
