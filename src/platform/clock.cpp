#include "platform/clock.h"

#include <sys/resource.h>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace tarv::platform {

using namespace std::chrono;

namespace {

constexpr nanoseconds kSkippedPause = milliseconds(2);

std::atomic<int64_t> skipped_nanoseconds = 0;

microseconds to_duration(const timeval& time) {
    return seconds(time.tv_sec) + microseconds(time.tv_usec);
}

}  // namespace

nanoseconds wall_time() {
    return system_clock::now().time_since_epoch();
}

#if defined(__x86_64__)
namespace {

/// The rate of the counter is known once two readings of the clock lie a millisecond apart.
struct CounterClock {
    uint64_t base_counter = 0;
    int64_t base = 0;
    double nanoseconds_per_count = 0;
    uint64_t next_check = 0;
    int64_t last = 0;
};

constexpr int64_t kLeastSpan = 1'000'000;
constexpr int64_t kCheckEvery = 10'000'000;

}  // namespace

nanoseconds frequent_wall_time() {
    thread_local CounterClock clock;
    const uint64_t counter = __rdtsc();
    int64_t now;
    if (clock.nanoseconds_per_count > 0 && counter >= clock.base_counter && counter < clock.next_check) {
        now = clock.base +
              static_cast<int64_t>(static_cast<double>(counter - clock.base_counter) * clock.nanoseconds_per_count);
    } else {
        now = wall_time().count();
        if (clock.base == 0 || counter < clock.base_counter) {
            clock.base = now;
            clock.base_counter = counter;
        } else if (now - clock.base >= kLeastSpan) {
            clock.nanoseconds_per_count =
                static_cast<double>(now - clock.base) / static_cast<double>(counter - clock.base_counter);
            clock.base = now;
            clock.base_counter = counter;
            clock.next_check = counter + static_cast<uint64_t>(kCheckEvery / clock.nanoseconds_per_count);
        }
    }
    clock.last = std::max(clock.last, now);
    return nanoseconds(clock.last);
}
#else
nanoseconds frequent_wall_time() {
    return wall_time();
}
#endif

nanoseconds monotonic_time() {
    return steady_clock::now().time_since_epoch() + nanoseconds(skipped_nanoseconds.load(std::memory_order_relaxed));
}

ProcessorTime processor_time() {
    return read_processor_time().value_or(ProcessorTime{});
}

std::optional<ProcessorTime> read_processor_time() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
    return ProcessorTime{to_duration(usage.ru_utime), to_duration(usage.ru_stime)};
}

void sleep_for(nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

void pause(nanoseconds duration) {
    const nanoseconds slept = std::getenv("TARV_SKIP_PAUSES") ? std::min(duration, kSkippedPause) : duration;
    sleep_for(slept);
    skipped_nanoseconds += (duration - slept).count();
}

}  // namespace tarv::platform
