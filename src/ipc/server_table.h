// The server table lib/ipc_info says how each logical server is reached. Its lines read `tag letter path`, with the
// letter d for a library in this process, p or m for a program on a pipe, and s for a program on a socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

struct ipc_server_info {
    uint32_t flags = 0;  // see connection.h
    std::string name;
    std::string path;  // of a local entry
    std::string host;  // of a remote one
    // Only from the long remote form.
    std::string user;
    std::string password;
    std::string environment;
};

enum class ServerPlacement {
    any = 1,
    separate_process = 3,  // entries for an in-process library are passed over
};

/// Looks a name up in the table, which is read once. `host!server` and `:user:password:environment@host!server` name
/// a remote server and need no table. Failures are logged.
std::optional<ipc_server_info> ipc_read_server_info(std::string_view name, ServerPlacement placement);

}  // namespace tarv
