#include "ipc/message_pipe.h"

#include <array>

#include "env/log/log.h"
#include "env/users/user_record.h"
#include "ipc/wait.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "util/bytes.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

// A message is its version, type, sender and data length, 32 bits each, and then the data.
constexpr int32_t kVersion = 1;
constexpr size_t kHeaderSize = 16;

constexpr size_t kMaxOutputLine = 1023;
/// A client that does not read its answers holds the process up no longer than this.
constexpr int kSendLimitSeconds = 5;

std::optional<PipeMessage> decode(std::string_view bytes) {
    ByteReader reader(bytes);
    const auto version = reader.read<int32_t>();
    const auto type = static_cast<PipeMessageType>(reader.read<int32_t>());
    const auto sender = reader.read<int32_t>();
    reader.skip(sizeof(int32_t));  // the message's own length counts
    if (!reader.ok()) {
        log_mesg("RcvTarvMsgFromPipe", 0, "Failed to read data message pipe.\n");
        return std::nullopt;
    }
    if (version != kVersion) {
        log_mesg("RcvTarvMsgFromPipe", 0, "Wrong version used for IPC messaging. Expected version %d, but got %d\n",
                 kVersion, version);
        return std::nullopt;
    }
    return PipeMessage{type, sender, std::string(reader.rest())};
}

void watch(int socket, IoCallback callback) {
    IpcSelectEnabled() ? IpcAddInputFd(socket, std::move(callback)) : IpcAddObject(socket, std::move(callback));
}

void unwatch(int socket) {
    IpcSelectEnabled() ? ipc_remove_fd(socket) : ipc_remove_object(socket);
}

/// Waits for a client, then for its message, and then for the next client.
class PipeServer {
public:
    PipeServer(platform::Descriptor listener, PipeCommandHandler handler)
        : listener_(std::move(listener)), handler_(std::move(handler)) {
        await_client();
    }
    PipeServer(const PipeServer&) = delete;
    ~PipeServer() {
        unwatch(listener_.number());
        if (client_.socket) unwatch(client_.socket.number());
    }

private:
    void await_client() {
        watch(listener_.number(), [this] { accept_client(); });
    }

    void accept_client() {
        platform::Result<platform::Descriptor> socket = platform::accept_connection(listener_.number());
        if (!socket && socket.error().number != EAGAIN) {
            log_mesg("CheckTarvMsgPipe", 0, "Failed to connect new client to server pipe.\n");
        }
        if (!socket || !platform::peer_is_trusted(socket->number())) return;
        if (!platform::limit_send_time(socket->number(), kSendLimitSeconds)) return;
        client_.socket = std::move(*socket);
        unwatch(listener_.number());
        watch(client_.socket.number(), [this] { serve_client(); });
    }

    void serve_client() {
        unwatch(client_.socket.number());
        std::optional<PipeMessage> message = RcvTarvMsgFromPipe(client_);
        if (message && message->type == PipeMessageType::command) execute(std::move(message->data));
        if (CloseTarvMsgPipe(client_))
            log_mesg("CheckTarvMsgPipe", 0, "Failed to disconnect client from server pipe.\n");
        await_client();
    }

    void execute(std::string record) {
        const platform::Result<platform::Peer> peer = platform::peer_of(client_.socket.number());
        if (!peer) return;
        record.resize(kMaxPipeMessageData);
        handler_(record, peer->user_id, [this](std::string_view line) { send_output(line.substr(0, kMaxOutputLine)); });
        record.resize(kMaxPipeMessageData);
        SendTarvMsgToPipe(client_, PipeMessageType::command, record);
    }

    /// A line that is too long for one message goes in several.
    void send_output(std::string_view line) {
        do {
            const std::string piece(line.substr(0, kMaxPipeMessageData - 1));
            line.remove_prefix(piece.size());
            if (SendTarvMsgToPipe(client_, PipeMessageType::output, piece + '\0') < 0) CloseTarvMsgPipe(client_);
        } while (!line.empty());
    }

    platform::Descriptor listener_;
    PipeCommandHandler handler_;
    msgpipe_record client_;
};

/// The process's one pipe. It serves the runtime of one environment: pointing the process at another ends it.
std::optional<PipeServer>& pipe_server() {
    static std::optional<PipeServer>& server = []() -> std::optional<PipeServer>& {
        auto& made = *new std::optional<PipeServer>;
        on_forget_process_state([&made] { made.reset(); });
        return made;
    }();
    return server;
}

}  // namespace

std::string al_msgpipe_name(int32_t pid) {
    return formatted("tarvMsgPipe.%d", pid);
}

std::optional<msgpipe_record> OpenTarvMsgPipe(int32_t pid) {
    constexpr const char* kArea = "OpenTarvMsgPipe";
    if (user_record().no_ipc_messaging) {
        log_mesg(kArea, 0, "IPC messaging is disabled by resource 'no_ipc_messaging'\n");
        return std::nullopt;
    }
    const std::string name = al_msgpipe_name(pid);
    platform::Result<platform::Descriptor> socket = platform::connect_locally(name, platform::SocketKind::messages);
    if (socket.error().number == ECONNREFUSED) {
        log_mesg(kArea, 0, "No instances of pipename %s exist. Messaging to pid %d not possible.\n", name.c_str(), pid);
        return std::nullopt;
    }
    if (!socket || platform::peer_of(socket->number()).value_or({}).process_id != pid) {
        log_mesg(kArea, 0, "Could not open pipename %s. Messaging to pid %d not possible.\n", name.c_str(), pid);
        return std::nullopt;
    }
    return msgpipe_record{std::move(*socket)};
}

bool CloseTarvMsgPipe(msgpipe_record& pipe) {
    return !pipe.socket.close();
}

int SendTarvMsgToPipe(msgpipe_record& pipe, PipeMessageType type, std::string_view data) {
    if (!pipe.socket) return -1;
    std::string message;
    ByteWriter writer(message);
    writer.write<int32_t>(kVersion);
    writer.write<int32_t>(static_cast<int32_t>(type));
    writer.write<int32_t>(platform::process_id());
    writer.write<int32_t>(static_cast<int32_t>(data.size()));
    writer.bytes(data);
    if (platform::send_all(pipe.socket.number(), message)) return 0;
    log_mesg("SendTarvMsgToPipe", 0, "Failed to write data to message pipe.\n");
    return -1;
}

std::optional<PipeMessage> RcvTarvMsgFromPipe(msgpipe_record& pipe) {
    std::array<char, kHeaderSize + kMaxPipeMessageData> buffer;
    const platform::Result<size_t> length = platform::receive_message(pipe.socket.number(), buffer);
    const bool peer_gone = length ? *length == 0 : length.error().number == ECONNRESET;

    std::optional<PipeMessage> message;
    if (length && *length > 0 && *length <= buffer.size()) {
        message = decode({buffer.data(), *length});
    } else if (!peer_gone) {
        log_mesg("RcvTarvMsgFromPipe", 0, "Failed to read data message pipe.\n");
    }
    if (!message) CloseTarvMsgPipe(pipe);
    return message;
}

bool CreateTarvMsgPipe(bool force, PipeCommandHandler handler) {
    if (!force && user_record().no_ipc_messaging) return false;
    platform::Result<platform::Descriptor> listener =
        platform::listen_locally(al_msgpipe_name(platform::process_id()), platform::SocketKind::messages);
    if (!listener) {
        log_mesg("CreateTarvMsgPipe", 0, "Failed to create tarv message pipe.\n");
        return false;
    }
    pipe_server().emplace(std::move(*listener), std::move(handler));
    return true;
}

}  // namespace tarv
