#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// The transfer built-ins ("curl."), single sign-on ticket validation and the URL escape built-ins.
BuiltinFamily curl_builtins();

}  // namespace tarv::builtins
