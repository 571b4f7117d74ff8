#pragma once

#include <cstdint>
#include <source_location>

#include "vm/process/stopping.h"

namespace tarv {

/// A milestone of the start-up or the end: a memory report, with -dbgcolor and a trace level.
void mark(const char* text, std::source_location where = std::source_location::current());

/// Has the shut-down write memory reports that hold this.
void report_memory_at_stop(uint32_t contents);

/// Closes the runtime down in order, and ends the process.
[[noreturn]] void stop(StopCause cause);

/// The same after a driver has gone, whose transactions cannot be closed any more.
void db_server_terminated();

/// What is still done when the process ends by a crash or a lost connection. It acts once, and returns.
void exit_vekta();

}  // namespace tarv
