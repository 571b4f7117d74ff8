#pragma once

#include <array>
#include <cstddef>

#include "platform/result.h"

namespace tarv::platform {

/// A mutex that lies in memory shared by several processes, as plain data: a record in a shared segment can hold it.
/// When its holder dies, the next to lock it takes it over.
struct alignas(8) ProcessMutex {
    std::array<std::byte, 40> storage;
};

/// Once, before anybody else can see it.
Status initialise_process_mutex(ProcessMutex& mutex);
Status lock_process_mutex(ProcessMutex& mutex);
/// EPERM for a thread that does not hold it.
Status unlock_process_mutex(ProcessMutex& mutex);

}  // namespace tarv::platform
