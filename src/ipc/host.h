#pragma once

#include <string>
#include <string_view>

namespace tarv {

class al_stream;

/// What the system calls this machine; empty, after logging, when it does not say.
std::string ipc_get_computer_name();

/// The short name by which a connection's remote host is recognised as this one. Empty until it is set.
const std::string& ipc_remote_host_name();
/// Keeps `name` up to its first dot.
void ipc_set_remote_host_name(std::string_view name);

/// Sets it from the resolver, the first time that a socket connection is made.
void ipc_note_remote_host(const al_stream& input);

}  // namespace tarv
