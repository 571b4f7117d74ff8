#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// Prepares the process, once: crash handling (unless CORE is set), the program's name, the allocator's host and the
/// processor affinity. `start_text` is the program's first argument, which a starting program may have extended to
/// host!path+options<process set>. log_set_progname calls this.
void al_init(std::string_view start_text);

/// Without directory and extension; "UNKNOWN" before al_init.
const std::string& al_get_program_name();
bool al_program_name_known();
const std::string& al_get_program_path();
void al_set_program_path(std::string_view path);

/// The process set, user@host:pid of the process that started this family of processes.
const std::string& al_get_pset();
void al_set_pset(std::string_view pset);

/// For programs that run outside an installed environment; set before log_set_progname. Both take variables from the
/// registry and need no product user. Mode 1 also uses the C library's local time and the log's message window.
void al_set_standalone_mode1();
void al_set_standalone_mode2();
bool al_standalone_mode1();
bool al_standalone_mode2();
inline bool al_standalone() {
    return al_standalone_mode1() || al_standalone_mode2();
}

void al_set_no_affinity();

/// The program's own path, and then the blank-separated arguments of `line` without their quotes.
std::vector<std::string> al_split_command_line(std::string_view line);

}  // namespace tarv
