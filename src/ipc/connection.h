// A connection between two programs: a pair of buffered streams over one channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "env/streams/stream.h"
#include "platform/descriptor.h"

namespace tarv {

// The flag word of a server entry and of its connection. A client passes it to the program that it starts.
inline constexpr uint32_t kIpcClient = 0x1;
inline constexpr uint32_t kIpcServer = 0x2;
inline constexpr uint32_t kIpcSocket = 0x20;
inline constexpr uint32_t kIpcPipe = 0x40;
inline constexpr uint32_t kIpcLocal = 0x100;
inline constexpr uint32_t kIpcRemote = 0x200;
inline constexpr uint32_t kIpcInProcess = 0x1000;
inline constexpr uint32_t kIpcIgnoreLoss = 0x2000;  // a lost peer is an ordinary stream error
inline constexpr uint32_t kIpcProtocolMask = kIpcSocket | kIpcPipe | kIpcInProcess;

/// Called when the peer is lost, with the input stream (null once that is closed). When it returns the process ends:
/// a server with exit code 0, a client with 1. To go on instead, throw, or set kIpcIgnoreLoss.
using LossHandler = std::function<void(al_stream* input)>;

/// What the two streams of a connection share. It lives until both are closed, and its channel stays open as long.
struct ipc_connection {
    uint32_t flags = 0;
    int32_t creator_pid = 0;
    int32_t peer_pid = 0;  // 0 on the client side of a pipe or socket
    al_stream* input = nullptr;
    al_stream* output = nullptr;
    std::unique_ptr<StreamTransport> channel;
    LossHandler on_loss;
    std::string remote_host;
    int (*main_loop)() = nullptr;  // of an in-process driver: serves one request
};

/// Closing both streams, or dropping the pair, closes the connection.
struct StreamPair {
    StreamPtr input;
    StreamPtr output;
};

StreamPair ipc_new_connection(uint32_t flags, std::unique_ptr<StreamTransport> channel);

/// A connection over a socket, local or not. `write_socket` is for a server that inherited one for each direction.
StreamPair ipc_fd_connection(uint32_t flags, platform::Descriptor socket, platform::Descriptor write_socket = {});

/// Null for a stream that belongs to no connection.
ipc_connection* ipc_connection_of(const al_stream& stream);

/// The socket that the connection reads from, or -1.
int ipc_get_handle(const ipc_connection& connection);

/// Whether a connection whose socket a wait found ended had only moved to its pipes; it has moved when true.
bool ipc_moved_on_at_end(ipc_connection& connection);

/// These three give -1 for a stream that belongs to no connection.
int32_t ipc_get_peer_pid(const al_stream& stream);
int ipc_set_loss_handler(const al_stream& stream, LossHandler handler);
int ipc_ignore_loss(const al_stream& stream, bool ignore);

/// The host of the peer; empty when it is this one.
std::string ipc_peer_host(const al_stream& stream);

/// Sends the request that was written to `output`. An in-process driver serves it before this returns.
/// Returns 0 or -1.
int ipc_flush_request(al_stream& output);

/// What a failed transfer leads to: see LossHandler. A server closes both streams before it ends. Returns for a
/// connection that is neither client nor server.
void ipc_connection_lost(ipc_connection& connection);

/// Ends a server: tells each connection's loss handler, closes its two streams (what is pending is sent), runs the
/// registered exit functions and exits with 0.
[[noreturn]] void ipc_shutdown_server();

/// Replaces the socket calls of all connections, in select mode only. Both return a byte count or -1.
using MappedRead = int (*)(int socket, void* destination, int32_t length);
using MappedWrite = int (*)(int socket, const void* source, int32_t length);
void IpcSetMappedReadWrite(MappedRead read, MappedWrite write);

}  // namespace tarv
