// The input is what the login daemon answers a client: a reply block, which the client reads into a text of at most
// 256 bytes, and then whatever the boot program sends. A reply is never taken beyond its room, nor beyond its end.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ipc/login_request.h"
#include "platform/local_socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    constexpr size_t kMostInput = 65536;
    constexpr size_t kRoom = 256;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
    const size_t sent = std::min(size, kMostInput);
    (void)platform::send_all(ends[0], {reinterpret_cast<const char*>(data), sent});
    ::shutdown(ends[0], SHUT_WR);

    bl_connection connection;
    connection.socket = ends[1];
    int16_t version = 0, status = 0;
    std::string text;
    if (bl_recv_short(connection, version) == 0 && bl_recv_reply(connection, status, text, kRoom, version) == 0) {
        if (version != kReplyVersion || text.size() >= kRoom) std::abort();
        // The reply's own bytes only: 6 and the text with its NUL.
        if (connection.unread != 0 || 6 + text.size() + 1 > sent) std::abort();
    }
    ::close(ends[0]);
    ::close(ends[1]);
    return 0;
}
