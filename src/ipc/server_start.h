// The two sides of starting a server. A started program gets: a start text, the client's process id, the flag word,
// two arguments of the protocol, and then the client's own arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ipc/connection.h"
#include "ipc/server_table.h"

namespace tarv {

/// Starts or loads the server `name`. The connection's flags tell which protocol was used. Failures are logged.
std::optional<StreamPair> ipc_start_server(std::string_view name, ServerPlacement placement = ServerPlacement::any,
                                           std::span<const std::string> arguments = {});

/// Connects a started program to its client; `args` is its whole argument vector. With fewer than three arguments it
/// is an in-process driver. Empty for an unknown protocol; a client that has gone shows at the first transfer.
std::optional<StreamPair> ipc_server_init(std::span<char* const> args);

/// Whether `args`, a started program's whole argument vector, name a pipe or socket to its client, as a client's
/// start gives them; a program started by hand has none.
bool ipc_args_name_connection(std::span<char* const> args);

/// Whether ipc_server_init has run.
bool ipc_is_serving();

/// `args` without the four that describe a connection, or else without the first `otherwise`. What is then first
/// stands in the place of the program's name.
std::span<char* const> ipc_skip_args(std::span<char* const> args, size_t otherwise = 0);

/// Why the last connection could not be made.
enum class IpcErrorClass {
    none = 0,
    unknown_server = 1,
    remote_start = 2,
    unknown_host = 3,
    bad_answer = 4,
};
void ipc_set_error_class(IpcErrorClass error_class);
IpcErrorClass ipc_get_error_class();
/// The refusal of the last failed logon on another host; empty when there was none.
const std::string& ipc_connect_error_text();
void ipc_set_connect_error_text(std::string text);

}  // namespace tarv
