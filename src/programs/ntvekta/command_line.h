#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarv {

/// What the options ask of the start-up. All else that they say goes straight to the runtime's flags and settings.
struct CommandLine {
    bool remote = false;  // a starting service has put its connection in front of the options
    bool server = false;
    bool no_references = false;
    bool no_debugger = false;
    bool debug_xml = false;
    int32_t delay = 0;
    uint32_t memory_report = 0;  // what the reports at the end are to hold
    /// The first program, and its arguments.
    std::vector<std::string> program;
};

/// Acts on the options that decide where the environment and the log are, and who the user is, before anything has
/// used those. False when $QRV cannot be set.
[[nodiscard]] bool apply_early_options(std::span<char* const> args);

/// Nothing, after showing the usage, for a faulty line. An option that only prints something ends the process.
std::optional<CommandLine> parse_command_line(std::span<char* const> args);

}  // namespace tarv
