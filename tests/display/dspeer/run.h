// The tests' display server from GoogleTest: a script given as text, run in the environment's root.
#pragma once

#include <string_view>

#include "support/environment.h"

namespace tarv::test {

/// Runs `dspeer` on the script; its output is what passed on the link, its errors why it failed.
ProgramResult run_dspeer(const Environment& environment, std::string_view script);
/// The same for a script file.
ProgramResult run_dspeer_file(const Environment& environment, const std::string& path);

}  // namespace tarv::test
