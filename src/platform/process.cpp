#include "platform/process.h"
#include "platform/process_variables.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/system_calls.h"

namespace tarv::platform {
namespace {

std::vector<std::string> variables_for(const Command& command) {
    std::vector<std::string> variables = all_variables();
    for (const std::string& setting : command.variables) {
        const std::string name = setting.substr(0, setting.find('=')) + '=';
        std::erase_if(variables, [&](const std::string& present) { return present.starts_with(name); });
        variables.push_back(setting);
    }
    return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

/// What execve is handed, made before a fork.
struct Vectors {
    std::vector<std::string> arguments;
    std::vector<std::string> variables;
    std::vector<char*> argument_pointers;
    std::vector<char*> variable_pointers;
    std::vector<gid_t> groups;
};

Vectors vectors_for(const Command& command) {
    Vectors vectors{.arguments = command.arguments, .variables = variables_for(command)};
    vectors.arguments.insert(vectors.arguments.begin(), command.name.empty() ? command.program : command.name);
    vectors.argument_pointers = pointers_to(vectors.arguments);
    vectors.variable_pointers = pointers_to(vectors.variables);
    vectors.groups.assign(command.groups.begin(), command.groups.end());
    return vectors;
}

// The functions from here to `execute` run between fork and exec, where only system calls are safe.

bool connect_standard_streams(const Command& command) {
    std::array sources{command.input, command.output, command.errors};
    for (int target = 0; int& source : sources) {
        if (source == Command::kNowhere) source = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        // Out of the way first, lest one stream overwrite the source of the next.
        if (source != target++) source = ::fcntl(source, F_DUPFD_CLOEXEC, kStandardError + 1);
    }
    for (int target = 0; int source : sources) {
        if (source != target && ::dup2(source, target) < 0) return false;
        ++target;
    }
    return true;
}

/// Every id is checked afterwards, and that the superuser's cannot be had back.
bool become(const Account& account, const std::vector<gid_t>& groups) {
    if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0 || ::syscall(SYS_setgid, account.group_id) != 0 ||
        ::syscall(SYS_setuid, account.user_id) != 0) {
        return false;
    }
    gid_t held[NGROUPS_MAX];
    const long count = ::syscall(SYS_getgroups, NGROUPS_MAX, held);
    bool same = count == static_cast<long>(groups.size());
    for (long index = 0; same && index < count; ++index) same = held[index] == groups[index];
    same = same && ::syscall(SYS_getuid) == account.user_id && ::syscall(SYS_geteuid) == account.user_id &&
           ::syscall(SYS_getgid) == account.group_id && ::syscall(SYS_getegid) == account.group_id;
    if (same && account.user_id != 0 && ::syscall(SYS_setuid, 0) == 0) same = false;
    if (!same) errno = EPERM;
    return same;
}

/// Closes, as the exec would, every descriptor above the standard streams but `hold` and the inherited ones: a copy
/// of the hold's other end, which the fork gave us too, would keep the wait from ever seeing that end close. Nothing
/// is allocated, as after a fork.
void close_all_but_hold(int hold, const std::vector<int>& inherited) {
    for (int lowest = kStandardError + 1;;) {
        int next = hold >= lowest ? hold : -1;
        for (const int kept : inherited)
            if (kept >= lowest && (next < 0 || kept < next)) next = kept;
        if (next < 0) {
            ::close_range(lowest, ~0u, 0);
            return;
        }
        if (next > lowest) ::close_range(lowest, next - 1, 0);
        lowest = next + 1;
    }
}

/// Tells the parent that all is ready, by closing the report with the rest, and waits for its byte.
bool wait_for_release(const Command& command) {
    close_all_but_hold(command.hold, command.inherited);
    char go = 0;
    return uninterrupted([&] { return ::read(command.hold, &go, 1); }) == 1;
}

void reset_signals() {
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

/// Returns only on failure, with errno set.
void execute(const Command& command, char** arguments, char** variables, const std::vector<gid_t>& groups) {
    reset_signals();
    if (command.own_session && ::setsid() < 0) return;
    if (!connect_standard_streams(command)) return;
    // What we inherited ourselves goes no further either.
    ::close_range(kStandardError + 1, ~0u, CLOSE_RANGE_CLOEXEC);
    for (int descriptor : command.inherited) {
        if (::fcntl(descriptor, F_SETFD, 0) < 0) return;
    }
    if (command.hold != Command::kNowhere && ::fcntl(command.hold, F_SETFD, FD_CLOEXEC) < 0) return;
    if (command.account && !become(*command.account, groups)) return;
    if (!command.directory.empty() && ::chdir(command.directory.c_str()) < 0) return;
    if (command.hold != Command::kNowhere) {
        if (::access(command.program.c_str(), X_OK) < 0) return;
        if (!wait_for_release(command)) ::_exit(127);
    }
    ::execve(command.program.c_str(), arguments, variables);
}

ExitStatus collect(int32_t id) {
    int status = 0;
    if (uninterrupted([&] { return system_calls().waitpid(id, &status, 0); }) < 0) return {.code = -1};
    if (WIFSIGNALED(status)) return {.code = 128 + WTERMSIG(status), .signal = WTERMSIG(status)};
    return {.code = WEXITSTATUS(status)};
}

}  // namespace

int32_t process_id() {
    return ::getpid();
}

int32_t parent_process_id() {
    return ::getppid();
}

int32_t thread_id() {
    return ::gettid();
}

bool process_exists(int32_t id) {
    return id > 0 && (system_calls().kill(id, 0) == 0 || errno == EPERM);
}

void stop_for_debugger() {
    static_cast<void>(system_calls().kill(::getpid(), SIGSTOP));
}

void end_process(int32_t id) {
    if (id > 0) system_calls().kill(id, SIGKILL);
}

void interrupt_process(int32_t id) {
    if (id > 0) system_calls().kill(id, SIGINT);
}

std::string program_path() {
    // The program of a process stays the same, and a start asks for it several times.
    static const std::string path = [] {
        std::array<char, PATH_MAX> path;
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        return length < 0 ? std::string() : std::string(path.data(), length);
    }();
    return path;
}

const char* get_variable(const char* name) {
    return std::getenv(name);
}

Status set_variable(const std::string& name, const std::string& value) {
    return Status::of(::setenv(name.c_str(), value.c_str(), 1));
}

void unset_variable(const std::string& name) {
    ::unsetenv(name.c_str());
}

std::vector<std::string> all_variables() {
    const std::span<char* const> variables = variables_in_place();
    return {variables.begin(), variables.end()};
}

std::span<char* const> variables_in_place() {
    size_t count = 0;
    while (environ && environ[count]) ++count;
    return {environ, count};
}

uint32_t set_file_creation_mask(uint32_t mask) {
    return ::umask(mask);
}

Status set_working_set(uint64_t minimum, uint64_t maximum) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    const bool beyond_memory =
        pages > 0 && page_size > 0 && minimum / static_cast<uint64_t>(page_size) > static_cast<uint64_t>(pages);
    if (minimum > maximum || beyond_memory) {
        errno = EINVAL;
        return Status::of(-1);
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_RSS, &limit) != 0) return Status::of(-1);
    limit.rlim_cur = maximum;
    return Status::of(::setrlimit(RLIMIT_RSS, &limit));
}

Status raise_thread_priority() {
    constexpr int kHighPriority = -10;
    return Status::of(::setpriority(PRIO_PROCESS, ::gettid(), kHighPriority));
}

void ignore_broken_pipes() {
    ::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string> find_program(const std::string& name) {
    const char* path = get_variable("PATH");
    for (std::string_view rest = path ? path : "/usr/bin:/bin"; !rest.empty();) {
        const std::string_view directory = rest.substr(0, rest.find(':'));
        rest.remove_prefix(std::min(directory.size() + 1, rest.size()));
        std::string candidate = std::string(directory) + '/' + name;
        if (directory.starts_with('/') && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

Status execute_in_place(const Command& command) {
    Vectors vectors = vectors_for(command);
    execute(command, vectors.argument_pointers.data(), vectors.variable_pointers.data(), vectors.groups);
    return Error::last();
}

Result<ChildProcess> ChildProcess::start(const Command& command) {
    Vectors vectors = vectors_for(command);
    std::vector<char*>& argument_pointers = vectors.argument_pointers;
    std::vector<char*>& variable_pointers = vectors.variable_pointers;
    const std::vector<gid_t>& groups = vectors.groups;

    // A successful exec closes this pipe; a failed one sends its error number down it.
    auto report = make_pipe();
    if (!report) return report.error();
    const pid_t id = system_calls().fork();
    if (id < 0) return Error::last();
    if (id == 0) {
        execute(command, argument_pointers.data(), variable_pointers.data(), groups);
        const char number = static_cast<char>(errno);
        (void)::write(report->write_end.number(), &number, 1);
        ::_exit(127);
    }
    report->write_end = {};

    unsigned char number = 0;
    if (uninterrupted([&] { return system_calls().read(report->read_end.number(), &number, 1); }) == 1) {
        collect(id);
        return Error{number};
    }
    auto handle = Descriptor::of(system_calls().pidfd_open(id));
    if (!handle) {
        ::kill(id, SIGKILL);
        collect(id);
        return handle.error();
    }
    return ChildProcess(id, std::move(*handle));
}

ChildProcess::~ChildProcess() {
    if (handle_) wait_for({});
}

ExitStatus ChildProcess::wait() {
    if (!status_) status_ = collect(id_);
    return *status_;
}

std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds limit) {
    pollfd ended{.fd = handle_.number(), .events = POLLIN};
    if (status_ || uninterrupted([&] { return system_calls().poll(&ended, 1, static_cast<int>(limit.count())); }) > 0)
        return wait();
    return std::nullopt;
}

void ChildProcess::terminate() {
    send(SIGTERM);
}

void ChildProcess::kill() {
    send(SIGKILL);
}

void ChildProcess::send(int signal) {
    if (!status_) system_calls().kill(id_, signal);
}

Result<ExitStatus> run(const Command& command) {
    auto child = ChildProcess::start(command);
    if (!child) return child.error();
    return child->wait();
}

}  // namespace tarv::platform
