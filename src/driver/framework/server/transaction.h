#pragma once

#include <cstdint>

#include "db/common/commands.h"
#include "db/common/result.h"
#include "db/protocol/table_messages.h"

namespace tarv::driver {

struct dbs_dd;
struct dbs_session;

/// Hands a TransactionCommand with its flags to the layer. The session's flags are the caller's to keep.
DbStatus dbs_exec_session(dbs_session& session, uint32_t word);

/// Starts a transaction unless one runs.
DbStatus dbs_begin_transaction(dbs_session& session);

/// The same for the SQL agent: 0, or -1 with `dbs_errno` set.
int dbs_session_begin(dbs_session& session);

/// Commits or aborts, when there is a transaction or a table lock, and then clears the session's transaction flags.
/// After a failure they stay, so that an abort still reaches the database. The cursors stay attached.
DbStatus dbs_session_end(dbs_session& session, uint32_t word);

/// Notes that the transaction has locked rows of `dd`, when locks are profiled and it is the first lock.
void dbs_note_lock(dbs_session& session, const dbs_dd& dd);

int dbs_exec_db_cntr(const ExeDbCntrRequest& request, ExeDbCntrAnswer& answer);

}  // namespace tarv::driver
