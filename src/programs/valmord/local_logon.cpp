// The logon over the local socket "TarvRexec": a process of this machine asks for the boot program under its own
// account, which the kernel vouches for, with a TCP connection back to a port of this machine as its standard streams.
#include "programs/valmord/local_logon.h"

#include <cerrno>
#include <thread>

#include "env/log/log.h"
#include "ipc/sock_client.h"
#include "platform/account.h"
#include "platform/host_address.h"
#include "platform/local_socket.h"
#include "platform/wait.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/local_logon_message.h"
#include "programs/valmord/logon.h"

namespace tarv {
namespace {

constexpr const char* kArea = "NPConnector()";

/// The connection back to the client; only a host of this machine is called. 0, or the error.
int connect_back(const LocalLogonMessage& message, platform::Descriptor& connection) {
    const std::optional<uint32_t> address = platform::address_of_host(message.host);
    if (!address || (*address >> 24) != 127) {
        log_mesg(kArea, 0, "Host '%s' is not this machine's loopback", message.host.c_str());
        return EINVAL;
    }
    errno = 0;
    connection = ConnectUniqueSocket(platform::dotted_address(*address), message.port, 0, kNoTimeout);
    return connection ? 0 : (errno != 0 ? errno : ECONNREFUSED);
}

/// The client's account and the connection back to it; 0, or the error that the answer reports.
int reach_client(int client, logind_request& request, const LocalLogonMessage& message,
                 platform::Descriptor& connection) {
    const platform::Result<platform::Peer> peer = platform::peer_of(client);
    const std::optional<platform::Account> account =
        peer ? platform::find_account(peer->user_id) : std::optional<platform::Account>();
    if (!account) {
        logind_debug_log("NP: impersonation failed\n");
        const int error = peer ? ENOENT : peer.error().number;
        log_mesg(kArea, 0, "ImpersonateNamedPipeClient: error %d", error);
        return error;
    }
    logind_debug_log("NP: impersonation successful\n");
    if (const int code = DoUnifiedLogon(request, account->name); code != 0) {
        logind_debug_log("NP: failed tp get the user token\n");
        return code;
    }
    logind_debug_log("NP: got the user token\n");
    return connect_back(message, connection);
}

/// The logon itself; 0, or the error that the answer reports.
int log_on(int client, logind_request& request, const LocalLogonMessage& message, platform::Descriptor& connection) {
    // Whichever step failed, the trace says that the client was not reached.
    if (const int error = reach_client(client, request, message, connection); error != 0) {
        logind_debug_log("NP: failed to connect to client socket\n");
        return error;
    }
    logind_debug_log("NP: connected to client socket\n");
    request.connection.socket = connection.number();
    const int error = ExecuteCommand(request, false);
    logind_debug_log(error == 0 ? "NP: executed command\n" : "NP: failed to execute command\n");
    return error;
}

void NPConnector(platform::Descriptor client) {
    logind_debug_log("Daemon: NPConnector(): handling request for named pipe protocol\n");
    logind_request request;
    request.protocol = LoginProtocolId::named_pipes;
    std::array<char, kLocalLogonMessageSize + 1> bytes{};
    const platform::Result<size_t> received = platform::receive_message(client.number(), bytes);
    if (!received || *received != kLocalLogonMessageSize) {
        log_mesg(kArea, 0, "ReadFile: error %d", received ? EMSGSIZE : received.error().number);
        return;
    }
    int error = EINVAL;
    platform::Descriptor connection;
    if (std::optional<LocalLogonMessage> message =
            read_local_logon_message(std::span<const char>(bytes.data(), kLocalLogonMessageSize))) {
        request.client_host = message->host;
        request.client_port = message->port;
        request.command = message->command;
        error = log_on(client.number(), request, *message, connection);
    } else {
        log_mesg(kArea, 0, "A field of the message has no end");
    }
    request.connection.socket = -1;
    connection = platform::Descriptor();
    request.user_token.reset();
    const std::array<char, kLocalLogonAnswerSize> answer = local_logon_answer(error);
    if (!platform::send_all(client.number(), std::string_view(answer.data(), answer.size())))
        log_mesg(kArea, 0, "WriteFile: error %d", errno);
}

}  // namespace

platform::Result<platform::Descriptor> logind_listen_locally() {
    return platform::listen_locally(kLocalLogonName, platform::SocketKind::messages);
}

void NPListener(platform::Descriptor listener) {
    while (true) {
        if (!platform::wait_readable(listener.number(), {})) continue;
        platform::Result<platform::Descriptor> client = platform::accept_connection(listener.number());
        if (!client) {
            if (client.error().number == EAGAIN) continue;
            log_mesg("NPListener()", 0, "ConnectNamedPipe: error %d", client.error().number);
            if (client.error().number == EBADF) return;
            continue;
        }
        try {
            std::thread(NPConnector, std::move(*client)).detach();
        } catch (const std::system_error& failure) {
            log_mesg("NPListener()", 0, "CreateThread: error %d", failure.code().value());
        }
    }
}

}  // namespace tarv
