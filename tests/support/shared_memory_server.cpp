/*
 * Starts lumrin for an environment and follows it through the registry, its service state and the
 * texts it writes. The registry entries and an empty report are in place before the process is
 * forked. The constructor then waits for the running state and, unless loading at startup is
 * turned off, for the first finished load. Waiting for loads means counting closing lines in the
 * report and the logs together.
 */
#include "support/shared_memory_server.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/registry.h"
#include "platform/service_state.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr const char* kReport = "tmp/lumrin.log";

/// Registers the environment at once, and returns what the server's process is to do.
std::function<int()> prepare(const Environment& environment, SharedMemorySettings settings) {
    // `emplace` keeps a value that the caller has already set.
    settings.emplace("ShowLoadErrors", 1);
    register_environment(environment, settings);
    // Emptied so that lines of an earlier server are not counted as loads of this one.
    environment.write(kReport, "");
    // The parent-death signal stays in force across the exec, so the server gets SIGTERM when the
    // test's process ends. `execl` returns only on failure, and its -1 is then the child's result.
    return [program = environment.path("bin/lumrin")] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        return ::execl(program.c_str(), program.c_str(), nullptr);
    };
}

/// A load ends with a line of the report, or, when it filled the segment, with a line of the log alone.
int loads_in(std::string_view report, std::string_view logs) {
    const auto ended = [](std::string_view line) {
        return line == "Loading objects finished" || line == "Unknown error" ||
               line.starts_with("Error while loading objects");
    };
    // The fatal form of the message ends with the same words, so it has to be excluded by its
    // longer ending.
    const auto abandoned = [](std::string_view line) {
        return line.ends_with("Not enough shared memory available.") &&
               !line.ends_with("FATAL ERROR: Not enough shared memory available.");
    };
    return static_cast<int>(std::ranges::count_if(split_lines(report), ended) +
                            std::ranges::count_if(split_lines(logs), abandoned));
}

}  // namespace

void register_environment(const Environment& environment, const SharedMemorySettings& settings) {
    const std::string key = formatted("SOFTWARE\\Tarv\\%s", kEnvironmentName);
    const platform::Status stored = update_registry(platform::Hive::kMachine, [&](platform::RegistryTree& registry) {
        registry.set(key, "QRV", environment.root());
        // Written before the caller's settings, so that one of the same name replaces it.
        registry.set(key + "\\SharedMemory", "UseSystemStartAddress", uint32_t{0});
        for (const auto& [name, value] : settings) registry.set(key + "\\SharedMemory", name, value);
        return platform::Status();
    });
    if (!stored) throw std::runtime_error("cannot write the registry: " + stored.error().text());
}

// When the body throws, `process_` is already built and its destructor kills the child, so a
// failed start leaves no server behind.
SharedMemoryServer::SharedMemoryServer(const Environment& environment, const SharedMemorySettings& settings)
    : environment_(environment), process_(prepare(environment, settings)) {
    const std::string service = formatted("TarvSharedMemory %s", kEnvironmentName);
    if (!eventually([&] { return platform::service_status(service).state == platform::ServiceState::running; })) {
        throw std::runtime_error("lumrin does not start:\n" + environment.logs());
    }
    // Without the setting, or with any value but 0, a load is expected; with 0 the constructor
    // returns once the service runs.
    const auto load_at_startup = settings.find("LoadAtStartup");
    if (load_at_startup == settings.end() || load_at_startup->second != 0) load_report();
}

// The signal is sent once at most, and not after `kill`, since the process id may by then belong
// to another process. A later call, such as the destructor's, just waits.
int SharedMemoryServer::stop() {
    if (!std::exchange(ended_, true)) ::kill(id(), SIGTERM);
    return process_.wait();
}

void SharedMemoryServer::kill() {
    ended_ = true;
    process_.kill();
}

// `count` is a total since the server was started, not since the last call: after one reload, pass
// 2.
std::string SharedMemoryServer::load_report(int count) const {
    if (!eventually([&] { return loads_in(environment_.read(kReport), environment_.logs()) >= count; })) {
        throw std::runtime_error("lumrin does not finish loading:\n" + environment_.logs());
    }
    return environment_.read(kReport);
}

}  // namespace tarv::test
