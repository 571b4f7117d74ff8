#pragma once

// A log of how long marked stretches of work took. It is written when CHKPNT begins with 1.

#include "env/time/clock.h"

namespace tarv {

struct chkpnt_record {
    TimeStamp time;
    ProcessTimes used;
    int level = 0;
};

/// Opens the log if it is asked for, and tells whether it is being written. The other two call it.
bool chkpnt_init();
/// Marks a start; stretches nest.
chkpnt_record chkpnt_get_times();
/// Writes the line of the stretch that began at `start`; without a format the line has no message.
[[gnu::format(printf, 3, 4)]] void chkpnt_write(const chkpnt_record& start, const char* tag, const char* format, ...);

}  // namespace tarv
