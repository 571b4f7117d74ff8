#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Objects, searches and attribute values of the LDAP directory ("dir." beside the directory listings).
BuiltinFamily directory_service_builtins();

}  // namespace tarv::builtins
