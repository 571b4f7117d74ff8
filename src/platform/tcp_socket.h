#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

/// A TCP socket that is not yet connected, blocking, without further options.
Result<Descriptor> new_tcp_socket();
Status bind_tcp(int socket, SocketAddress at);
Status listen_on(int socket, int backlog);
/// Starts a connection on a socket of new_tcp_socket. A non-blocking socket fails with EINPROGRESS while the
/// connection is under way; EISCONN means it is made.
Status start_connect(int socket, SocketAddress to);
/// The error that a connection under way ended with, 0 when it was made.
Result<int> pending_error(int socket);

Status set_blocking(int socket, bool blocking);
/// Seconds to wait at close for unsent data; a negative number switches lingering off.
Status set_linger(int socket, int seconds);
Status set_no_delay(int socket);
Status set_keep_alive(int socket);
Status set_reuse_address(int socket);

/// Sends at most `bytes`, waiting at most `limit` (empty: for ever) for room; 0 after that time.
Result<size_t> send_within(int socket, std::string_view bytes, std::optional<std::chrono::milliseconds> limit);

/// Whether the process `pid` holds the other end of a TCP connection that was accepted on this machine: the peer's
/// socket is looked up in the kernel's table of TCP sockets, and its inode among the process's descriptors.
bool tcp_peer_held_by(int socket, int32_t pid);
/// Whether the process `pid` holds the socket that listens on this machine at the other end of a connection that was
/// made from here.
bool tcp_listener_held_by(int socket, int32_t pid);
/// The user who made the other end of a TCP connection that was accepted on this machine, found the same way.
std::optional<uint32_t> tcp_peer_owner(int socket);

/// The port of a TCP service in the services database; nothing when it is unknown.
std::optional<uint16_t> tcp_service_port(const std::string& name);
/// A dotted address; nothing for anything else.
std::optional<uint32_t> dotted_address(const std::string& text);

}  // namespace tarv::platform
