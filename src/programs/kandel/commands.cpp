#include "platform/service_control.h"
#include "programs/kandel/arguments.h"
#include "programs/kandel/events.h"
#include "programs/kandel/kandel.h"
#include "service/installation.h"

using namespace tarv;

namespace {

constexpr int kAutomatic = static_cast<int>(StartupMode::automatic);

int outcome(ServiceError error) {
    return error == ServiceError::none ? 0 : -1;
}

int svc_control(int command, const std::string& name, const std::string& host) {
    if (svc_reach_host(host) != ServiceError::none) return -1;
    if (command == kSvcStart) return outcome(platform::start_service(name));
    return outcome(command == kSvcStop ? platform::stop_service(name) : platform::delete_service(name));
}

TarvSvcState query(const std::string& name, const std::string& host) {
    if (svc_reach_host(host) != ServiceError::none || !platform::find_service(name)) return kSvcUnknown;
    switch (platform::service_status(name).state) {
        case platform::ServiceState::stopped: return kSvcStopped;
        case platform::ServiceState::stop_pending: return kSvcStopPending;
        case platform::ServiceState::start_pending: return kSvcStartPending;
        case platform::ServiceState::running: return kSvcRunning;
    }
    return kSvcUnknown;
}

}  // namespace

int TarvSvcCmd(int kind, const char* environment, int command) {
    return TarvSvcCmdEx(kind, environment, command, nullptr, kAutomatic);
}

int TarvSvcCmdEx(int kind, const char* environment, int command, const char* host, int startup_mode) {
    return TarvSvcCmdEx2(kind, environment, command, host, startup_mode, nullptr, nullptr);
}

int TarvSvcCmdEx2(int kind, const char* environment, int command, const char* host, int startup_mode,
                  const char* account, const char* password) {
    return TarvSvcCmdEx3(kind, environment, command, host, startup_mode, 1, account, password, 0);
}

int TarvSvcCmdEx3(int kind, const char* environment, int command, const char* host, int startup_mode, int account_flag,
                  const char* account, const char* /*password*/, int flags) {
    const ServiceId service = service_id(kind, environment);
    const std::optional<std::string> name = svc_name(service);
    const std::optional<std::string> display_name = svc_display_name(service);
    if (!name || !display_name) return -1;

    const auto settings = [&](bool with_account) {
        std::string failure;
        std::optional<std::string> program = svc_program_path(service, text(host), flags, failure);
        if (!failure.empty()) kandel_report_error(failure, __LINE__);
        return ServiceSettings{.name = *name,
                               .display_name = *display_name,
                               .start_type = svc_resolve_start_type(service, StartupMode{startup_mode}, flags),
                               .program = std::move(program),
                               .account = with_account ? std::optional<std::string>(text(account)) : std::nullopt,
                               .host = text(host)};
    };
    switch (command) {
        case kSvcInstall: return outcome(svc_install(settings(true)));
        case kSvcStart:
        case kSvcStop:
        case kSvcRemove: return svc_control(command, *name, text(host));
        case kSvcQuery: return query(*name, text(host));
        case kSvcChange: return static_cast<int>(svc_change_config(settings(account_flag != 0)));
        default: return -1;
    }
}
