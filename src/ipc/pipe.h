// A server program on this machine. The client listens under a name made from its process id and a sequence number,
// and starts the program, which rebuilds the name from its arguments.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ipc/connection.h"
#include "ipc/server_table.h"

namespace tarv {

/// Returns when the program has connected; fails, after logging, as soon as it ends without doing so.
std::optional<StreamPair> ipc_pipe_start(const ipc_server_info& server, std::span<const std::string> arguments);

/// When the client cannot be reached that is logged, and the streams fail at their first transfer.
StreamPair ipc_pipe_attach(std::span<char* const> args, uint32_t flags);

}  // namespace tarv
