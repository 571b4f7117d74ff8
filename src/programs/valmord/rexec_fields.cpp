#include "programs/valmord/rexec_fields.h"

#include <cerrno>

#include "ipc/server_start.h"

namespace tarv {
namespace {

constexpr int kNoSuchPort = 65536;

int GetSocketString(bl_connection& connection, std::string& text, size_t room) {
    ipc_set_error_class(IpcErrorClass::none);
    errno = 0;
    if (bl_recv_string(connection, text, room) == 0) return 0;
    // A failed receive sets the error class; a text that does not fit leaves it.
    if (ipc_get_error_class() == IpcErrorClass::none)
        errno = EINVAL;
    else if (errno == 0)
        errno = ECONNRESET;
    return -1;
}

}  // namespace

int rexec_read_fields(bl_connection& connection, RexecFields& fields) {
    if (GetSocketString(connection, fields.user, kRexecUserRoom) < 0) return -1;
    if (GetSocketString(connection, fields.password, kRexecPasswordRoom) < 0) return -1;
    return GetSocketString(connection, fields.command, kRexecCommandRoom);
}

int rexec_error_port(std::string_view first_string) {
    int port = 0;
    for (const char digit : first_string) {
        if (digit < '0' || digit > '9') return kNoSuchPort;
        port = port * 10 + (digit - '0');
        if (port >= kNoSuchPort) return kNoSuchPort;
    }
    return port;
}

}  // namespace tarv
