#include "driver/framework/query/trace.h"

#include "db/query/diagnostics.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/query/query.h"

namespace tarv::driver {
namespace {

/// A line of the trace, its indentation included, is cut to what the log's line buffer has always held.
constexpr size_t kMaxTraceLine = 10239;

bool driver_log_takes_trace() {
    return dbs_logging(kDbsLogQps | kDbsLogDub);
}

void write_to_driver_log(std::string_view text) {
    text = text.substr(0, kMaxTraceLine);
    dbs_log_flagged(kDbsLogQps, "%.*s", static_cast<int>(text.size()), text.data());
}

}  // namespace

void qs_trace_init() {
    qp_set_trace_writer(write_to_driver_log, driver_log_takes_trace);
    qp_set_errno_source(qs_pending_error);
    TT_SQL_TRACE.clear();
    if (dbs_settings().tt_sql_trace > 0) qs_trace_on();
}

int qs_trace_on() {
    TT_SQL_TRACE.set_from_resource(dbs_settings().tt_sql_trace);
    qp_log(0, "Server Tracing on: TT_SQL_TRACE = %#o\n", TT_SQL_TRACE.value());
    return 0;
}

}  // namespace tarv::driver
