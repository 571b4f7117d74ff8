#pragma once

#include <memory>

#include "platform/registry.h"

namespace tarv::platform {

/// The hive as `read_registry` gives it, without a copy: the tree that was read last, while its file is unchanged.
/// The tree stays as it is for as long as it is held, whatever is written to the hive meanwhile.
Result<std::shared_ptr<const RegistryTree>> read_registry_kept(Hive hive);

}  // namespace tarv::platform
