/*
 * Ends a tool in an orderly way after a stop signal. The platform layer notes the signal, and the
 * tool polls for it with `qdm_stop_check`, so the work stops only where the tool asks. Until then
 * the tool records its table, row counter and cleanup in one shared context, which `qdm_stop_now`
 * reads for its report.
 */
#include "table_tools/tool_stop.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "db/client/client.h"
#include "env/log/log.h"
#include "platform/stop_signals.h"
#include "table_tools/tool_output.h"

namespace tarv {
namespace {

struct StopContext {
    std::string table;
    Compnr compnr = 0;
    // Points at the caller's own counter, read only at the stop, so it must outlive its
    // registration; null reports 0 rows.
    const int32_t* rows = nullptr;
    void (*cleanup)() = nullptr;
};

StopContext& context() {
    static StopContext stop;
    return stop;
}

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "Signal";
    }
}

}  // namespace

void qdm_signal_install() {
    (void)platform::catch_stop_signals();
}

void qdm_signal_reset() {
    platform::exit_on_stop_signals(kToolStopped);
}

void qdm_signal_set_table(std::string_view table, Compnr compnr) {
    context().table = std::string(table);
    context().compnr = compnr;
}

void qdm_signal_set_counter(const int32_t* rows) {
    context().rows = rows;
}

void qdm_signal_set_cleanup(void (*cleanup)()) {
    context().cleanup = cleanup;
}

bool qdm_stop_requested() {
    return platform::stop_requested();
}

void qdm_stop_check() {
    if (qdm_stop_requested()) qdm_stop_now();
}

void qdm_stop_now() {
    const char* name = signal_name(platform::stop_signal());
    const StopContext& stop = context();
    // An empty table name means that no table is in work: the message is shorter and this function
    // writes no log line. "%03d" pads the company, so ttadv200 with 12 appears as ttadv200012.
    if (!stop.table.empty()) {
        const int32_t rows = stop.rows ? *stop.rows : 0;
        log_mesg(LogArea(name), kLogFile, "Stopped during %s%03d (after %d rows)", stop.table.c_str(), stop.compnr,
                 rows);
        qdm_tool_message("\n%s - process stopped (table %s%03d, after %d rows)\n", name, stop.table.c_str(),
                         stop.compnr, rows);
    } else {
        qdm_tool_message("\n%s - process stopped\n", name);
    }
    // Runs before the log-off, while the session has not yet been ended here.
    if (stop.cleanup) stop.cleanup();
    // Ends every transaction without committing it, and detaches the servers; 508 when never logged on.
    (void)qdm_logoff();
    std::exit(kToolStopped);
}

}  // namespace tarv
