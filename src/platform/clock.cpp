#include "platform/clock.h"

#include <sys/resource.h>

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

nanoseconds monotonic_time() {
    return steady_clock::now().time_since_epoch() + nanoseconds(skipped_nanoseconds.load(std::memory_order_relaxed));
}

ProcessorTime processor_time() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {to_duration(usage.ru_utime), to_duration(usage.ru_stime)};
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
