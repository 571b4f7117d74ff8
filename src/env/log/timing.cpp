#include "env/log/timing.h"

#include <cstdio>
#include <forward_list>

namespace tarv {
namespace {

constexpr int64_t kSecond = 1'000'000'000;

std::forward_list<timing_sample*> registered;

}  // namespace

void get_hires_time2(timing_sample& sample) {
    const TimeStamp now = get_hires_time();
    sample.total_nanoseconds +=
        (now.seconds - sample.start.seconds) * kSecond + now.nanoseconds - sample.start.nanoseconds;
    ++sample.intervals;
}

void timing_reset(timing_sample& sample) {
    sample.total_nanoseconds = 0;
}

void timing_print(timing_sample& sample) {
    std::fprintf(stderr, "%25s: sample %3d: %d.%09d s (%3d intervals, %3d events)\n", sample.name.c_str(),
                 sample.number++, static_cast<int>(sample.total_nanoseconds / kSecond),
                 static_cast<int>(sample.total_nanoseconds % kSecond), sample.intervals, sample.events);
    sample.intervals = sample.events = 0;
}

void timing_register(timing_sample& sample) {
    registered.push_front(&sample);
}

void timing_print_all() {
    std::fputs("-----------------------------------------------------------------\n", stderr);
    for (timing_sample* sample : registered) {
        timing_print(*sample);
        timing_reset(*sample);
    }
}

}  // namespace tarv
