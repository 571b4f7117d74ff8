#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// resolve.labels.by.lookupkey, resolve.labels.by.codepair, lookupkey.hash, lookupkey.unhash and rdi.vrc.path.
BuiltinFamily label_builtins();

/// The VRC names of a path entry; nothing when there are more than 127 of them or more than 1,023 characters.
std::optional<std::vector<std::string_view>> split_vrc_names(std::string_view entry);

}  // namespace tarv::builtins
