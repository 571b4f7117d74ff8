// The menus of main windows as a 4GL program builds them: bar, pull-down and popup menus, their buttons and cascades,
// bar menus from menu definition files, and button bars.
#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

BuiltinFamily menu_builtins();

}  // namespace tarv::builtins
