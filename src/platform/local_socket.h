// Connections between the processes of one machine. A name is machine-wide, belongs to whoever listens on it first,
// and vanishes with its listener. Anybody can connect, so both ends should look at their peer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace tarv::platform {

enum class SocketKind {
    bytes,
    messages,  // each write is read as a whole
};

/// The socket's descriptor is readable while a connection waits. Fails with EADDRINUSE when the name is taken.
Result<Descriptor> listen_locally(std::string_view name, SocketKind kind);

/// Never waits: EAGAIN when no connection is there.
Result<Descriptor> accept_connection(int listener);

/// Never waits: ECONNREFUSED when nobody listens, EAGAIN when too many connections are waiting.
Result<Descriptor> connect_locally(std::string_view name, SocketKind kind);

/// The process at the other end, as it was when it connected or began to listen.
struct Peer {
    int32_t process_id;
    uint32_t user_id;
};
Result<Peer> peer_of(int socket);

/// Whether the peer runs as our user or as the superuser.
bool peer_is_trusted(int socket);

/// Sends all of `bytes`. A peer that has gone is EPIPE, never a signal.
Status send_all(int socket, std::string_view bytes);

/// Waits for bytes, and returns how many were delivered; 0 at the end.
Result<size_t> receive_some(int socket, std::span<char> buffer);

/// Never waits: EAGAIN when nothing has arrived.
Result<size_t> receive_now(int socket, std::span<char> buffer);

/// As `receive_now`, but what it delivers stays to be received.
Result<size_t> peek_now(int socket, std::span<char> buffer);

/// Waits for a message, and returns its whole length, of which `buffer` holds the start; 0 at the end.
Result<size_t> receive_message(int socket, std::span<char> buffer);

/// Whether a read would deliver at least a byte at once; `socket` may also be a pipe's read end.
bool has_input(int socket);

/// Sends `descriptors` over a connected socket, with one byte that carries them, for the peer's
/// `receive_now_with_descriptors`. The sender keeps its own.
Status send_descriptors(int socket, std::span<const int> descriptors);

/// What `receive_now_with_descriptors` delivered: a message of `send_descriptors` gives its descriptors and no
/// bytes; anything else gives its bytes and no descriptors.
struct Received {
    size_t count = 0;
    std::vector<Descriptor> descriptors;
};

/// Never waits, as `receive_now`, and takes what a peer's `send_descriptors` sent, closing on exec: EMFILE when they
/// did not all fit. Descriptors that came with other bytes are closed.
Result<Received> receive_now_with_descriptors(int socket, std::span<char> buffer);

/// Ends both directions, also for other processes that hold the socket.
Status shut_down(int socket);

/// Ends this end's direction: the peer reads what was sent, and then the end.
Status end_writes(int socket);

/// Makes a send fail with EAGAIN when the peer takes nothing for this long.
Status limit_send_time(int socket, int seconds);

}  // namespace tarv::platform
