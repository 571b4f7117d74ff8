#pragma once

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// resolve.labels.by.lookupkey, resolve.labels.by.codepair, lookupkey.hash and lookupkey.unhash.
BuiltinFamily label_builtins();

}  // namespace tarv::builtins
