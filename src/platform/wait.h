#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/descriptor.h"

namespace tarv::platform {

/// Empty for no limit.
using Timeout = std::optional<std::chrono::microseconds>;

/// A negative count stands for no limit.
inline Timeout timeout_of(int64_t microseconds) {
    return microseconds < 0 ? Timeout() : Timeout(microseconds);
}

enum class Interest { read, write, exception };

/// One thing to wait for. A negative descriptor is passed over.
struct Watch {
    int descriptor;
    Interest interest = Interest::read;
    bool ready = false;    // the operation would not block, though it may fail
    bool hung_up = false;  // the peer has gone; what it sent before can still be read
};

/// Returns how many watches are ready, 0 after the time-out. Fails with EINTR when a signal handler ran, and with
/// EBADF when a descriptor is closed.
Result<int> wait_for_any(std::span<Watch> watches, Timeout timeout);

/// Whether the descriptor became readable in time. Signals do not end this wait.
bool wait_readable(int descriptor, Timeout timeout);

/// A flag that can be waited for: its descriptor is readable from `signal` until `reset`.
class Event {
public:
    static Result<Event> create();

    /// Safe from any thread and from a signal handler.
    void signal() const;
    void reset() const;
    int descriptor() const { return descriptor_.number(); }

private:
    explicit Event(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

    Descriptor descriptor_;
};

/// A count that threads raise and the waiting thread lowers, one at a time: its descriptor is readable while the
/// count is above 0.
class CountingEvent {
public:
    static Result<CountingEvent> create();

    /// Safe from any thread.
    void release() const;
    /// Lowers the count unless it is 0.
    bool try_acquire() const;
    int descriptor() const { return descriptor_.number(); }

private:
    explicit CountingEvent(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

    Descriptor descriptor_;
};

}  // namespace tarv::platform
