// A running service keeps its state in a file beside the machine's registry, and keeps that file locked. So a service
// that has died, however it did, counts as stopped.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/descriptor.h"

namespace tarv::platform {

enum class ServiceState : uint32_t { stopped = 1, start_pending = 2, stop_pending = 3, running = 4 };

struct ServiceStatus {
    ServiceState state = ServiceState::stopped;
    int32_t process_id = 0;
    uint32_t checkpoint = 0;    // rises while a start makes progress
    uint32_t wait_hint_ms = 0;  // how long that may take until the next
};

ServiceStatus service_status(std::string_view name);

/// For whoever has asked a running service to stop.
Status mark_service_stopping(std::string_view name);

/// The service's own end. It counts as starting from the moment this is made, and as stopped once it is dropped.
class ServiceReporter {
public:
    /// EBUSY while the service runs in another process.
    static Result<ServiceReporter> open(std::string_view name);

    Status report_progress(uint32_t wait_hint_ms);
    Status report_running();
    Status report_stopping(uint32_t wait_hint_ms);

private:
    explicit ServiceReporter(Descriptor file) : file_(std::move(file)) {}

    Descriptor file_;
    uint32_t checkpoint_ = 0;
};

}  // namespace tarv::platform
