// What a rexec client sends after the port of its error channel: user, password and command, each ended by a NUL.
#pragma once

#include <string>
#include <string_view>

#include "ipc/login_wire.h"

namespace tarv {

// The room of each field with its NUL.
inline constexpr size_t kRexecUserRoom = 257;
inline constexpr size_t kRexecPasswordRoom = 257;
inline constexpr size_t kRexecCommandRoom = 260;

struct RexecFields {
    std::string user, password, command;
};

/// 0, or -1 with errno: EINVAL for a field longer than its room, else the receive's error (ECONNRESET at the end of
/// the data).
int rexec_read_fields(bl_connection& connection, RexecFields& fields);

/// The port of the error channel that the first string names: 0 for none (empty or "0"), and more than 65535 for a
/// number that no port can be.
int rexec_error_port(std::string_view first_string);

}  // namespace tarv
