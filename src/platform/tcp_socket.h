#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/descriptor.h"

namespace tarv::platform {

/// An IPv4 address (highest byte first, as in host_address.h) and a port.
struct SocketAddress {
    uint32_t address = 0;
    uint16_t port = 0;
};

/// A TCP connection, with SO_REUSEADDR on.
Result<Descriptor> connect_tcp(SocketAddress to);
/// A listening TCP socket; port 0 takes a free one.
Result<Descriptor> listen_tcp(SocketAddress at, int backlog);
/// The connection that the listener has waiting, and where it comes from.
Result<Descriptor> accept_tcp(int listener, SocketAddress& peer);

Result<SocketAddress> local_address_of(int socket);
Result<SocketAddress> peer_address_of(int socket);

/// Closing does not wait for unsent data.
Status no_linger(int socket);

/// The port of a TCP service in the services database; nothing when it is unknown.
std::optional<uint16_t> tcp_service_port(const std::string& name);
/// A dotted address; nothing for anything else.
std::optional<uint32_t> dotted_address(const std::string& text);

}  // namespace tarv::platform
