#include "platform/system.h"

#include <netdb.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>

#include <bit>
#include <cfenv>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/file.h"

namespace tarv::platform {

Result<std::string> host_name() {
    char name[HOST_NAME_MAX + 1] = "";
    if (::gethostname(name, sizeof name) < 0) return Error::last();
    return std::string(name);
}

Result<std::string> canonical_host_name() {
    auto name = host_name();
    const addrinfo hints{.ai_flags = AI_CANONNAME, .ai_family = AF_INET};
    addrinfo* found = nullptr;
    if (name && ::getaddrinfo(name->c_str(), nullptr, &hints, &found) == 0) {
        if (found->ai_canonname) *name = found->ai_canonname;
        ::freeaddrinfo(found);
    }
    return name;
}

SystemIdentity system_identity() {
    utsname system{};
    ::uname(&system);
    return {system.sysname, system.release};
}

Status restrict_to_processors(uint64_t mask) {
    cpu_set_t processors;
    if (::sched_getaffinity(0, sizeof processors, &processors) < 0) return Error::last();
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (processor >= 64 || !(mask >> processor & 1)) CPU_CLR(processor, &processors);
    }
    return Status::of(::sched_setaffinity(0, sizeof processors, &processors));
}

Result<uint64_t> allowed_processors() {
    cpu_set_t processors;
    if (::sched_getaffinity(0, sizeof processors, &processors) < 0) return Error::last();
    uint64_t mask = 0;
    for (int processor = 0; processor < 64; ++processor) {
        if (CPU_ISSET(processor, &processors)) mask |= uint64_t{1} << processor;
    }
    return mask;
}

bool processor_to_spare() {
    // As "0.52 0.58 0.59 2/467 12345": the fourth field counts the threads that are ready to run. It is read with the
    // system's own calls, not the installed ones: a wait looks here when the clock says, and a look that fails only
    // makes it sleep at once, so a test that makes the Nth call fail must not find these among its calls.
    char text[128];
    const int file = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const ssize_t length = ::read(file, text, sizeof text);
    ::close(file);
    const Result<uint64_t> allowed = allowed_processors();
    if (length <= 0 || !allowed) return false;
    const std::string_view load(text, static_cast<size_t>(length));
    const size_t slash = load.find('/');
    const size_t start = load.rfind(' ', slash);
    if (slash == std::string_view::npos || start == std::string_view::npos) return false;
    int ready = 0;
    const char* first = load.data() + start + 1;
    if (std::from_chars(first, load.data() + slash, ready).ptr != load.data() + slash) return false;
    return ready < std::popcount(*allowed);
}

Status allow_processors_everywhere(uint64_t mask) {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    for (int processor = 0; processor < 64; ++processor) {
        if (mask >> processor & 1) CPU_SET(processor, &processors);
    }
    // A thread's mask is its own: each thread of the process is set, this one first.
    if (::sched_setaffinity(0, sizeof processors, &processors) < 0) return Error::last();
    DIR* threads = ::opendir("/proc/self/task");
    if (!threads) return Error::last();
    while (const dirent* entry = ::readdir(threads)) {
        if (entry->d_name[0] == '.') continue;
        // A thread that has ended meanwhile is no failure.
        if (::sched_setaffinity(std::atoi(entry->d_name), sizeof processors, &processors) < 0 && errno != ESRCH) {
            const Error failure = Error::last();
            ::closedir(threads);
            return failure;
        }
    }
    ::closedir(threads);
    return Status();
}

void fp_enable_traps() {
    std::feclearexcept(FE_ALL_EXCEPT);
    ::feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
}

bool debugger_attached() {
    const auto status = read_file("/proc/self/status");
    return status && status->find("TracerPid:\t0\n") == std::string::npos;
}

bool only_thread() {
    const auto status = read_file("/proc/self/status");
    return status && status->find("\nThreads:\t1\n") != std::string::npos;
}

Status redirect(int descriptor, int target) {
    if (descriptor == target) return set_inheritable(descriptor, true);
    return Status::of(uninterrupted([&] { return ::dup2(target, descriptor); }));
}

Result<uint32_t> process_owner(int32_t pid) {
    const Result<FileStatus> status = file_status("/proc/" + std::to_string(pid));
    if (!status) return status.error();
    return status->owner;
}

}  // namespace tarv::platform
