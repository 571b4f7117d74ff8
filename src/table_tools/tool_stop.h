// SIGINT and SIGTERM in a table tool. The signal only sets a flag: a database call from the handler could deadlock on
// the very request that it interrupted. The tool asks `qdm_stop_check` between rows and between tables; a stop then
// reports where it came, ends the open transactions without committing them, detaches the servers and exits 2.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/common/names.h"

namespace tarv {

/// From now on the two signals ask the tool to stop.
void qdm_signal_install();
/// Gives both signals back their default handling.
void qdm_signal_reset();

/// Where the tool is, for the stop report: the table and company, or none (an empty name).
void qdm_signal_set_table(std::string_view table, Compnr compnr);
/// The tool's row counter, or none.
void qdm_signal_set_counter(const int32_t* rows);

/// What the tool must undo or keep when it stops, such as a dump it was writing; none by default.
void qdm_signal_set_cleanup(void (*cleanup)());

/// Whether a signal asked the tool to stop.
bool qdm_stop_requested();

/// When a signal came: the report, the end of the open transactions, and exit status 2. Else nothing.
void qdm_stop_check();

/// The stop itself, for a tool that has seen the flag: never returns.
[[noreturn]] void qdm_stop_now();

}  // namespace tarv
