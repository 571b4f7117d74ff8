#pragma once

#include <sys/single_threaded.h>

#include <mutex>

namespace tarv::platform {

/// True until the process starts its second thread.
inline bool is_single_threaded() {
    return __libc_single_threaded != 0;
}

/// Holds a mutex, unless the process has only one thread.
class LockIfThreaded {
public:
    explicit LockIfThreaded(std::recursive_mutex& mutex) : mutex_(is_single_threaded() ? nullptr : &mutex) {
        if (mutex_) [[unlikely]]
            mutex_->lock();
    }
    ~LockIfThreaded() {
        if (mutex_) [[unlikely]]
            mutex_->unlock();
    }

    LockIfThreaded(const LockIfThreaded&) = delete;
    LockIfThreaded& operator=(const LockIfThreaded&) = delete;

private:
    std::recursive_mutex* mutex_;
};

}  // namespace tarv::platform
