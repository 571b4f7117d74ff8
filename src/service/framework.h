// Turns a program into a service. With a verb it installs, starts, stops or removes that service; without arguments it
// is the service, in the foreground.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace tarv {

enum class ServiceScope {
    system_wide = 0,
    per_environment = 1,  // the environment's name follows the service's, after a blank
    system_wide_with_directory = 2,
};

inline constexpr uint32_t kVerbStart = 1;
inline constexpr uint32_t kVerbStop = 2;
inline constexpr uint32_t kVerbRemove = 4;
inline constexpr uint32_t kVerbInstall = 8;

struct ServiceProgram {
    std::string_view name;
    std::string_view display_name;  // empty: the name
    ServiceScope scope;
    uint32_t verbs;
    /// Runs in a thread of its own, with the service's name and its start arguments. False stops the service.
    std::function<bool(std::span<const std::string> arguments)> init;
    /// Runs once the service counts as running. It works until platform::stop_requested, which also ends a wait in
    /// IpcWaitForInput, and then cleans up.
    std::function<void()> run;
};

/// The whole `main` of a service's program; returns its exit code.
int SvcMainEx(const ServiceProgram& program, std::span<char* const> args);

/// The same for a program with arguments of its own: `handle_arguments` gets a command line that begins with no verb,
/// and the start verb passes its arguments on. It returns the program's exit code.
using ArgumentHandler = std::function<int(std::span<char* const> args)>;
int SvcMainEx2(const ServiceProgram& program, std::span<char* const> args, const ArgumentHandler& handle_arguments);

/// For the `run` callback, while it works towards the stop: tells those who wait for the service that it is stopping
/// and still makes progress. Nothing for a service that runs unregistered.
void svc_report_stop_progress(uint32_t wait_hint_ms);

}  // namespace tarv
