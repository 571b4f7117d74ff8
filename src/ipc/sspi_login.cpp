/*
 * Carries the client's half of the logon over one socket, with the framing helpers for its
 * messages. The first token is made before the connection, then the protocol name, package and
 * token go out, and `exchange` answers the daemon until the security context is complete. Only
 * then is the command sent and its confirmation awaited; a step out of this order would be read as
 * a different message. A failing step records its status and text in the shared `Logon` and leaves
 * through `failed`, which closes the socket.
 */
#include "ipc/sspi_login.h"

#include "env/log/log.h"
#include "ipc/login_client.h"
#include "ipc/sock_client.h"
#include "ipc/sspi_context.h"

namespace tarv {
namespace {

std::string_view bytes_of(const SspiToken& token) {
    return {reinterpret_cast<const char*>(token.data()), token.size()};
}

std::span<const unsigned char> token_of(std::string_view data) {
    return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

/// A text of the daemon as its message carries it, without the NUL.
std::string text_of(std::string_view data) {
    const size_t end = data.find('\0');
    // Without a NUL `end` is npos and the whole data is taken; "abc\0xyz" gives "abc".
    return std::string(data.substr(0, end));
}

// `message` refers to the caller's string, so `fail` writes there directly, while `status` reaches
// the caller only through `failed`. `target` is kept because a proposal from the daemon needs a
// new first token for the same service.
struct Logon {
    std::string host;
    std::string target;
    int status = 0;
    std::string& message;

    void fail(int with, std::string text) {
        status = with;
        message = std::move(text);
    }
};

/// The token exchange after the first token; the status stays 0 when it succeeded.
void exchange(bl_connection& connection, SspiFirstToken& current, Logon& logon) {
    // A first token that already completed its side skips the loop, and no message is read here.
    for (bool done = current.done; !done;) {
        SspiServerMessage answer;
        if (sspi_recv_server_message(connection, answer) < 0)
            return logon.fail(kSspiCommunicationFailure, "Server does not respond");
        switch (answer.type) {
            case kSspiText: return logon.fail(kSspiSecurityFailure, text_of(answer.data));
            case kSspiProposal: {
                // Gives the old context back before one for the proposed package is made; nothing
                // of the old exchange carries over.
                current = SspiFirstToken();
                std::string reason;
                std::optional<SspiFirstToken> restart = sspi_client_first_token(logon.target, answer.data, reason);
                if (!restart ||
                    sspi_send_client_token(connection, restart->context->package, bytes_of(restart->token)) < 0)
                    return logon.fail(kSspiCommunicationFailure, "Could not process other security package");
                current = std::move(*restart);
                // The new package may be complete after its first token, and then no further
                // answer is awaited.
                done = current.done;
                break;
            }
            case kSspiToken: {
                SspiToken output;
                std::string reason;
                if (!current.context ||
                    !ProcessSecurityContext(*current.context, token_of(answer.data), output, done, reason))
                    return logon.fail(kSspiSecurityFailure, reason);
                // The last step can still yield a token that the daemon needs, so being done does
                // not by itself suppress sending. Before that even an empty token goes out as the
                // reply; only a finished step with no output sends nothing.
                if ((!done || !output.empty()) &&
                    sspi_send_client_token(connection, current.context->package, bytes_of(output)) < 0)
                    return logon.fail(kSspiCommunicationFailure, "Could not send processed security context");
                break;
            }
            default: return logon.fail(kSspiCommunicationFailure, "Unknown reply from server");
        }
    }
}

platform::Descriptor failed(Logon& logon, platform::Descriptor& socket, int& status) {
    status = logon.status;
    // A text of 300 bytes is cut to 255, which leaves one of the 256 for the NUL.
    if (logon.message.size() >= kSspiMessageRoom) logon.message.resize(kSspiMessageRoom - 1);
    if (socket) sock_close(socket);
    return {};
}

}  // namespace

std::string sspi_service_name(std::string_view host) {
    return "host@" + std::string(host);
}

int sspi_recv_server_message(bl_connection& connection, SspiServerMessage& message) {
    if (bl_recv_short(connection, message.type) < 0) return -1;
    std::optional<std::string> data = bl_recv_block(connection);
    if (!data) return -1;
    // Reached only when both parts were read; after a failed block `type` may be new while `data`
    // is still the old one.
    message.data = std::move(*data);
    return 0;
}

int sspi_recv_client_token(bl_connection& connection, std::string& package, std::string& token, size_t room) {
    std::optional<std::string> block = bl_recv_string_and_block(connection, package, room);
    if (!block) return -1;
    token = std::move(*block);
    return 0;
}

int sspi_send_client_token(bl_connection& connection, std::string_view package, std::string_view token) {
    if (bl_send_string(connection, package) < 0) return -1;
    return bl_send_counted(connection, token);
}

platform::Descriptor sspi_login(std::string host, int port, const std::string& command, int& status,
                                std::string& message) {
    status = 0;
    message.clear();
    Logon logon{.host = host, .target = sspi_service_name(host), .status = 0, .message = message};
    platform::Descriptor socket;
    const int daemon_port = bl_daemon_port(LoginProtocolId::login, port);

    std::string reason;
    // With no package named, the list is tried in its order. A client that cannot make any token
    // fails here, while `socket` is still empty and the daemon has not been contacted.
    std::optional<SspiFirstToken> first = sspi_client_first_token(logon.target, std::nullopt, reason);
    if (!first) {
        logon.fail(kSspiSecurityFailure, "Could not initialize SSPI");
        return failed(logon, socket, status);
    }
    socket = ConnectSocket(host, nullptr, daemon_port, kSockOfficialName | kSockRetryRefused, kNoTimeout);
    bl_connection connection;
    connection.socket = socket ? socket.number() : -1;
    // The tests run left to right, so nothing is sent without a socket, and the protocol name
    // precedes the first token message.
    if (!socket || bl_send_string(connection, kSspiProtocolName) < 0 ||
        sspi_send_client_token(connection, first->context->package, bytes_of(first->token)) < 0) {
        logon.fail(kSspiCommunicationFailure, "Initial communication failed");
        return failed(logon, socket, status);
    }
    exchange(connection, *first, logon);
    // Releases the security context on success and failure alike, since no later step uses it.
    first.reset();
    if (logon.status != 0) return failed(logon, socket, status);

    if (bl_send_string(connection, command) < 0) {
        logon.fail(kSspiCommunicationFailure, "Command  could not be sent");
        return failed(logon, socket, status);
    }
    SspiServerMessage confirmation;
    if (sspi_recv_server_message(connection, confirmation) < 0) {
        logon.fail(kSspiSecurityFailure, "Server did not confirm proper initialization");
        return failed(logon, socket, status);
    }
    // Only type 0 with an empty text means that the command started. Anything else becomes status
    // 7 with the data as message, which may itself be empty, so callers must go by the status or
    // the descriptor.
    if (confirmation.type != kSspiText || !text_of(confirmation.data).empty()) {
        logon.fail(kSspiCommunicationFailure, text_of(confirmation.data));
        return failed(logon, socket, status);
    }
    return socket;
}

}  // namespace tarv
