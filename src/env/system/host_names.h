#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarv {

/// $QRV_HOSTNAME, else the resource hostname, else what the system calls this machine.
std::string get_host_name();

/// The account that this process runs as; the second form is host\account.
std::optional<std::string> get_user_name();
std::optional<std::string> get_user_name_ex();

/// Who is at the origin of this chain of started programs: the text between '<' and '>' in the program's first
/// argument, or else this process as user@host:pid. al_get_pset has it after start-up.
std::string ipc_make_client_id(std::string_view start_text);

}  // namespace tarv
