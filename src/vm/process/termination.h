#pragma once

#include "vm/process/scheduler.h"

// A process that has ended is destroyed in two phases. The first releases what it holds outside itself. Its record
// then stays until its parent has been told, which may have to wait until that has collected an earlier child.

namespace tarv {

/// As process_terminate, but nothing is released before the scheduler's next pass.
void process_terminate_later(mir_process& process, ExitReason reason);

/// Ends every process of a group.
void pgrp_signal(int32_t group);

/// For the scheduler: takes each process that has ended as far towards its destruction as it can go.
void destroy_terminating();

/// For the shut-down: destroys every process, whatever its state and phase.
void unlink_all_processes();

}  // namespace tarv
