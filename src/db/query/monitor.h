// The query monitor of the client, for both of its engines.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/query/phase_monitor.h"
#include "env/trace/trace_log.h"

namespace tarv {

/// Whether the binary trace asks for queries. While it does not, callers skip the next four functions.
inline bool qmon_enabled() {
    return blat_mask(kTraceSql) != 0;
}

/// Notes a query's text and transaction, and where the 4GL process is.
void qmon_query_text(uint32_t query_id, int32_t transaction, std::string_view text);

void qmon_phase_start(uint32_t query_id, QueryPhase phase);
void qmon_phase_end(uint32_t query_id, QueryPhase phase);

/// Records a value for the query whose phase is running, if any. It appears after the query's text record.
void qmon_add_value(int32_t value);

/// Whether the binary trace asks for the next two records.
bool qmon_retry_enabled();

void qmon_retry_point(int32_t process, int32_t transaction, int32_t retry_point);
void qmon_retry_jump(int32_t process, int32_t retry_point);

}  // namespace tarv
