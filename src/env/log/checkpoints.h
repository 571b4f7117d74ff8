#pragma once

// A log of how long marked stretches of work took. It is written when CHKPNT begins with 1.

#include <cstdint>

#include "env/time/clock.h"

namespace tarv {

struct chkpnt_record {
    TimeStamp time;
    ProcessTimes used;
    int level = 0;
};

namespace chkpnt_detail {
/// -1 until the settings have been read, then 1 while the log is written and 0 while it is not. Each request of a
/// client and of a driver asks, so the answer is kept where a call is not needed to read it.
extern int8_t state;
bool read_settings();
}  // namespace chkpnt_detail

/// Opens the log if it is asked for, and tells whether it is being written. The other two call it.
inline bool chkpnt_init() {
    return chkpnt_detail::state < 0 ? chkpnt_detail::read_settings() : chkpnt_detail::state == 1;
}
/// Marks a start; stretches nest.
chkpnt_record chkpnt_get_times();
/// Writes the line of the stretch that began at `start`; without a format the line has no message.
[[gnu::format(printf, 3, 4)]] void chkpnt_write(const chkpnt_record& start, const char* tag, const char* format, ...);

}  // namespace tarv
