// The input is what a peer sends in a logon without a password: the first byte chooses the daemon's messages as the
// client reads them, or the client's token messages as the daemon reads them, one after the other until the input
// ends. What reads has a package within its room and a token that a short can count.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ipc/sspi_login.h"
#include "support/socket_feed.h"

namespace tarv {
namespace {

constexpr size_t kPackageRoom = 2048;

void require(bool condition) {
    if (!condition) std::abort();
}

void read_all(std::string_view bytes, bool daemon_side) {
    const platform::Descriptor socket = test::socket_with(bytes);
    if (!socket) return;
    bl_connection connection;
    connection.socket = socket.number();
    for (int count = 0; count < 1000; ++count) {
        if (daemon_side) {
            std::string package, token;
            if (sspi_recv_client_token(connection, package, token, kPackageRoom) < 0) break;
            require(package.size() < kPackageRoom && token.size() <= 32767);
        } else {
            SspiServerMessage message;
            if (sspi_recv_server_message(connection, message) < 0) break;
            require(message.data.size() <= 32767);
        }
    }
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    tarv::read_all(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), data[0] & 1);
    return 0;
}
