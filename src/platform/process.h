#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/account.h"
#include "platform/descriptor.h"

namespace tarv::platform {

int32_t process_id();
int32_t parent_process_id();
int32_t thread_id();
bool process_exists(int32_t id);
/// Does to a process what Ctrl-C would.
void interrupt_process(int32_t id);
/// Ends a process at once, whatever it is doing.
void end_process(int32_t id);
/// Stops this process until a debugger or a SIGCONT lets it go on.
void stop_for_debugger();

/// The absolute path of the running program.
std::string program_path();

/// Null when the variable is not set.
const char* get_variable(const char* name);
Status set_variable(const std::string& name, const std::string& value);
void unset_variable(const std::string& name);
/// The whole environment, as NAME=VALUE texts.
std::vector<std::string> all_variables();

/// Sets the permission bits that new files never get, and returns the earlier ones.
uint32_t set_file_creation_mask(uint32_t mask);

/// Lets the calling thread run before others. Only a privileged process may.
Status raise_thread_priority();

/// How much of the process stays in memory, in bytes: the least and the most. The least may be no more than the most,
/// nor more than the machine has; the most becomes the resident-size limit, which may not pass the hard one.
Status set_working_set(uint64_t minimum, uint64_t maximum);

/// Makes a write to a peer that has gone fail with EPIPE, where it would end the process.
void ignore_broken_pipes();

/// The absolute path of `name` along PATH.
std::optional<std::string> find_program(const std::string& name);

/// What to start, and how. No shell is involved.
struct Command {
    std::string program;
    std::string name;                    // what the program is told that it is called; empty: its path
    std::vector<std::string> arguments;  // without the program's own name
    std::vector<std::string> variables;  // NAME=VALUE, over those of this process
    std::string directory;               // empty: ours
    int input = kStandardInput;          // these three may be kNowhere
    int output = kStandardOutput;
    int errors = kStandardError;
    std::vector<int> inherited;      // further descriptors that stay open, under their own numbers
    std::optional<Account> account;  // for the superuser only
    std::vector<uint32_t> groups;    // the account's further groups; without them it keeps only its own
    /// A descriptor to read one byte from before the program is executed: start then returns once the process is
    /// ready to run it, as the account and in its directory, and a byte lets it go on. Closing the other end
    /// without a byte ends the process with 127.
    int hold = kNowhere;
    bool own_session = false;  // out of reach of our terminal's signals

    static constexpr int kNowhere = -1;
};

struct ExitStatus {
    int code = 0;    // 128 + signal when a signal ended the process
    int signal = 0;  // 0 after an ordinary exit

    bool succeeded() const { return code == 0; }
};

/// A process that we started. Dropping it leaves the process running.
class ChildProcess {
public:
    /// Fails with the system's error when the program cannot be executed, or cannot be by the account; a change of
    /// identity that does not hold fails with EPERM.
    static Result<ChildProcess> start(const Command& command);

    ChildProcess(ChildProcess&&) = default;
    ChildProcess& operator=(ChildProcess&&) = default;
    ~ChildProcess();

    int32_t id() const { return id_; }
    /// Becomes readable when the process ends.
    int exit_descriptor() const { return handle_.number(); }

    ExitStatus wait();
    /// Nothing when the process still runs after `limit`.
    std::optional<ExitStatus> wait_for(std::chrono::milliseconds limit);

    /// Asks the process to end.
    void terminate();
    /// Ends it at once.
    void kill();

private:
    ChildProcess(int32_t id, Descriptor handle) : id_(id), handle_(std::move(handle)) {}
    void send(int signal);

    int32_t id_;
    Descriptor handle_;
    std::optional<ExitStatus> status_;
};

/// Starts the command and waits for its end.
Result<ExitStatus> run(const Command& command);

/// Replaces this process by the command, which keeps its process id. Returns only when that fails.
Status execute_in_place(const Command& command);

}  // namespace tarv::platform
