#include "service/service_main.h"

#include <exception>
#include <future>

#include "env/log/diagnostics.h"
#include "env/log/log.h"
#include "env/settings/environment_block.h"
#include "env/settings/variables.h"
#include "platform/process.h"
#include "platform/service_state.h"
#include "platform/stop_signals.h"
#include "service/message_box.h"

namespace tarv {
namespace {

constexpr const char* kArea = "svcfwk";
constexpr size_t kMaxStoredArguments = 31;
constexpr auto kProgressInterval = std::chrono::seconds(15);
constexpr uint32_t kWaitHintMs = 20'000;

using Reporter = std::optional<platform::ServiceReporter>;

/// The reporter of the service that runs now, while its `run` callback works.
Reporter* running_reporter = nullptr;

bool is_registered(const ServiceProgram& program, const ServiceIdentity& service) {
    return program.scope != ServiceScope::per_environment || !service.environment.empty();
}

/// Sets the variables that the registry prescribes for the service. False when they could not be built; those set
/// before stay.
bool take_variables(const ServiceIdentity& service) {
    const auto set = [](std::string_view name, std::string_view value) { return al_setenv(name, value) == 0; };
    const std::string_view key = service.environment.empty() ? "Services" : std::string_view(service.environment);
    return reg_build_environment(true, key, service.directory, set, al_getenv) != BuildResult::kFailed;
}

/// False when the service runs in another process. One that merely cannot report runs all the same.
bool open_reporter(const ServiceIdentity& service, Reporter& reporter) {
    platform::Result<platform::ServiceReporter> opened = platform::ServiceReporter::open(service.name);
    if (opened) {
        reporter = std::move(*opened);
        return true;
    }
    // Logged only: nobody is told in a box of a control handler that could not be had.
    log_mesg(kArea, 0, "Failed to register service control handler for service %s, error=%d", service.name.c_str(),
             opened.error().number);
    return opened.error().number != EBUSY;
}

void check_report(platform::Status reported) {
    if (!reported) log_mesg(kArea, 0, "SetServiceStatus failed: error %d", reported.error().number);
}

bool initialise(const ServiceProgram& program, const std::vector<std::string>& arguments, Reporter& reporter) {
    std::future<bool> outcome;
    try {
        outcome = std::async(std::launch::async, program.init, std::span(arguments));
    } catch (const std::system_error& error) {
        svc_message_box("CreateThread for service Init thread failed: error %d", error.code().value());
        return false;
    }
    do {
        if (reporter) check_report(reporter->report_progress(kWaitHintMs));
    } while (outcome.wait_for(kProgressInterval) != std::future_status::ready);
    try {
        return outcome.get();
    } catch (const std::exception& error) {
        // An initialisation that ends by an exception has not started the service.
        log_mesg(kArea, 0, "Failed to get exit code of Init thread");
        log_mesg(kArea, 0, "%s", error.what());
        return false;
    }
}

}  // namespace

void svc_report_stop_progress(uint32_t wait_hint_ms) {
    if (running_reporter && *running_reporter) check_report((*running_reporter)->report_stopping(wait_hint_ms));
}

bool service_main(const ServiceProgram& program, const ServiceIdentity& service, std::string_view program_path,
                  std::vector<std::string> arguments) {
    const bool registered = is_registered(program, service);
    // The log starts with the variables that the registry gives the service, so a failure to build them is told once
    // it has started: before, nothing would have kept the line.
    const bool taken = !registered || take_variables(service);
    enter_service_directory(service, program_path);
    if (!taken) log_mesg(kArea, 0, "Enumerating QRV environments failed.");
    al_display_alloc_symbols();
    al_apply_process_affinity(platform::program_path());

    if (const platform::Status caught = platform::catch_stop_signals(); !caught) {
        log_mesg(kArea, 0, "Failed to create event object, error=%d", caught.error().number);
        return false;
    }
    Reporter reporter;
    if (registered && !open_reporter(service, reporter)) return false;

    if (arguments.empty()) arguments = stored_arguments(service, kMaxStoredArguments);
    arguments.insert(arguments.begin(), service.name);
    if (!initialise(program, arguments, reporter)) return false;

    if (reporter) check_report(reporter->report_running());
    running_reporter = &reporter;
    program.run();
    running_reporter = nullptr;
    return true;
}

}  // namespace tarv
