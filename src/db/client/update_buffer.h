// Changes to rows are buffered, and travel in one request to each server before anything reads the database again, and
// at commit. Their sequence numbers let a driver replay the changes of all tables in the order in which they were made.
//
// A flush always empties the buffers. When it fails for the only change that it held, nothing else is lost and the
// transaction goes on. Any other failed flush has dropped changes that their callers were told had succeeded: the
// transaction can then only be aborted.
#pragma once

#include <cstdint>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"
#include "db/common/row_action.h"

namespace tarv {

enum class Flush { kLater, kNow };

/// Whether QDM_ALWAYS_FLUSH asks for every action to be sent at once.
bool c_always_flush();

/// Buffers an action on the record at the start of `row`. With Flush::kNow or a flag of kFlushMask it is sent at once
/// and alone, so that an error is its own.
DbStatus c_buffer_update(dbc_cursor& cursor, ActionCode code, uint32_t flags, ConstRow row, Flush when);
/// The same for kActionUpdate and kActionComplexUpdate, which always travel together with the old row.
DbStatus c_buffer_update(dbc_cursor& cursor, ActionCode code, uint32_t flags, ConstRow old_row, ConstRow new_row,
                         Flush when);

/// Changes the reference counters of the row with the primary key that `row` holds, as the counter flags say. Changes
/// to one row are added up until the flush, or until the row has an action of its own.
DbStatus c_refcnt_row(dbc_cursor& cursor, ConstRow row, uint32_t flags);

/// Sends all that the transaction has buffered; to its audit servers last. A flush always empties the buffers.
DbStatus c_flush_updates(dbc_transaction& transaction);

/// The work that a driver is about to do for a transaction.
enum class DriverWork {
    kRead,          // a read by primary key, or a query engine's statement
    kTableCommand,  // a TableCommand
    kRowCommand,    // a 4GL program's row command, before any work of its own
};

/// The client's one rule of when buffered changes travel ahead of other work: what reads must find them, and what
/// changes must not overtake them. So they go before a read or a statement, before a table command that clears or
/// counts rows, and before a row command that sends its change at once, whose failure then is its own. A row command
/// that reads leaves them to its read, and one whose change is buffered itself leaves them where they are.
DbStatus c_flush_before(dbc_transaction& transaction, DriverWork work, int command = 0, uint32_t flags = 0);

/// The flush of a commit: it also fails, with E_QDM_TRANSACTION_ABORTED, when an earlier one has dropped changes.
DbStatus c_flush_before_commit(dbc_transaction& transaction);

/// For an abort, after which the transaction is whole again.
void c_discard_update_buffers(dbc_transaction& transaction);

inline bool c_transaction_has_pending(const dbc_transaction& transaction) {
    return !transaction.filled_buffers.empty();
}

}  // namespace tarv
