// The display server's time-out: when nothing came from the client for a while, the runtime asks it for a
// synchronisation, and when that is not answered in time it closes the link and ends.
#pragma once

#include <cstdint>

#include "vm/process/session_timer.h"

namespace tarv {

/// Arms the check for the initial process; nothing for 0 or less. `end` runs when the client stays silent.
void ds_set_ds_timeout_timer(int32_t seconds, TimeoutEnd end);

/// The seconds that a check waits for its answer: `ds_max_wait`, or 30 when that is not below the time-out, is 0 or
/// less, or is above 3000.
int32_t ds_max_wait_seconds(int32_t timeout_seconds);

}  // namespace tarv
