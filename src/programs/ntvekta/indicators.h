// The memory and processor indicators that a client can ask the runtime to record, one row of dbreg110 at a time.
#pragma once

#include <string_view>

namespace tarv {

/// Records one row for a text "<log_memory_cpu_indicators ... run_id=N ... event_nm="NAME" ...": the count of these
/// events, the run and the name, the allocator's memory, the growth of the address space since the first row, the
/// private bytes, and the processor times. Each failure is told to the client, and no row is written then.
void log_memory_cpu_indicators(std::string_view text);

}  // namespace tarv
