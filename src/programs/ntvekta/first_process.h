#pragma once

#include <span>
#include <string>

namespace tarv {

/// Whether the user's start program is one that takes over from whatever is asked for, and does its own checks.
bool start_program_manages_permissions();

/// Starts the program that the command line names, or without one the program that waits for work. False when it
/// cannot be started. Should it later end by a fatal error, the runtime's own end is a failure too.
[[nodiscard]] bool start_first_process(std::span<const std::string> program);

bool first_process_failed();

}  // namespace tarv
