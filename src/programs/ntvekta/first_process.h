#pragma once

#include <optional>
#include <span>
#include <string>

namespace tarv {

/// How the runtime came to run: a start by a service, and the start program that the user's file gives for the
/// display server's kind, if any.
struct FirstStart {
    bool remote = false;
    std::optional<std::string> start_program;
};

/// Whether the start program is one that takes over from whatever is asked for, and does its own checks.
bool start_program_manages_permissions(const FirstStart& how);

/// Starts the program that the command line names, or without one the start program, the user's start menu, or the
/// program that waits for work. Null when it cannot be started. Should it later end by a fatal error, the runtime's
/// own end is a failure too.
[[nodiscard]] struct mir_process* start_first_process(std::span<const std::string> program, const FirstStart& how);

bool first_process_failed();

}  // namespace tarv
