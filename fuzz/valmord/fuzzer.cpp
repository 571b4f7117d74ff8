// The input is what a client sends the login daemon: the first byte chooses between a message of the local socket
// (the rest, as it is) and the fields of a rexec client (the rest, on a connection). A message that reads has fields
// that fit their rooms and writes back to itself; the rexec fields that read fit theirs.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "programs/valmord/local_logon_message.h"
#include "programs/valmord/rexec_fields.h"
#include "support/socket_feed.h"

namespace tarv {
namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void local_message(std::span<const char> bytes) {
    const std::optional<LocalLogonMessage> message = read_local_logon_message(bytes);
    if (!message) return;
    require(message->host.size() < kLocalLogonHostRoom && message->command.size() < kLocalLogonCommandRoom);
    const auto written = write_local_logon_message(*message);
    require(written.has_value());
    const std::optional<LocalLogonMessage> again = read_local_logon_message(*written);
    require(again && again->host == message->host && again->port == message->port &&
            again->command == message->command);
}

void rexec(std::string_view bytes) {
    const platform::Descriptor socket = test::socket_with(bytes);
    if (!socket) return;
    bl_connection connection;
    connection.socket = socket.number();
    RexecFields fields;
    if (rexec_read_fields(connection, fields) == 0)
        require(fields.user.size() < kRexecUserRoom && fields.password.size() < kRexecPasswordRoom &&
                fields.command.size() < kRexecCommandRoom);
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        tarv::local_message(rest);
    else
        tarv::rexec(rest);
    return 0;
}
