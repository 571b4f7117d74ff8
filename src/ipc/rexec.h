// The client of the classic remote execution service: a command started on another host under a user and password.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "platform/descriptor.h"

namespace tarv {

/// A port in the byte order of the network from this machine's own, or back again.
constexpr uint16_t network_order(uint16_t port) {
    return std::endian::native == std::endian::big ? port : static_cast<uint16_t>(__builtin_bswap16(port));
}

/// Connects to `host` on `port`, which is in the byte order of the network, and has `command` run there. Returns the
/// socket, which then carries the command's standard streams; or an empty descriptor, with the error class of
/// server_start.h set: 3 when the host cannot be reached, 2 when the service refused (its message is logged), 1
/// otherwise. `host` may become the host's name.
platform::Descriptor rexec_start(std::string& host, uint16_t port, const std::string& user, const std::string& password,
                                 const std::string& command);

}  // namespace tarv
