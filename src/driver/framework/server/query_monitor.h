#pragma once

#include <cstdint>
#include <optional>

#include "db/query/phase_monitor.h"
#include "driver/framework/sql/sql_cursor.h"
#include "env/time/clock.h"

// Times the SQL cursors for the binary trace. It follows those that are opened while the area "sql" is selected.
// The layer's row actions are timed for the query on whose behalf they run: each run of a query that made some has a
// summary of its own, whose executions are the row actions, and a text record that names the query.

namespace tarv::driver {

/// Names the query on whose behalf the next cursors are opened and row actions run; 0 for none. The run of the query
/// named before ends, and its row actions are summed up.
void dbs_qmon_set_query(int32_t query_id);
inline void dbs_qmon_clear_query() {
    dbs_qmon_set_query(0);
}

/// Names the query for as long as it lives, and then the one named before.
class MonitoredQuery {
public:
    explicit MonitoredQuery(int32_t query_id);
    ~MonitoredQuery();
    MonitoredQuery(const MonitoredQuery&) = delete;
    MonitoredQuery& operator=(const MonitoredQuery&) = delete;

private:
    int32_t outer_;
};

/// Times the layer's row action that runs during its life, for the query named, if any.
class MonitoredRowAction {
public:
    explicit MonitoredRowAction(int32_t session_id);
    ~MonitoredRowAction();
    MonitoredRowAction(const MonitoredRowAction&) = delete;
    MonitoredRowAction& operator=(const MonitoredRowAction&) = delete;

private:
    int32_t session_id_;
    std::optional<TimeStamp> start_;
};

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
    // Each fetch of a row makes one, so a cursor that is not watched is told without a call.
    MonitoredPhase(const dbs_sql_cursor& cursor, QueryPhase phase) : id_(cursor.monitor_id), phase_(phase) {
        if (id_ != 0) start();
    }
    ~MonitoredPhase() {
        if (id_ != 0) end();
    }
    MonitoredPhase(const MonitoredPhase&) = delete;
    MonitoredPhase& operator=(const MonitoredPhase&) = delete;

private:
    void start();
    void end();

    int32_t id_;
    QueryPhase phase_;
};

}  // namespace tarv::driver
