// The input is what a client sends the login daemon: the first string, and a login request after "TarVLogin". What
// the reader accepts keeps every text within its room, and it never reads beyond its buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ipc/login_request.h"
#include "platform/local_socket.h"
#include "support/environment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    static const test::Environment environment;  // the keys of the crypt methods
    constexpr size_t kMostInput = 65536;         // what a socket pair holds without a reader
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    (void)platform::send_all(ends[0], {reinterpret_cast<const char*>(data), std::min(size, kMostInput)});
    ::shutdown(ends[0], SHUT_WR);

    bl_connection connection;
    connection.socket = ends[1];
    std::string first;
    if (bl_recv_string(connection, first, 2048) == 0 && first == kLoginProtocolName) {
        TarvLoginRequest request;
        const LoginRequestRooms rooms{.look_up_peer = false};
        if (bl_recv_login_request(connection, request, rooms) == 0) {
            if (request.version != 1 && request.version != 2) std::abort();
            if (request.user.size() >= rooms.user || request.password.size() >= rooms.password) std::abort();
            if (request.command.size() >= rooms.command || request.client_version.size() >= rooms.version_text)
                std::abort();
            if (request.host.size() >= rooms.host || request.directory.size() >= rooms.directory) std::abort();
        }
    }
    if (connection.unread < 0 || connection.position + connection.unread > connection.buffer.size()) std::abort();
    ::close(ends[0]);
    ::close(ends[1]);
    return 0;
}
