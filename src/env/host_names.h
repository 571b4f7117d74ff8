#pragma once

#include <string>
#include <string_view>

namespace tarv {

/// $QRV_HOSTNAME, else the resource hostname, else what the system calls this machine.
std::string get_host_name();

/// Who is at the origin of this chain of started programs: the text between '<' and '>' in the program's first
/// argument, or else this process as user@host:pid. al_get_pset has it after start-up.
std::string ipc_make_client_id(std::string_view start_text);

}  // namespace tarv
