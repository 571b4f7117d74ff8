#include "ipc/login_client.h"

#include <cstdlib>

#include "env/files/directories.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "env/system/startup.h"
#include "ipc/login_parameters.h"
#include "ipc/login_request.h"
#include "ipc/server_start.h"
#include "ipc/sock_client.h"
#include "platform/descriptor.h"
#include "platform/library.h"

namespace tarv {
namespace {

constexpr const char* kArea = "TarvLogin";
constexpr size_t kReplyRoom = 2048;

std::string& last_message() {
    static std::string message;
    return message;
}

void put_message(std::string& message, size_t room, std::string_view text) {
    message = text.substr(0, room == 0 ? 0 : room - 1);
}

/// The port that pindro's configuration gives; 0 when it gives none.
int configured_port() {
    std::string root = get_qrv_dir();
    if (!root.empty() && root.back() == '/') root.pop_back();
    const std::string path = root + "/shlib/pindro" + std::string(platform::kLibrarySuffix);
    platform::Library library = platform::Library::load(path);
    if (!library) return 0;
    const auto port = reinterpret_cast<DaemonPortGetter>(library.find("GetDaemonPortFromRegistry"));
    const int found = port ? port() : 0;
    library.close();
    return found;
}

struct Exchange {
    int16_t& status;
    std::string& message;
    size_t room;
};

/// A failure of this side: status 7, the message also kept as the last one.
int local_failure(Exchange& exchange, std::string_view text) {
    exchange.status = kLoginFailed;
    put_message(exchange.message, exchange.room, text);
    bl_set_last_message(text);
    ipc_set_error_class(IpcErrorClass::unknown_host);
    return -1;
}

/// Sends what `send` writes and reads the reply; the connected socket, or an empty one after the failure.
template <class Send>
platform::Descriptor converse(std::string host, int port, uint32_t flags, Exchange& exchange, Send send,
                              bool keep_refusal) {
    platform::Descriptor socket = ConnectSocket(host, nullptr, -port, flags, kNoTimeout);
    if (!socket) {
        local_failure(exchange, "Could not setup socket connection to port: " + std::to_string(port));
        return {};
    }
    bl_connection connection;
    connection.socket = socket.number();
    if (send(connection) != 0) {
        local_failure(exchange, "Could not send request block");
        return {};
    }
    int16_t version = 0, status = 0;
    std::string text;
    if (bl_recv_short(connection, version) != 0 || bl_recv_reply(connection, status, text, kReplyRoom, version) != 0) {
        local_failure(exchange, "Could not recv response block");
        return {};
    }
    // A reply is read whole before anything else on the socket: the boot program's bytes follow it.
    put_message(exchange.message, exchange.room, text);
    exchange.status = status;
    if (status != kLoginSucceeded) {
        ipc_set_error_class(status == kLoginRefused ? IpcErrorClass::remote_start : IpcErrorClass::unknown_host);
        if (keep_refusal) bl_set_last_message(text);
        return {};
    }
    return socket;
}

int illegal_action(int action, std::string& message, size_t room) {
    log_mesg(kArea, 0, "Illegal action code (%d)", action);
    put_message(message, room, "Illegal action code");
    return -1;
}

}  // namespace

void bl_set_last_message(std::string_view text) {
    last_message() = text.substr(0, kLoginMessageRoom - 1);
}

const std::string& bl_last_message() {
    return last_message();
}

int bl_default_port(LoginProtocolId kind) {
    switch (kind) {
        case LoginProtocolId::login:
        case LoginProtocolId::sspi: return 7150;
        case LoginProtocolId::service_requests: return 7250;
        default: return 512;
    }
}

const char* bl_service_name(LoginProtocolId kind) {
    return kind == LoginProtocolId::service_requests ? "TarvASM" : "TarvLogin";
}

int bl_daemon_port(LoginProtocolId kind, int port) {
    if (port > 0) return port;
    // A display-server client's runtime does not ask the configuration of the host it runs on.
    if (kind != LoginProtocolId::service_requests && !al_standalone_mode1()) {
        if (const int configured = configured_port(); configured > 0) return configured;
    }
    if (std::optional<uint16_t> known = sock_get_service_port(bl_service_name(kind))) return *known;
    return bl_default_port(kind);
}

int tarvlogin_v1(const std::string& host, int port, const std::string& user, const std::string& password, int action,
                 const std::string& command, int16_t& status, std::string& message, size_t message_room) {
    if (action != kLoginVerify && action != kLoginStart) {
        return illegal_action(action, message, message_room);
    }
    bl_set_last_message("");
    Exchange exchange{status, message, message_room};
    const int chosen = bl_daemon_port(LoginProtocolId::login, port);
    platform::Descriptor socket = converse(
        host, chosen, kSockOfficialName | kSockRetryRefused, exchange,
        [&](bl_connection& connection) {
            return bl_send_login_request(connection, user, password, static_cast<int16_t>(action), command);
        },
        false);
    if (!socket) return -1;
    if (action == kLoginVerify) return 0;
    return socket.release();
}

int tarvlogin(const std::string& host, int port, const std::string& user, const std::string& password, int action,
              const std::string& directory, int16_t& status, std::string& message, size_t message_room) {
    bl_set_last_message("");
    if (action == kLoginVerify || action == kLoginStart) {
        const std::string boot = al_getenv("STROVI").value_or("strovi");
        return tarvlogin_v1(host, port, user, password, action, directory + "/bin/" + boot, status, message,
                            message_room);
    }
    if (action != kLoginSsoStart && action != kLoginSsoCheck) {
        const int result = illegal_action(action, message, message_room);
        bl_set_last_message("Illegal action code");
        return result;
    }
    Exchange exchange{status, message, message_room};
    const int chosen = bl_daemon_port(LoginProtocolId::login, port);
    platform::Descriptor socket = converse(
        host, chosen, kSockRetryRefused, exchange,
        [&](bl_connection& connection) {
            return bl_send_login_request_v2(connection, user, password, static_cast<int16_t>(action), host, directory);
        },
        true);
    if (!socket) return -1;
    if (action == kLoginSsoCheck) return 0;
    return socket.release();
}

int tarvlogin_check_sso_ticket(const std::string& host, const std::string& port, const std::string& directory,
                               const std::string& ticket, std::string& user, size_t user_room, std::string& message,
                               size_t message_room) {
    int16_t status = 0;
    std::string text;
    const int result = tarvlogin(host, std::atoi(port.c_str()), "", ticket, kLoginSsoCheck, directory, status, text,
                                 kLoginMessageRoom);
    if (result != 0 || status != kLoginSucceeded) {
        put_message(message, message_room, text);
        return -1;
    }
    put_message(user, user_room, text);
    return 0;
}

}  // namespace tarv
