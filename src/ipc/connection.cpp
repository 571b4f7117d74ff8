#include "ipc/connection.h"

#include <cstdlib>
#include <typeinfo>
#include <utility>
#include <vector>

#include "env/log/log.h"
#include "env/system/exit_functions.h"
#include "ipc/host.h"
#include "ipc/socket_channel.h"
#include "ipc/wait.h"
#include "platform/process.h"

namespace tarv {
namespace {

/// The connection whose loss is ending the process. Exit functions may still use it, to no effect.
const ipc_connection* fatal_connection;

std::vector<std::weak_ptr<ipc_connection>>& server_connections() {
    static std::vector<std::weak_ptr<ipc_connection>> connections;
    return connections;
}

/// The transport of one of a connection's two streams.
class ConnectionEnd final : public StreamTransport {
public:
    using Side = al_stream* ipc_connection::*;

    ConnectionEnd(std::shared_ptr<ipc_connection> connection, Side side)
        : connection_(std::move(connection)), side_(side) {}

    ipc_connection& connection() const { return *connection_; }
    int descriptor() const override { return ipc_get_handle(*connection_); }

    int64_t read(void* destination, size_t length) override {
        if (length == 0 || is_fatal()) return 0;
        const int64_t count = connection_->channel->read(destination, length);
        if (count <= 0) lost();
        return count;
    }

    int64_t read_now(void* destination, size_t length) override {
        return length == 0 || is_fatal() ? 0 : connection_->channel->read_now(destination, length);
    }

    std::span<uint8_t> lend_input() override {
        return is_fatal() ? std::span<uint8_t>() : connection_->channel->lend_input();
    }

    int64_t write(const void* source, size_t length) override {
        if (length == 0 || is_fatal()) return static_cast<int64_t>(length);
        const int64_t count = connection_->channel->write(source, length);
        if (count < 0) lost();
        return count;
    }

    /// The second of the two closes closes the channel, even while someone still holds the connection.
    int close() override {
        al_stream*& stream = (*connection_).*side_;
        if (stream) IpcRemoveInputStream(*stream);
        stream = nullptr;
        return connection_->input || connection_->output ? 0 : connection_->channel->close();
    }

private:
    bool is_fatal() const { return connection_.get() == fatal_connection; }

    void lost() const {
        if (connection_->flags & kIpcInProcess) return;
        const int error = errno;
        const std::shared_ptr<ipc_connection> kept = connection_;  // the handler may close both streams
        ipc_connection_lost(*kept);
        errno = error;
    }

    std::shared_ptr<ipc_connection> connection_;
    Side side_;
};

uint32_t stream_flags_for(uint32_t flags) {
    if (flags & kIpcSocket) return kStreamNoSeek | kStreamSocket;
    if (flags & kIpcPipe) return kStreamNoSeek | kStreamPipe;
    return kStreamNoSeek | (flags & kIpcInProcess ? kStreamInProcess : 0);
}

/// Over a pipe or a socket each system call costs more than the copy of a few kilobytes, and a message that leaves in
/// two pieces may wake its reader twice. So a request or an answer of up to this size, such as a set of 100 rows, is
/// sent whole at its flush and read whole by one call; a larger one leaves as a full buffer and the rest in one piece.
/// An in-process connection hands its buffers to the driver, and keeps the ordinary size.
constexpr size_t kChannelBufferSize = 64 * 1024;

size_t buffer_size_for(uint32_t flags) {
    return flags & (kIpcPipe | kIpcSocket) ? kChannelBufferSize : kStreamBufferSize;
}

StreamPtr open_end(const std::shared_ptr<ipc_connection>& connection, ConnectionEnd::Side side) {
    StreamPtr stream =
        scbopen(std::make_unique<ConnectionEnd>(connection, side), "r+", stream_flags_for(connection->flags),
                static_cast<int64_t>(buffer_size_for(connection->flags)));
    (*connection).*side = stream.get();
    return stream;
}

void tell_loss_handler(const ipc_connection& connection) {
    const LossHandler handler = connection.on_loss;  // a copy, since it may replace itself
    if (handler) handler(connection.input);
}

/// Closes the input stream and then the output stream, as sclose does: pending output goes out and the channel is
/// closed with the second, a socket shut down first, so that the peer sees the end of its input even where another
/// process still holds the descriptor. The records stay with their owners, whose own close then finds nothing to do.
void close_streams(ipc_connection& connection) {
    if (al_stream* input = connection.input) input->close();
    if (al_stream* output = connection.output) output->close();
}

/// Marks a connection as beyond use for as long as its loss is being handled.
class FatalLoss {
public:
    explicit FatalLoss(const ipc_connection& connection) : previous_(std::exchange(fatal_connection, &connection)) {}
    FatalLoss(const FatalLoss&) = delete;
    ~FatalLoss() { fatal_connection = previous_; }

private:
    const ipc_connection* previous_;
};

}  // namespace

StreamPair ipc_new_connection(uint32_t flags, std::unique_ptr<StreamTransport> channel) {
    const auto connection = std::make_shared<ipc_connection>();
    connection->flags = flags;
    connection->creator_pid = platform::process_id();
    connection->channel = std::move(channel);
    if (flags & kIpcServer) {
        std::erase_if(server_connections(), [](const auto& known) { return known.expired(); });
        server_connections().push_back(connection);
    }
    return {open_end(connection, &ipc_connection::input), open_end(connection, &ipc_connection::output)};
}

bool ipc_moved_on_at_end(ipc_connection& connection) {
    auto* channel = dynamic_cast<SocketChannel*>(connection.channel.get());
    return channel && channel->moved_on_at_end();
}

StreamPair ipc_fd_connection(uint32_t flags, platform::Descriptor socket, platform::Descriptor write_socket) {
    return ipc_new_connection(flags,
                              std::make_unique<SocketChannel>(flags, std::move(socket), std::move(write_socket)));
}

/// Each request of an in-process client asks: the exact type, which a final class allows, is found without a search.
/// A stream closed at the end of a server, which its owner still holds, belongs to none.
ipc_connection* ipc_connection_of(const al_stream& stream) {
    if (!(stream.flags() & (kStreamReadable | kStreamWritable))) return nullptr;
    const StreamTransport& transport = stream.transport();
    return typeid(transport) == typeid(ConnectionEnd) ? &static_cast<const ConnectionEnd&>(transport).connection()
                                                      : nullptr;
}

int ipc_get_handle(const ipc_connection& connection) {
    return connection.channel->descriptor();
}

int32_t ipc_get_peer_pid(const al_stream& stream) {
    const ipc_connection* connection = ipc_connection_of(stream);
    return connection ? connection->peer_pid : -1;
}

int ipc_set_loss_handler(const al_stream& stream, LossHandler handler) {
    ipc_connection* connection = ipc_connection_of(stream);
    if (!connection) return -1;
    connection->on_loss = std::move(handler);
    return 0;
}

int ipc_ignore_loss(const al_stream& stream, bool ignore) {
    ipc_connection* connection = ipc_connection_of(stream);
    if (!connection) return -1;
    connection->flags = ignore ? connection->flags | kIpcIgnoreLoss : connection->flags & ~kIpcIgnoreLoss;
    return 0;
}

std::string ipc_peer_host(const al_stream& stream) {
    const ipc_connection* connection = ipc_connection_of(stream);
    return connection && connection->remote_host != ipc_remote_host_name() ? connection->remote_host : std::string();
}

int ipc_flush_request(al_stream& output) {
    if (sflush(output) < 0) return -1;
    if (output.flags() & kStreamInProcess) {
        if (const auto serve_request = ipc_connection_of(output)->main_loop) serve_request();
    }
    return 0;
}

void ipc_connection_lost(ipc_connection& connection) {
    if (connection.flags & kIpcIgnoreLoss) return;
    const FatalLoss loss(connection);
    tell_loss_handler(connection);
    if ((connection.flags & kIpcIgnoreLoss) || !(connection.flags & (kIpcClient | kIpcServer))) return;

    const int exit_code = connection.flags & kIpcServer ? EXIT_SUCCESS : EXIT_FAILURE;
    if (connection.flags & kIpcServer) close_streams(connection);
    al_call_registered();
    std::exit(exit_code);
}

void ipc_shutdown_server() {
    for (const auto& known : std::exchange(server_connections(), {})) {
        const std::shared_ptr<ipc_connection> connection = known.lock();
        if (!connection) continue;
        tell_loss_handler(*connection);
        connection->flags |= kIpcIgnoreLoss;
        close_streams(*connection);
    }
    al_call_registered();
    std::exit(EXIT_SUCCESS);
}

}  // namespace tarv
