#pragma once

#include <cstdint>
#include <memory>

namespace tarv {

/// A semaphore or a mutex for the threads of one process. The holder of a mutex may take it again.
class al_sync_object {
public:
    virtual ~al_sync_object() = default;

    /// Waits without a limit.
    virtual void wait() = 0;
    /// Returns 0, or -1 after logging: the mutex is not this thread's, or the semaphore has reached 100,000.
    virtual int release() = 0;
};

inline constexpr uint32_t kSyncSemaphore = 1;
inline constexpr uint32_t kSyncMutex = 2;
inline constexpr uint32_t kSyncLocked = 0x200;  // a semaphore starts at 0 instead of 1, a mutex as the creator's

/// Null, after logging, when the flags name neither type.
std::unique_ptr<al_sync_object> al_so_create(uint32_t flags);

}  // namespace tarv
