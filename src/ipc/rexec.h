// The client of the classic remote execution service: a command started on another host under a user and password.
#pragma once

#include <cstdint>
#include <string>

#include "platform/descriptor.h"

namespace tarv {

/// Connects to `host` on `port` and has `command` run there. Returns the socket, which then carries the command's
/// standard streams; or an empty descriptor, with the error class of server_start.h set: 3 when the host cannot be
/// reached, 2 when the service refused (its message is logged), 1 otherwise. `host` may become the host's name.
platform::Descriptor rexec_start(std::string& host, uint16_t port, const std::string& user, const std::string& password,
                                 const std::string& command);

}  // namespace tarv
