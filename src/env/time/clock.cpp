/*
 * Converts the platform's wall, monotonic and processor clocks into time stamps and millisecond
 * counters. Wall time is for dates and monotonic time for measuring; al_now prefers a shared clock
 * if one is installed and answers.
 */
#include "env/time/clock.h"

#include "env/time/time_zone.h"
#include "platform/clock.h"

namespace tarv {

using namespace std::chrono;

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

std::function<std::optional<int64_t>()>& shared_clock() {
    static auto& source = *new std::function<std::optional<int64_t>()>;
    return source;
}

TimeStamp to_stamp(nanoseconds time) {
    // Rounding down keeps the nanoseconds from going negative before 1970: -0.25 s becomes -1 s
    // and 750,000,000 ns.
    const auto whole = floor<seconds>(time);
    return {whole.count(), static_cast<int32_t>((time - whole).count())};
}

template <class Duration>
int32_t wrapped_milliseconds(Duration time) {
    // Keeps the low 32 bits, so the count turns negative after about 24.8 days.
    return static_cast<int32_t>(floor<milliseconds>(time).count());
}

}  // namespace

int64_t al_time() {
    return al_stamp().seconds;
}

int64_t al_now() {
    // An empty std::function throws when called, hence the test first.
    const auto shared = shared_clock() ? shared_clock()() : std::nullopt;
    return shared ? *shared : al_time();
}

void al_set_shared_clock(std::function<std::optional<int64_t>()> source) {
    shared_clock() = std::move(source);
}

TimeStamp al_stamp() {
    return to_stamp(floor<milliseconds>(platform::wall_time()));
}

TimeStamp get_hires_time() {
    return to_stamp(platform::monotonic_time());
}

int32_t elapsed_millis() {
    const nanoseconds now = platform::monotonic_time();
    // Starts from the reading already taken, so the first call gives exactly 0.
    static const nanoseconds first = now;
    return wrapped_milliseconds(now - first);
}

std::string al_getdate_digits() {
    return format_time("%m%d%y%H%M%S", tz_localtime(al_time()));
}

int32_t al_elapsed_us(TimeStamp earlier, TimeStamp later) {
    // From 10.9 s to 12.1 s this is 2,000,000 - 800,000 = 1,200,000.
    return static_cast<int32_t>((later.seconds - earlier.seconds) * kMicrosecondsPerSecond +
                                (later.nanoseconds - earlier.nanoseconds) / 1000);
}

int64_t al_seconds_to_us(double seconds) {
    // Written as a negation so that NaN is refused as well.
    if (!(seconds >= 0)) return -1;
    const double microseconds = seconds * kMicrosecondsPerSecond;
    // Converting a double beyond the range of int64_t is undefined, so large values and infinity
    // stop at INT64_MAX.
    return microseconds < static_cast<double>(INT64_MAX) ? static_cast<int64_t>(microseconds) : INT64_MAX;
}

void al_sleep_ms(int64_t time) {
    platform::sleep_for(milliseconds(time));
}

void al_sleep_us(int64_t time) {
    platform::sleep_for(microseconds(time));
}

ProcessTimes al_times() {
    const auto [user, system] = platform::processor_time();
    return {wrapped_milliseconds(user), wrapped_milliseconds(system),
            static_cast<uint32_t>(wrapped_milliseconds(platform::monotonic_time()))};
}

}  // namespace tarv
