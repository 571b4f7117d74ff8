// The classic remote execution exchange, on a connection whose first string was decimal digits or empty: the port of
// an error channel, then user, password and command in clear text. A field longer than its room is refused whole.
#include <cerrno>
#include <cstring>

#include "env/log/log.h"
#include "ipc/sock_client.h"
#include "platform/clock.h"
#include "platform/host_address.h"
#include "platform/tcp_socket.h"
#include "programs/valmord/debug_log.h"
#include "programs/valmord/logon.h"
#include "programs/valmord/protocols.h"
#include "programs/valmord/reply.h"
#include "programs/valmord/rexec_fields.h"
#include "service/installation.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr const char* kArea = "RexecProtocol";

/// The connection back to the client's port on the client's own address; empty when it cannot be made. The address
/// belongs to this request: requests run side by side.
std::optional<platform::Descriptor> error_channel(logind_request& request, int port) {
    const platform::Result<platform::SocketAddress> peer = platform::peer_address_of(request.socket());
    if (!peer) {
        log_mesg(kArea, 0, "Failed to get peer name, error %d.", peer.error().number);
        return std::nullopt;
    }
    const std::string address = platform::dotted_address(peer->address);
    platform::Descriptor channel =
        port <= 0xffff ? ConnectUniqueSocket(address, port, 0, kNoTimeout) : platform::Descriptor();
    if (!channel) {
        log_mesg(kArea, 0, "Failed to connect to %s, port %d.", address.c_str(), port);
        return std::nullopt;
    }
    return channel;
}

}  // namespace

void RexecProtocol(logind_request& request) {
    logind_debug_log("Child: Using RexecProtocol\n");
    const int port = rexec_error_port(request.first_string);
    std::optional<platform::Descriptor> channel;
    if (port != 0) {
        channel = error_channel(request, port);
        if (!channel) return;
    }
    RexecFields fields;
    if (rexec_read_fields(request.connection, fields) < 0) {
        const int error = errno;
        log_mesg(kArea, 0, "Recv from accepted socket Failed, error %d", error);
        logind_reply(request, "Recv from accepted socket Failed, error %d (%s)", error, std::strerror(error));
        return;
    }
    logind_request_read(request);
    request.user = UpnToDomainName(fields.user);
    request.password = std::move(fields.password);
    request.command = std::move(fields.command);
    if (logind_client_logging()) TarvLoginDoLostrel(request);

    int code = 0;
    {
        LogonTurn turn(request.peer_address, request.user);
        if (turn.held_back()) {
            code = platform::pam_too_many_tries();
        } else {
            request.user_token = platform::PamLogon::authenticate(kLogonService, request.user, request.password, code);
            if (!request.user_token) {
                log_mesg(kArea, 0, "Failed to log on user '%s': error %d", request.user.c_str(), code);
                turn.failed();
            }
        }
    }
    if (!request.user_token) {
        logind_reply(request, "LogonUser: error %d (%s)", code, platform::pam_error_text(code).c_str());
        return;
    }
    channel.reset();
    if (ExecuteCommand(request, true) != 0) {
        logind_debug_log("Child: error in ExecuteCommand() command");
        return;
    }
    logind_reply_status(request, 0, nullptr);
    logind_debug_log("Child: Sent ACK\n");
    if (logind_resume(request))
        logind_debug_log("Child: Resume thread succeeded, suspend count: %d\n", 1);
    else
        log_mesg(kArea, 0, "Child: Resume thread failed");
    if (port != 0) platform::pause(std::chrono::seconds(5));
}

}  // namespace tarv
