// Delayed locks: the images of the rows that a transaction has read for changing them. A change travels with the image,
// so that the driver can refuse it when somebody else was first. A row finds its image by the id in its trailer.
#pragma once

#include <cstdint>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// The cursor for the company of the handle's row, or for its default company.
DbResult<dbc_cursor*> dlock_company(dbc_table_handle& handle);

/// Stores the image of a cursor's new current row (`dlock_put`). It takes the place of the one before, unless others
/// know that one's id. A failure has its reason in `qdm_errno` and leaves the row's trailer as it was.
DbStatus dlock_put_or_replace(dbc_cursor& cursor, Row row, LockMode mode);

/// Marks a stored entry locked, as `dlock_put` with the locked mode does for a row whose key the store holds: the lock
/// log and the trace of delayed locks see it as put again.
void dlock_put_locked(dbc_session_table& table, dlock_entry& entry);

/// Fails with E_QDM_NOT_LOCKED.
DbResult<dlock_entry*> dlock_get(dbc_session_table& table, int32_t id);
/// The entry of the id in the row's trailer. A failure is logged.
DbResult<dlock_entry*> dlock_of_row(dbc_cursor& cursor, ConstRow row);
/// The id of the entry with the row's primary key, or 0.
int32_t dlock_find_by_key(dbc_cursor& cursor, ConstRow row);

/// After the transaction's own update of the row. False with error 215 when the key index has lost the entry.
bool dlock_replace_row(dbc_session_table& table, dlock_entry& entry, ConstRow row);

void c_stamp_blob_locators(const qpd_table& table, Row row, int32_t id);

/// Forgets the transaction's delayed locks; the remembered ones outlive a commit. `error` is for the lock log. A
/// session whose cursor on a table is broken keeps the locks of that table and of the ones after it, and the end
/// fails with error 509.
DbStatus dlock_transaction_end(dbc_transaction& transaction, bool committed, int32_t error);

}  // namespace tarv
