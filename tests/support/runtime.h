#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/environment.h"

// Compiling and running 4GL programs. A test program that uses these names `USES zuv ntvekta`.

namespace tarv::test {

/// Where the runtime looks for an object, relative to the root: a component such as otccomdll0001 in the application's
/// directory, and any other name in the root itself, where programs run.
std::string object_path(std::string_view name);

/// Compiles `source` as NAME.src into that object. The diagnostics are the result's `errors`. Unless `options` say
/// otherwise, the format is 7.2 and the SQL dialect 5.
ProgramResult compile(const Environment& environment, const std::string& name, std::string_view source,
                      std::vector<std::string> options = {});
/// The same for a source that must be right: throws its diagnostics otherwise.
void install_program(const Environment& environment, const std::string& name, std::string_view source,
                     std::vector<std::string> options = {});

/// A runtime's log, taken apart: `output` is what the programs printed and what the user was told, without the heads
/// of the lines, and `errors` are the runtime's trace lines.
ProgramResult split_runtime_log(int status, std::string_view log);

/// Runs `ntvekta -server -install` with further options, the program, and its arguments.
ProgramResult run_runtime(const Environment& environment, std::vector<std::string> arguments);

}  // namespace tarv::test
