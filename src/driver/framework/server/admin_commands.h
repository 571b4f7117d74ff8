#pragma once

#include <string>

#include "ipc/control_command.h"
#include "ipc/message_pipe.h"

namespace tarv::driver {

/// Carries out a command that came on the process's message pipe, and leaves the answer in it.
/// `error_file` is where the driver's standard error goes.
void dbs_handle_command(ControlCommand& command, const PipeOutput& reply, const std::string& error_file);

}  // namespace tarv::driver
