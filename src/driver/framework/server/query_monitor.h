#pragma once

#include <cstdint>

#include "db/query/phase_monitor.h"

// Times the SQL cursors for the binary trace. It follows those that are opened while the area "sql" is selected.

namespace tarv::driver {

struct dbs_sql_cursor;

/// Names the query on whose behalf the next cursors are opened; 0 for none.
void dbs_qmon_set_query(int32_t query_id);
inline void dbs_qmon_clear_query() {
    dbs_qmon_set_query(0);
}

/// Times the opening of a cursor, from its construction until `finish`.
class MonitoredOpen {
public:
    MonitoredOpen();

    /// Null when the opening failed.
    void finish(dbs_sql_cursor* cursor) const;

private:
    int32_t id_ = 0;
};

/// Times a later phase, for as long as it lives. The cursor must outlive it.
class MonitoredPhase {
public:
    MonitoredPhase(const dbs_sql_cursor& cursor, QueryPhase phase);
    ~MonitoredPhase();
    MonitoredPhase(const MonitoredPhase&) = delete;
    MonitoredPhase& operator=(const MonitoredPhase&) = delete;

private:
    int32_t id_;
    QueryPhase phase_;
};

}  // namespace tarv::driver
