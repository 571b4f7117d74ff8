// Running a program for what it prints.
#pragma once

#include <string>

#include "platform/process.h"

namespace tarv::platform {

struct CapturedRun {
    ExitStatus status;
    std::string output;  // its standard output
    std::string errors;  // its standard error
};

/// Runs the command with nothing on its standard input and gathers both of its output streams whole, and waits for
/// its end. Fails with the system's error when it cannot be started; what it printed before a failed read is lost.
Result<CapturedRun> run_capturing(Command command);

}  // namespace tarv::platform
