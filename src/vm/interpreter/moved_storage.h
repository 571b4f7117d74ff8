#pragma once

#include "vm/process/process.h"

namespace tarv {

/// For whoever has resized or freed the storage of `variable`, which `old` still describes. Reference parameters and
/// the operands of unfinished statements may point into that storage, and a function's return copies its parameters
/// back. They all follow the variable; a part that it no longer has is left without storage.
void follow_moved_storage(mir_process& process, const mir_symbol& old, const mir_symbol& variable);

}  // namespace tarv
