// The TCP operations by which programs reach each other and the login daemon. Failures are logged under "ipc" and
// leave the reason in errno; none ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/host_address.h"
#include "platform/tcp_socket.h"

namespace tarv {

// Socket options, for sock_set_options and the connect operations.
inline constexpr uint32_t kSockOfficialName = 0x1;  // connect only: the host text becomes the host's short name
inline constexpr uint32_t kSockRetryRefused = 0x2;  // connect only: try again while the connection is refused
inline constexpr uint32_t kSockLinger = 0x4;        // SO_LINGER on, 5 seconds
inline constexpr uint32_t kSockNoDelay = 0x8;
inline constexpr uint32_t kSockBlocking = 0x10;
inline constexpr uint32_t kSockNonBlocking = 0x20;
inline constexpr uint32_t kSockKeepAlive = 0x80;

/// A time-out in seconds of the operations below; this one waits for ever.
inline constexpr int kNoTimeout = -1;

/// The port of a TCP service, or nothing. Answers, also that a name is unknown, are kept for the life of the process
/// (at most 64 names; later ones are asked each time).
std::optional<uint16_t> sock_get_service_port(const std::string& name);

/// The port for a service text and port as the connect and listen operations choose it: a negative port is its
/// absolute value; else a known service; else the port. 0 is logged as an unknown service.
std::optional<uint16_t> sock_choose_port(const char* service, int port);

/// Connects to `host`, a dotted address or a name, on the port that sock_choose_port picks. With
/// kSockOfficialName, a name becomes the host's official name up to its first dot. `timed_out` tells a time-out.
platform::Descriptor ConnectSocket(std::string& host, const char* service, int port, uint32_t flags, int timeout,
                                   bool* timed_out = nullptr);
/// The same for a host name and a port, without a service.
platform::Descriptor ConnectUniqueSocket(const std::string& host, int port, uint32_t flags, int timeout,
                                         bool* timed_out = nullptr);

/// Connects a socket of platform::new_tcp_socket: 0, or -1 with errno.
int sock_wait_connect(int socket, platform::SocketAddress to, uint32_t flags, int timeout, bool& timed_out);

/// Listens on a free port, with a backlog of 1; `host_name` gets this machine's name. It listens on any address
/// unless `address` narrows it, as a listener that serves only this machine does with the loopback address.
platform::Descriptor sock_listen_any_port(std::string& host_name, int& port, uint32_t address = platform::kAnyAddress);
platform::Descriptor sock_accept(int listener);

int sock_set_options(int socket, uint32_t flags);
int sock_set_reuseaddr(int socket);
/// -1 switches lingering off.
int sock_set_linger(int socket, int seconds);

/// The length of the peer's dotted address, which sock_peer_address_text then holds; -1 on failure.
int sock_peer_address(int socket);
const std::string& sock_peer_address_text();

int sock_shutdown(int socket);
/// Shuts the socket down in both directions, then closes it; 0 or -1.
int sock_shutdown_close(platform::Descriptor& socket);
int sock_close(platform::Descriptor& socket);

/// Whether a program that this one starts gets the descriptor; 0 or -1.
int set_handle_inherit(int descriptor, bool inherit);

/// Sends all of `data`; -1 on failure. A time-out, logged, shuts the socket down in both directions, so that
/// the caller's own close ends it, and sets `timed_out`.
int64_t SockSend(int socket, std::string_view data, int timeout, bool& timed_out);
/// Receives into `buffer`: what comes first, or all of it with `read_all`. 0 for an empty buffer; -1 on failure,
/// after a time-out (with `timed_out`), and at the end of the data.
int64_t SockRecv(int socket, std::span<char> buffer, int timeout, bool& timed_out, bool read_all);

}  // namespace tarv
