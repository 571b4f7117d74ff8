// A server program on a TCP socket. On this machine the client listens on a loopback port that it passes to the
// program, which connects back; the client takes only a connection that the program itself holds. On another host
// the client logs on there, has the environment's boot program `strovi` started on the socket, sends it the
// arguments, and hears "strovi oke" from it and then "server oke" from the server.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ipc/connection.h"
#include "ipc/server_table.h"

namespace tarv {

/// The client's side. Fails, after logging and with the error class set, when the server cannot be reached.
std::optional<StreamPair> ipc_sock_start(const ipc_server_info& server, std::span<const std::string> arguments);

/// The server's side; `args` is the program's whole vector. On this machine a client that cannot be reached ends the
/// program with 1; a remote server answers "server oke" and takes its path of remote starts from the client.
StreamPair ipc_sock_attach(std::span<char* const> args, uint32_t flags);

/// The hops host!server, separated by commas, by which this process was started remotely; empty when it was not.
const std::string& ipc_server_path();
void ipc_set_server_path(std::string path);

/// Whether `hop` is a whole element of the comma-separated `path`.
bool ipc_path_has_hop(std::string_view path, std::string_view hop);

}  // namespace tarv
