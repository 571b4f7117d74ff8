#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tarv::test {

struct ProgramResult {
    int status;  // the exit code, or 128 + the signal
    std::string output;
    std::string errors;
};

/// Runs a program to its end. A program named without a slash is searched along PATH.
/// One that hangs is killed after two minutes.
ProgramResult run_program(platform::Command command, std::string_view input = {});

/// Waits for what another process is about to do; false when it has not happened after half a minute.
bool eventually(const std::function<bool()>& condition);

/// Runs `body` in a new process that runs only the present test, for what a process settles once for its life. The
/// child's failures fail the test.
void in_own_process(const std::function<void()>& body);
/// The same, where `prepare` runs in this process only, before the child starts, and gives the child's variables
/// (NAME=VALUE) beside this process's own: for what must be in place when the child's program is loaded.
void in_own_process(const std::function<void()>& body, const std::function<std::vector<std::string>()>& prepare);

/// A copy of this process that runs `body` and exits with its result. It is killed if still there when dropped.
class ForkedProcess {
public:
    explicit ForkedProcess(const std::function<int()>& body);
    ForkedProcess(const ForkedProcess&) = delete;
    ~ForkedProcess() { kill(); }

    int id() const { return id_; }
    /// The exit code, or 128 + the signal.
    int wait();
    void kill();

private:
    int id_;
    std::optional<int> status_;
};

}  // namespace tarv::test
