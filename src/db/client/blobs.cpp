/*
 * Runs one BLOB action through a short-lived table handle, opened from the table and company in
 * the locator. An action that changes the BLOB must first find the lock entry of its row. Buffered
 * changes are then flushed, a lock that is still delayed is made real at the driver, and only
 * after that is the BLOB request sent.
 */
#include "db/client/client.h"
#include "db/client/failures.h"

#include <charconv>

#include "db/client/cursors.h"
#include "db/client/delayed_locks.h"
#include "db/client/handles.h"
#include "db/client/row_actions.h"
#include "db/client/table_requests.h"
#include "db/client/transaction_commands.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// 0 when the locator has none.
int32_t dlock_id_of(BlobLocator locator) {
    // The digits are hexadecimal: "1a" gives 26. They are parsed as unsigned because an id with
    // the top bit set, such as "ffffffff", would overflow a signed parse and come out as 0.
    const std::string_view digits = locator.dlock_id();
    uint32_t id = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
    return static_cast<int32_t>(id);
}

/// A row read with a delayed lock is locked at the database first: its image goes as a delete that only locks.
int lock_row(dbc_cursor& cursor, dlock_entry& entry) {
    cursor.state->position.dlock_id = entry.id;
    if (cursor.state->pending) return qdm_fail(E_QDM_BAD_CURSOR);
    if (!cursor.state->update->filled) {
        if (const DbStatus checked = c_check_cursor_compnr(cursor); !checked) return qdm_report(checked);
    }
    if (const DbStatus locked = c_row_action_now(cursor, cursor.session_table->locks->row_of(entry)); !locked) {
        return qdm_report(locked);
    }
    cursor.session().idle_count = 0;
    // Marked as locked only after the driver has agreed; after a failure the entry stays delayed,
    // and the next change tries the lock again.
    dlock_put_locked(*cursor.session_table, entry);
    return 0;
}

int perform(dbc_table_handle& handle, BlobAction action, BlobTransfer& transfer) {
    const DbResult<dbc_cursor*> found = c_command_cursor(handle, kNoCompnr, blob_action_name(action));
    if (!found) return qdm_report(found.status());
    dbc_cursor* const cursor = *found;
    dlock_entry* entry = nullptr;
    // Other actions leave `entry` null and so skip the locking step below.
    if (action == kBlobAppend || action == kBlobClear) {
        const DbResult<dlock_entry*> locked = dlock_get(*cursor->session_table, dlock_id_of(transfer.locator));
        if (!locked) return qdm_report(locked.status());
        entry = *locked;
    }
    if (c_ex_fet_check_transaction(handle.transaction->trans_id) != 0) return -1;
    if (entry && !entry->locked() && lock_row(*cursor, *entry) != 0) return -1;
    return qdm_answer(c_exe_blob(cursor->session(), action, transfer));
}

}  // namespace

int c_open_cursor(int32_t trans_id, BlobAction action, BlobTransfer& transfer) {
    // The name in the locator may end in a NUL or in blanks, which are cut off before the table is
    // looked up.
    const std::string_view table = without_trailing_blanks(up_to_nul(transfer.locator.table()));
    dbc_table_handle* const handle = qdm_open(table, transfer.locator.compnr(), Row(), trans_id);
    if (!handle) return -1;
    const int result = perform(*handle, action, transfer);
    // Declared after `perform`, so it holds the error of the action itself and puts it back once
    // the handle is closed.
    const KeepQdmErrno keep;
    c_close_cursor_list(*handle);
    return result;
}

}  // namespace tarv
