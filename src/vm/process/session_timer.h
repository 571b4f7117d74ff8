#pragma once

#include <cstdint>

namespace tarv {

/// Ends the runtime in order once it has had no process to run for this long, while processes waited for input.
/// Owned by the root process. Nothing for 0 or less.
void start_session_timer(int32_t seconds);

}  // namespace tarv
