// The lock log: which rows and tables a transaction locked, and how long it waited. Except for `lock_log_active`,
// these are called only for a transaction that has `lock_logging` set.
#pragma once

#include <cstdint>

#include "db/client/records.h"
#include "env/clock.h"

namespace tarv {

/// Whether a transaction that starts now is to be logged.
bool lock_log_active();

enum class TransactionEnd { kCommitted, kAborted, kEnded, kClosed };
void lock_log_transaction_end(dbc_transaction& transaction, TransactionEnd how, int32_t error);

// After a request that was sent at `started`, with its result in `qdm_errno`.
void lock_log_table_command(dbc_session_table& table, uint32_t command, TimeStamp started);
void lock_log_update_waits(dbc_session& session, TimeStamp started);

}  // namespace tarv
