/*
 * Builds a counting semaphore and a re-enterable mutex from the same parts: a short-lived guard, a
 * condition variable and a counter. `al_so_create` picks the class from the flags; afterwards
 * `wait` blocks until the counter allows entry, and `release` changes it and wakes one waiter.
 */
#include "ipc/sync_object.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "env/log/log.h"

namespace tarv {
namespace {

constexpr uint32_t kTypeMask = kSyncSemaphore | kSyncMutex;

int release_failed(const char* area, int error) {
    log_mesg(area, 0, "Error in releaseSync() %d", error);
    return -1;
}

class Semaphore final : public al_sync_object {
public:
    explicit Semaphore(int count) : count_(count) {}

    void wait() override {
        std::unique_lock lock(guard_);
        // The condition is tested again after each wake-up, so a spurious one cannot take the
        // count below 0.
        released_.wait(lock, [&] { return count_ > 0; });
        --count_;
    }

    int release() override {
        const std::lock_guard lock(guard_);
        if (count_ == kMaxCount) return release_failed("releaseSyncSemaphore", EOVERFLOW);
        ++count_;
        released_.notify_one();
        return 0;
    }

private:
    static constexpr int kMaxCount = 100'000;

    std::mutex guard_;
    std::condition_variable released_;
    int count_;
};

/// Unlike std::recursive_mutex it may be released by mistake, and destroyed while it is held.
class Mutex final : public al_sync_object {
public:
    explicit Mutex(bool held) : depth_(held ? 1 : 0) {}

    void wait() override {
        std::unique_lock lock(guard_);
        // `holder_` means something only while `depth_` is above 0; a full release leaves the old
        // id in place.
        released_.wait(lock, [&] { return depth_ == 0 || holder_ == std::this_thread::get_id(); });
        holder_ = std::this_thread::get_id();
        ++depth_;
    }

    int release() override {
        const std::lock_guard lock(guard_);
        if (depth_ == 0 || holder_ != std::this_thread::get_id()) return release_failed("releaseSyncMutex", EPERM);
        // After two waits by the holder the first release leaves a depth of 1, and other threads
        // stay blocked until the second.
        if (--depth_ == 0) released_.notify_one();
        return 0;
    }

private:
    std::mutex guard_;
    std::condition_variable released_;
    std::thread::id holder_ = std::this_thread::get_id();
    int depth_;
};

}  // namespace

std::unique_ptr<al_sync_object> al_so_create(uint32_t flags) {
    const bool locked = flags & kSyncLocked;
    // Masking drops the locked bit: 0x202 gives 2, a mutex. Both type bits together give 3 and end
    // in the default case.
    switch (flags & kTypeMask) {
        case kSyncSemaphore: return std::make_unique<Semaphore>(locked ? 0 : 1);
        case kSyncMutex: return std::make_unique<Mutex>(locked);
        default:
            log_mesg("al_so_create", 0, "Error in al_so_create(Wrong type) locked? %d error %d", locked, EINVAL);
            return nullptr;
    }
}

}  // namespace tarv
