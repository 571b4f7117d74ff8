#pragma once

#include <cstdint>

// One watcher thread interrupts a runtime call that outlives its time. Each call is armed with a sequence number, so
// that an interrupt meant for one call never reaches the next; a call that is armed waits for an interrupt still in
// flight.

namespace tarv::driver {

/// Arms the watch for the call about to be made; returns its sequence number.
uint64_t inf_start_timeout(int32_t seconds);

/// Disarms the watch of that call; returns once no interrupt for it can come any more.
void inf_stop_timeout(uint64_t sequence);

/// Ends the watcher thread; at detach.
void inf_end_timeout_watch();

}  // namespace tarv::driver
