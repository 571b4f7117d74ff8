#pragma once

#include "vm/fast/operation.h"
#include "vm/process/process.h"

namespace tarv::fast {

/// Makes the trace that starts where the process is. It has at least one instruction.
Trace translate(mir_process& process, const Place& start);

}  // namespace tarv::fast
