#pragma once

#include <cstdint>
#include <string>

#include "env/time/clock.h"

namespace tarv {

/// The wall-clock time of a named stretch of work, summed over many intervals.
struct timing_sample {
    std::string name;
    TimeStamp start;  // the caller sets it from get_hires_time
    int64_t total_nanoseconds = 0;
    int32_t intervals = 0, events = 0;
    int32_t number = 0;
};

/// Closes the interval that began at `sample.start`.
void get_hires_time2(timing_sample& sample);
void timing_reset(timing_sample& sample);

/// Writes a line to standard error and starts the next sample; the total runs on.
void timing_print(timing_sample& sample);

/// The sample must last as long as timing_print_all is called.
void timing_register(timing_sample& sample);
/// Prints and resets the registered samples, newest first.
void timing_print_all();

}  // namespace tarv
