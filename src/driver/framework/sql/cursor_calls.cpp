#include "driver/framework/sql/cursor_calls.h"

#include "driver/common/errors.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/server/query_monitor.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

DbStatus prepare_session(const dbs_sql_request& request) {
    if (request.kind != StatementKind::kSelect && request.session->has(kSessionReadOnly)) {
        return DbFailure{E_QDM_READ_ONLY};
    }
    return dbs_begin_transaction(*request.session);
}

}  // namespace

SqlCursorPtr dbs_sql_open_cursor(dbs_sql_request& request) {
    if (dbs_return(prepare_session(request)) < 0) return nullptr;
    const MonitoredOpen monitored;
    SqlCursorPtr cursor = dbs_layer().open_cursor(request);
    monitored.finish(cursor.get());
    return cursor;
}

int dbs_sql_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) {
    if (DbStatus status = prepare_session(cursor.request); !status) return dbs_return(status);
    if (cursor.kind() != StatementKind::kSelect) cursor.session().flags |= kSessionChangedData;
    const MonitoredPhase monitored(cursor, QueryPhase::kExecute);
    return dbs_layer().exec_cursor(cursor, mode, row_count);
}

int dbs_sql_exec_cursor(dbs_sql_cursor& cursor) {
    int32_t row_count = 0;
    return dbs_sql_exec_cursor(cursor, 0, row_count);
}

int dbs_sql_fetch_monitored(dbs_sql_cursor& cursor) {
    const MonitoredPhase monitored(cursor, QueryPhase::kFetch);
    return dbs_layer().fetch_cursor(cursor);
}

int32_t dbs_sql_skip_rows(dbs_sql_cursor& cursor, int32_t count) {
    cursor.skipping = true;
    int32_t skipped = 0;
    while (dbs_sql_fetch_cursor(cursor) >= 0) {
        if (++skipped >= count) break;
    }
    cursor.skipping = false;
    return skipped;
}

int dbs_sql_break_cursor(dbs_sql_cursor& cursor) {
    const MonitoredPhase monitored(cursor, QueryPhase::kBreak);
    return dbs_layer().break_cursor(cursor);
}

int dbs_sql_close_cursor(SqlCursorPtr& cursor) {
    SqlCursorPtr closing = std::move(cursor);
    if (!closing) return 0;
    int result = 0;
    {
        const MonitoredPhase monitored(*closing, QueryPhase::kClose);
        result = dbs_layer().close_cursor(*closing);
    }
    // What the cursor holds of the layer, its own and its later steps', goes as it would with the cursor.
    if (qdb_kept_statement* const kept = closing->kept) {
        closing->renew();
        kept->closed.reset(closing.release());
    }
    return result;
}

void dbs_sql_cursor::renew() {
    // As the cursor's destructor would: the layer's part first.
    layer_data.reset();
    later_steps.clear();
    sql.clear();
    plan = 0;
    tables.clear();
    for (qdb_buffers* buffers : {&value_buffers, &bind_buffers, &output_buffers}) {
        buffers->entries.clear();
        buffers->rows = 1;
        buffers->data.clear();
        buffers->indicators.clear();
        buffers->lengths.clear();
    }
    bound_variables.clear();
    query_binds.entries.clear();
    query_binds.rows = 0;
    current_step = 1;
    executed = false;
    skipping = false;
    deadline = 0;
    monitor_id = 0;
    kept = nullptr;
}

void qdb_kept_statement::CursorDeleter::operator()(dbs_sql_cursor* cursor) const {
    delete cursor;
}

}  // namespace tarv::driver
