// What the statements share in a process: the per-session table of prepared statements, the statement cache with
// its settings, and the soft-close settings. All of it belongs to the one thread of the SQL engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sql/base/recycler.h"
#include "sql/statement/prepared_statement.h"

namespace tarv {

class SQLStatement;

/// The capacity of the statement cache while tarv_sql_stmt_cache_size is negative.
inline constexpr int32_t kSQLDefaultStatementCacheCapacity = 330;

/// The prepared statements of closed and soft-closed statements, under their texts.
using SQLStatementCache = Recycler<SQLPreparedStatement>;

struct SQLStatementCacheState {
    /// Whether tarv_sql_stmt_cache_size was read; with 0 the cache is never made.
    bool capacity_read = false;
    std::unique_ptr<SQLStatementCache> cache;

    /// Whether tarv_sql_soft_close_delay was read, at the first Prepare.
    bool soft_close_read = false;
    bool soft_close_enabled = false;
    int32_t soft_close_delay = 0;
    /// The earliest time of a Break whose soft close waits; kNoneWaiting while none does.
    static constexpr int64_t kNoneWaiting = -1;
    int64_t earliest_pending = kNoneWaiting;
};
SQLStatementCacheState& sql_statement_cache_state();

/// The per-session table: the statements prepared under each database session. Registering may run out of
/// memory, which leaves the table as it was.
void sql_register_statement(int32_t session_id, SQLStatement& statement);
/// Nothing happens for a statement that is not registered under the session.
void sql_unregister_statement(int32_t session_id, const SQLStatement& statement);
/// Every registered statement; `visit` must not register or unregister any.
void sql_for_each_statement(const std::function<void(SQLStatement&)>& visit);

}  // namespace tarv
