#pragma once

#include "ipc/control_command.h"
#include "ipc/message_pipe.h"

namespace tarv::builtins {

/// Carries out what vekcmd asks for, and leaves the answer in the command.
void shell_command(ControlCommand& command, const PipeOutput& output);

}  // namespace tarv::builtins
