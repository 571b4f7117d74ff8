// A driver inside its client has no message pipe of its own. The client hands it the commands that are meant for it.
#pragma once

#include "ipc/control_command.h"
#include "ipc/message_pipe.h"

namespace tarv {

/// Leaves the answer in the command.
using DriverCommand = void (*)(ControlCommand& command, const PipeOutput& reply);

inline constexpr const char* kDriverCommandExport = "driver_command";

}  // namespace tarv
