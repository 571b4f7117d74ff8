// Starting and stopping the installed services. There is no daemon behind this: the caller starts the process itself.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "platform/service_records.h"
#include "platform/service_state.h"

namespace tarv::platform {

/// A service's program is started with this argument, then the service's name, and then its start arguments.
inline constexpr std::string_view kServiceOption = "--service";

/// Starts what the service needs and then the service, detached from the caller. Returns once it has begun to report.
ServiceError start_service(std::string_view name, std::span<const std::string> arguments = {});

/// Sends SIGTERM, and does not wait. It also reaches a service that was started by hand.
ServiceError stop_service(std::string_view name);

/// Waits, for at most `limit`, until the service is neither starting nor stopping. Returns its state then.
ServiceState settle_service(std::string_view name, std::chrono::milliseconds limit);

}  // namespace tarv::platform
