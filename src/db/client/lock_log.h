// The lock log: which rows and tables a transaction locked, and how long it waited. Except for `lock_log_active`,
// these are called only for a transaction that has `lock_logging` set.
#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "env/time/clock.h"

namespace tarv {

/// Whether a transaction that starts now is to be logged.
bool lock_log_active();

/// The entry's row was read with a delayed lock. The record comes from the transaction's delayed-lock pool; when
/// that has no room, the reading goes unrecorded.
void dlock_add_entry(dbc_session_table& table, dlock_entry& entry);
/// The database was asked to lock a row that has a delayed lock. Only the first time counts.
void lock_log_physical(dbc_cursor& cursor, ConstRow row, TimeStamp asked);
void lock_log_insert(dbc_cursor& cursor, ConstRow row);

// After a request that was sent at `started`, and answered with `error` (0 for none).
void lock_log_wait(dbc_session_table& table, TimeStamp started, int32_t error);
void lock_log_locked_read(dbc_cursor& cursor, ConstRow row, TimeStamp started, int32_t error);
void lock_log_update_waits(dbc_session& session, TimeStamp started, int32_t error);

/// Writes the sessions that held or awaited a lock for too long, and forgets all.
enum class TransactionEnd { kCommitted, kAborted, kEnded, kClosed };
void lock_log_transaction_end(dbc_transaction& transaction, TransactionEnd how, int32_t error);

}  // namespace tarv
