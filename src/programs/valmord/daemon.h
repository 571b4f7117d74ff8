// The login daemon's frame: its options, the start-up of the service, the listener and the dispatch of each
// connection by its first string.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ipc/login_parameters.h"

namespace tarv {

inline constexpr const char* kDaemonServiceName = "TarvLogicService";
inline constexpr const char* kDaemonDisplayName = "Zelto Halden Logic Service";

// The refresh interval of the application service manager, in seconds.
inline constexpr int32_t kDefaultRefresh = 30;
inline constexpr int32_t kMinRefresh = 10;
inline constexpr int32_t kMaxRefresh = 2147;

struct DaemonOptions {
    int32_t port = 0;  // 0: not given
    uint32_t debug = 0;
    uint32_t boot_debug = 0;  // -di: recorded
    std::string home;
    std::string service_types;      // -mtdef
    std::string service_instances;  // -midef
    int32_t compat = 0;
    int32_t refresh = kDefaultRefresh;
};

/// What other parts of the program plug in. Each is optional: without it the feature is unavailable.
struct DaemonHooks {
    /// The listener of the local socket logon, started when named pipes are active: 0, or the error number that
    /// kept it from starting.
    std::function<int()> start_pipe_listener;
    /// The application service manager, when a build supports it: read the definitions (false stops the start),
    /// refresh the instances at every interval, and stop them all when the service stops.
    std::function<bool(const DaemonOptions&)> start_services;
    std::function<void()> refresh_services;
    std::function<void()> stop_services;
};

/// Process-wide state of the daemon, written before the listener starts and read afterwards.
struct Daemon {
    std::string program_name;
    DaemonOptions options;
    TarvLoginParameters parameters{};
    LoginConfiguration configuration;
    DaemonHooks hooks;
    bool listener_failed = false;
};

Daemon& logind_daemon();

/// The usage text.
std::string valmord_usage(const std::string& program_name);

/// The whole program: the service framework's verbs, the options, or the service. Returns the exit code.
int logind_program_main(std::span<char* const> args);

}  // namespace tarv
