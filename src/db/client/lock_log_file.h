// The lines of the lock log. Its file is opened at the first of them, and stays open.
#pragma once

#include "db/client/lock_log.h"

namespace tarv {

/// All that was noted of the session's tables, newest first, and then how the transaction ended.
void lock_log_write_session(const dbc_session& session, const LockEvent& end, TransactionEnd how, int32_t error);

}  // namespace tarv
