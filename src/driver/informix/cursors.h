#pragma once

#include <memory>
#include <source_location>

#include "driver/framework/sql/sql_cursor.h"
#include "driver/informix/records.h"

// The SQL cursors of the framework on named statements and cursors of the runtime: a SELECT is declared and opened,
// any other statement executed. A broken cursor keeps its statement prepared in the session's break list, up to
// `inf_retained_cursors`; a closed one is prepared again at its next execution.

namespace tarv::driver {

std::unique_ptr<dbs_sql_cursor> inf_open_cursor(dbs_sql_request& request);
int inf_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count);
/// At the end of the set: -1 with `dbs_errno` 110.
int informix_fetch(dbs_sql_cursor& cursor);
int inf_break_cursor(dbs_sql_cursor& cursor);
int inf_close_cursor(dbs_sql_cursor& cursor);

/// Breaks the cursors that read the table and frees their statements: before the table is dropped. A cursor that is
/// executed again prepares its statement anew.
int inf_close_cursors_on(dbs_session& session, const dbs_dd& dd);

/// The statements that the session holds in the database, which `inf_max_cursors` bounds.
size_t inf_statements_held(const inf_session& session);

/// The cursors that share an evicted statement forget it, and prepare anew at their next execution.
void inf_detach_cached_users(inf_session& session, const CachedStatement& statement);

/// Breaks and frees every cursor of the session; at its close. Every cursor is tried.
int inf_free_session_cursors(dbs_session& session, std::source_location caller = std::source_location::current());

/// The trace "\n(file, line) " of the place in the layer that calls one of these operations, before the call.
void inf_trace_caller(std::source_location caller);

}  // namespace tarv::driver
