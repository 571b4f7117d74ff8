#include "ipc/rexec.h"

#include "env/log/log.h"
#include "ipc/server_start.h"
#include "ipc/sock_client.h"
#include "platform/local_socket.h"

namespace tarv {
namespace {

constexpr const char* kArea = "TarvRexec";
constexpr size_t kMessageRoom = 255;

void send_text(int socket, const std::string& text) {
    (void)platform::send_all(socket, std::string_view(text.c_str(), text.size() + 1));
}

/// The service's refusal: up to a line end, the end of the connection or 255 bytes.
std::string refusal(int socket) {
    std::string message;
    char piece[kMessageRoom];
    while (message.size() < kMessageRoom && message.find('\n') == std::string::npos) {
        const platform::Result<size_t> count = platform::receive_some(socket, {piece, kMessageRoom - message.size()});
        if (!count || *count == 0) break;
        message.append(piece, *count);
    }
    return message;
}

platform::Descriptor failed(IpcErrorClass error_class) {
    if (ipc_get_error_class() == IpcErrorClass::none) ipc_set_error_class(error_class);
    return {};
}

}  // namespace

platform::Descriptor rexec_start(std::string& host, uint16_t port, const std::string& user, const std::string& password,
                                 const std::string& command) {
    platform::Descriptor socket = ConnectSocket(host, nullptr, -static_cast<int>(network_order(port)),
                                                kSockOfficialName | kSockRetryRefused, kNoTimeout);
    if (!socket) return failed(IpcErrorClass::unknown_host);

    // The empty text names no port for a separate error connection.
    if (!platform::send_all(socket.number(), std::string_view("", 1))) {
        log_mesg(kArea, 0, "send() failed: error %d", errno);
        return failed(IpcErrorClass::unknown_host);
    }
    // A field that does not go out shows as the missing answer below.
    send_text(socket.number(), user);
    send_text(socket.number(), password);
    send_text(socket.number(), command);
    char answer = 0;
    const platform::Result<size_t> received = platform::receive_some(socket.number(), {&answer, 1});
    if (!received || *received != 1) {
        log_mesg(kArea, 0, "recv() failed: error %d", received ? 0 : received.error().number);
        return failed(IpcErrorClass::unknown_host);
    }
    if (answer != 0) {
        std::string message = refusal(socket.number());
        log_mesg(kArea, 0, "%s", message.c_str());
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
        ipc_set_connect_error_text(std::move(message));
        return failed(IpcErrorClass::remote_start);
    }
    return socket;
}

}  // namespace tarv
