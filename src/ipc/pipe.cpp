#include "ipc/pipe.h"

#include <array>

#include "env/log/log.h"
#include "env/system/startup.h"
#include "env/users/user_record.h"
#include "ipc/socket_channel.h"
#include "platform/local_socket.h"
#include "platform/wait.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "ipc";
constexpr size_t kClientPidArgument = 1;
constexpr size_t kSequenceArgument = 3;

std::string pipe_name(int32_t client_pid, int sequence) {
    return formatted("TarvX%x.%03d", client_pid, sequence);
}

platform::Command server_command(const ipc_server_info& server, int sequence, std::span<const std::string> arguments) {
    const int32_t pid = platform::process_id();
    platform::Command command;
    command.program = server.path;
    command.name =
        formatted("%s+(%s:%d/PIPE<%s>)", server.name.c_str(), user_record().name.c_str(), pid, al_get_pset().c_str());
    command.arguments = {std::to_string(pid), std::to_string(server.flags), std::to_string(sequence), "0"};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    return command;
}

/// The connection of the started program; empty when it has ended. Strangers are turned away.
platform::Descriptor ipc_pipe_wait_connect(const platform::Command& command, int listener, int exit_descriptor) {
    while (true) {
        std::array watches{platform::Watch{listener}, platform::Watch{exit_descriptor}};
        if (const auto ready = platform::wait_for_any(watches, {}); !ready && ready.error().number != EINTR) {
            log_mesg(kArea, 0, "WaitForMultipleObjects() after ConnectNamedPipe failed (ret -1, error %d)",
                     ready.error().number);
            return {};
        }

        platform::Result<platform::Descriptor> socket = platform::accept_connection(listener);
        if (socket && platform::peer_is_trusted(socket->number())) return std::move(*socket);
        if (socket) continue;
        if (socket.error().number != EAGAIN) {
            log_mesg(kArea, 0, "ConnectNamedPipe() failed: error %d", socket.error().number);
            return {};
        }
        if (watches[1].ready) {
            log_mesg(kArea, 0, "Started process (%s %s) stopped without connecting to Named Pipe", command.name.c_str(),
                     join(command.arguments, " ").c_str());
            return {};
        }
    }
}

int number_at(std::span<char* const> args, size_t index) {
    return index < args.size() ? parse_integer<int>(args[index]).value_or(0) : 0;
}

platform::Result<platform::Descriptor> connect_to_client(const std::string& name, int32_t client_pid) {
    platform::Result<platform::Descriptor> socket = platform::connect_locally(name, platform::SocketKind::bytes);
    if (!socket) return socket;
    const platform::Result<platform::Peer> peer = platform::peer_of(socket->number());
    if (!peer || peer->process_id != client_pid) return platform::Error{EACCES};
    return socket;
}

}  // namespace

std::optional<StreamPair> ipc_pipe_start(const ipc_server_info& server, std::span<const std::string> arguments) {
    static int sequence = 0;
    const auto listener =
        platform::listen_locally(pipe_name(platform::process_id(), ++sequence), platform::SocketKind::bytes);
    if (!listener) {
        log_mesg(kArea, 0, "Error %d: cannot create a WIN32 pipe connection", listener.error().number);
        return std::nullopt;
    }

    const platform::Command command = server_command(server, sequence, arguments);
    platform::Result<platform::ChildProcess> process = platform::ChildProcess::start(command);
    if (!process) {
        log_mesg(kArea, 0, "Error %d: cannot start Windows Executable '%s'", process.error().number,
                 server.path.c_str());
        return std::nullopt;
    }

    platform::Descriptor socket = ipc_pipe_wait_connect(command, listener->number(), process->exit_descriptor());
    if (!socket) return std::nullopt;
    auto channel =
        std::make_unique<SocketChannel>(server.flags, std::move(socket), platform::Descriptor(), std::move(*process));
    channel->offer_pipes();
    return ipc_new_connection(server.flags, std::move(channel));
}

StreamPair ipc_pipe_attach(std::span<char* const> args, uint32_t flags) {
    const int32_t client_pid = number_at(args, kClientPidArgument);
    const std::string name = pipe_name(client_pid, number_at(args, kSequenceArgument));
    platform::Result<platform::Descriptor> socket = connect_to_client(name, client_pid);
    if (!socket) log_mesg(kArea, 0, ": CreateFile( \"%s\" ) failed (error %d)", name.c_str(), socket.error().number);

    auto channel = std::make_unique<SocketChannel>(flags, socket ? std::move(*socket) : platform::Descriptor());
    channel->take_pipes_when_offered();
    StreamPair streams = ipc_new_connection(flags, std::move(channel));
    ipc_connection_of(*streams.input)->peer_pid = client_pid;
    return streams;
}

}  // namespace tarv
