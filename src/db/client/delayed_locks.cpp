/*
 * Keeps the delayed locks of a transaction: images of rows, stored per session table and found by
 * id or by key. A put stores the image, gives it an id and stamps that id into the caller's row,
 * through which later calls find the entry again. The stores take their memory from one pool per
 * transaction, made at the first put and freed when the transaction ends. The end also resets the
 * cursors' positions, since the ids kept there no longer lead to an entry. After a commit,
 * remembered rows are put again under their ids, in a new pool; after an abort they are forgotten.
 */
#include "db/client/delayed_locks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/handles.h"
#include "db/client/lock_log.h"
#include "db/client/request_trace.h"
#include "db/client/row_printing.h"
#include "db/common/blob_locator.h"
#include "memory/allocator.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr int64_t kDlockPoolBlock = 4096;

// The early return spares the printing of the row when this tracing is off. The row is read
// through the table's store, which must exist.
void trace_entry(const char* verb, const char* preposition, const dbc_session_table& table, const dlock_entry& entry) {
    if (!qdm_debugging(kQdmDebugDelayedLocks)) return;
    qdm_trace(kQdmDebugDelayedLocks, "%s dlock id %d (start %d) %s %s%03d table %p\n", verb, static_cast<int>(entry.id),
              static_cast<int>(table.locks->start), preposition, table.entry.table->name.c_str(), table.entry.compnr,
              address(table));
    c_print_row(*table.entry.table, table.locks->row_of(entry), "");
}

void trace_copy(const dbc_session_table& table, const dlock_entry& entry) {
    if (!qdm_debugging(kQdmDebugDelayedLocks)) return;
    qdm_trace(kQdmDebugDelayedLocks, "Dlock after copy on table %s%03d\n", table.entry.table->name.c_str(),
              table.entry.compnr);
    c_print_row(*table.entry.table, table.locks->row_of(entry), "");
}

void note_put(dbc_session_table& table, dlock_entry& entry) {
    if (table.session->transaction->lock_logging) dlock_add_entry(table, entry);
    trace_entry("Put", "for", table, entry);
}

// Puts the id in both places from which it can be read back: the row itself and the locators of
// its BLOB columns.
void stamp(const qpd_table& table, Row row, int32_t id) {
    c_set_row_dlock_id(table, row, id);
    c_stamp_blob_locators(table, row, id);
}

/// All that a transaction's delayed locks take from its pool goes at once when the transaction ends.
int32_t transaction_pool(dbc_session_table& table) {
    dbc_transaction& transaction = *table.session->transaction;
    if (!transaction.dlock_pool) {
        // The pool bears the name of the table that needed it first, but serves all tables of the
        // transaction.
        transaction.dlock_pool = mal_reserve_id(0, kDlockPoolBlock, nullptr, "dlock:%s:%s", transaction.name.c_str(),
                                                table.entry.table->name.c_str());
    }
    return transaction.dlock_pool;
}

/// The header of the table, made ready for the puts of this transaction.
dlock_header* dlock_header_get(dbc_session_table& table) {
    if (!table.locks) {
        // The header is allocated once for the session table and reset for later use.
        table.locks = dlock_header_allocate(*table.entry.table);
        if (!table.locks) return nullptr;
    }
    // Without a pool of its own (no id was free) the store takes the general pool.
    if (!dlock_header_reset(*table.locks, transaction_pool(table), *table.entry.table)) return nullptr;
    return table.locks;
}

bool is_ready(const dlock_header* header) {
    // A header closed at the end of a transaction is not ready, so the next put goes through
    // dlock_header_get() and gets the current pool.
    return header && !header->closed && header->index;
}

/// The id, or -1 with the reason in `qdm_errno`. A failed put leaves the count as it was.
int32_t put(dbc_session_table& table, Row row, LockMode mode, bool reusable) {
    dlock_header* header = table.locks;
    if (!is_ready(header) && !(header = dlock_header_get(table))) return -1;
    // The slot is the one at position `count` and is not taken until the count goes up, so leaving
    // early gives it back.
    dlock_entry* const slot = dlock_block_get(*header, header->index->pool, header->count, row);
    if (!slot) return -1;
    // Ids run on from `start`: with a start of 100 and a count of 0 the first id is 101.
    // dlock_get() relies on this when it checks an id against the count.
    slot->id = header->start + header->count + 1;
    const uint8_t locked = mode == LockMode::kLocked ? kDlockLocked : 0;
    dlock_entry* entry = nullptr;
    switch (dlock_index_insert(*header->index, *slot, entry)) {
        case kDlockInserted:
            entry = slot;
            entry->flags |= locked | (reusable ? kDlockReusable : 0);
            ++header->count;
            break;
        // The key already has an entry, which takes the new image and keeps its id. It may now be
        // known to more than one holder, so it is no longer reusable, and a lock it already had is
        // kept even if this put is only a delayed one.
        case kDlockKeyExists:
            // The prepared slot stays free for the next put.
            std::memcpy(entry->image(), slot->image(), static_cast<size_t>(header->row_len));
            entry->hash = slot->hash;
            entry->flags = static_cast<uint8_t>((entry->flags | locked) & ~kDlockReusable);
            break;
        default: qdm_errno = E_QDM_DELAYED_LOCK; return -1;
    }
    note_put(table, *entry);
    const auto id = static_cast<int32_t>(entry->id);
    stamp(*table.entry.table, row, id);
    return id;
}

DbResult<dbc_cursor*> cursor_or_default(dbc_table_handle& handle, Compnr compnr, const char* purpose) {
    // An explicit company wins over the handle's own; with neither there is nothing to open.
    if (compnr == kNoCompnr) compnr = handle.compnr;
    if (compnr == kNoCompnr) {
        return c_failure(E_QDM_BAD_COMPNR, "No Compnr", "Unknown compnr for %s'%s'.", purpose,
                         handle.table->name.c_str());
    }
    dbc_cursor* const cursor = c_company_cursor(handle, compnr);
    if (!cursor) return qdm_failure();
    return cursor;
}

/// A cursor of the table, its copies on the mirror servers and on the audit servers must still be the open cursor
/// of its own transaction.
bool cursor_is_sound(const dbc_cursor& cursor, const dbc_transaction& transaction) {
    const dbc_cursor_state* const state = cursor.state;
    if (!state || state->pending || state->transaction != &transaction) return false;
    const auto belongs = [state](const dbc_cursor& copy) { return copy.state == state; };
    return std::ranges::all_of(state->cursors, belongs) && std::ranges::all_of(state->audit_cursors, belongs);
}

void reset_positions(const std::vector<dbc_cursor*>& cursors) {
    for (const dbc_cursor* cursor : cursors) {
        // Ids given out before the end must not be used by a cursor afterwards, and a pending
        // cursor may be taken up again, so both lists are reset.
        cursor->state->position.dlock_id = 0;
        cursor->state->position.read_with_lock = false;
    }
}

/// Closes the delayed locks of each table of the session, up to the first whose cursor is broken: that one and the
/// ones after it are left as they are, with error 509.
bool dlock_close_session(dbc_session& session) {
    dbc_transaction& transaction = *session.transaction;
    for (const auto& table : session.tables) {
        // The front cursor is enough to stand for the table here; its state leads to all its
        // copies.
        if (!table->active.empty() && !cursor_is_sound(*table->active.front(), transaction)) {
            qdm_errno = E_QDM_BAD_CURSOR;
            std::fprintf(stderr, "Cursor check in session %p fails (cursor %p)\n", address(session),
                         address(*table->active.front()));
            return false;
        }
        reset_positions(table->active);
        reset_positions(table->pending);
        table->locked = false;
        if (transaction.dlock_pool && table->locks) dlock_header_close(*table->locks);
    }
    return true;
}

/// The remembered rows of the committed transaction, put again under their ids. A table whose row cannot be put is
/// skipped.
void dlock_reput_current(dbc_transaction& transaction) {
    for (dbc_session* session : transaction.sessions) {
        for (const auto& table : session->tables) {
            dlock_header* const header = table->locks;
            // A current id of 0 means that no row was remembered.
            if (!header || header->current_id == 0 || !header->saved_row) continue;
            // The header must be reset to a live pool before the row goes in, as the old pool may
            // have been freed.
            if (!dlock_header_get(*table) || !dlock_header_reput(*header)) continue;
            note_put(*table, *header->saved_row);
        }
    }
}

DbStatus end_locks(dbc_transaction& transaction, bool committed) {
    bool sound = true;
    // The call stands before `sound` in the condition, so the remaining sessions are still closed
    // after one has failed.
    for (dbc_session* session : transaction.sessions) sound = dlock_close_session(*session) && sound;
    // A table that was left open still has its entries in the pool, which then waits for the next end.
    if (sound && transaction.dlock_pool) {
        mal_free_id(transaction.dlock_pool);
        transaction.dlock_pool = 0;
    }
    if (committed) {
        // Must follow the freeing of the pool: the rows put again take a new one, which would
        // otherwise be lost with the old.
        dlock_reput_current(transaction);
    } else {
        for (dbc_session* session : transaction.sessions) {
            for (const auto& table : session->tables) {
                if (table->locks) table->locks->current_id = 0;
            }
        }
    }
    return sound ? DbStatus() : DbStatus(DbFailure{E_QDM_BAD_CURSOR});
}

}  // namespace

DbResult<dbc_cursor*> dlock_company(dbc_table_handle& handle) {
    return cursor_or_default(handle, c_handle_compnr(handle), "dlock on ");
}

int32_t dlock_put(dbc_session_table& table, Row row, LockMode mode) {
    return put(table, row, mode, false);
}

void dlock_put_locked(dbc_session_table& table, dlock_entry& entry) {
    // Turns an existing entry into a full lock under the same id. Nothing is stored anew, but the
    // change is logged and traced like a put.
    entry.flags = static_cast<uint8_t>((entry.flags | kDlockLocked) & ~kDlockReusable);
    note_put(table, entry);
}

std::optional<int32_t> dlock_statement_row(dbc_table_handle& handle, Row row, bool remember) {
    const DbResult<dbc_cursor*> found = dlock_company(handle);
    if (!found) {
        qdm_errno = found.error();
        return std::nullopt;
    }
    dbc_cursor* const cursor = *found;
    const int32_t id = dlock_put(*cursor->session_table, row, LockMode::kDelayed);
    if (id < 0) return std::nullopt;
    if (remember) dlock_remember(*cursor->session_table, id);
    return id;
}

void dlock_remember(dbc_session_table& table, int32_t id) {
    if (!table.locks) return;
    table.locks->current_id = static_cast<uint32_t>(id);
    // The remembered id must go on standing for this row, so dlock_put_or_replace() may not give
    // the entry to another one.
    if (dlock_entry* const entry = table.locks->find(id)) entry->flags &= static_cast<uint8_t>(~kDlockReusable);
}

// Lets a cursor that moves from row to row reuse its one entry instead of adding one per row. The
// id is a reference into the cursor's position, so whatever is assigned to it is what the next
// call starts from.
DbStatus dlock_put_or_replace(dbc_cursor& cursor, Row row, LockMode mode) {
    dbc_session_table& table = *cursor.session_table;
    int32_t& id = cursor.state->position.dlock_id;
    // A BLOB's locator holds the id too, and may be used after the cursor has moved on.
    const bool reusable = !cursor.table().has_blob;
    if (id > 0) {
        const DbResult<dlock_entry*> previous = dlock_get(table, id);
        // Looks for an entry that already has the new row's key. If it is a different one,
        // replacing would leave two entries with one key, so put() is used and ends at that entry.
        dlock_entry* const same_row = previous ? dlock_store_find_by_key(*table.locks, row) : nullptr;
        if (!previous) {
            qdm_errno = previous.error();
            id = -1;
        } else if (!((*previous)->flags & kDlockReusable) || (same_row && same_row != *previous)) {
            // Others know the id of the entry, which must keep its row.
            id = put(table, row, mode, reusable);
        } else if (!dlock_replace_row(table, **previous, row)) {
            // With -1 in the position, the next call no longer tries this entry and makes a fresh
            // put.
            id = -1;
        } else {
            // The replaced image counts as locked, as after the transaction's own update; only its update mark goes.
            (*previous)->flags &= static_cast<uint8_t>(~kDlockUpdated);
            if (cursor.state->transaction->lock_logging) dlock_add_entry(table, **previous);
        }
    } else {
        id = put(table, row, mode, reusable);
    }
    if (id == -1) {
        std::fprintf(stderr, "put dlock failed (id %d)\n", id);
        return qdm_failure();
    }
    // put() has stamped the row already, but a replaced entry reaches this point with the row
    // still unstamped.
    stamp(cursor.table(), row, id);
    return {};
}

DbResult<dlock_entry*> dlock_get(dbc_session_table& table, int32_t id) {
    const dlock_header* const header = table.locks;
    if (!header || id <= 0) return DbFailure{E_QDM_NOT_LOCKED};
    dlock_entry* entry = header->find(id);
    // The subtraction is unsigned and wraps for an id below `start`, hence the separate
    // comparison. With a start of 100 and a count of 3, only 101 to 103 were given out; one of
    // these without an entry is reported, as its block ought to exist.
    const uint32_t d = static_cast<uint32_t>(id) - header->start;
    if (!entry && static_cast<uint32_t>(id) > header->start && d <= header->count) {
        std::fprintf(stderr, "Undefined block found (%llu)\n",
                     static_cast<unsigned long long>((d - 1) / kDlockBlockEntries));
    }
    if (!entry) return DbFailure{E_QDM_NOT_LOCKED};
    trace_entry("Get", "from", table, *entry);
    return entry;
}

DbResult<dlock_entry*> dlock_of_row(dbc_cursor& cursor, ConstRow row) {
    const int32_t id = c_row_dlock_id(cursor.table(), row);
    DbResult<dlock_entry*> entry = dlock_get(*cursor.session_table, id);
    if (entry) return entry;
    // A negative id in the row gives E_QDM_DELAYED_LOCK; zero, or an id without an entry, gives
    // E_QDM_NOT_LOCKED.
    return c_failure(id < 0 ? E_QDM_DELAYED_LOCK : E_QDM_NOT_LOCKED, "Delayed lock",
                     "get %s failed (id = %d, cursor = %p)", id < 0 ? "dlock_id" : "dlock", id, address(cursor));
}

int32_t dlock_find_by_key(dbc_cursor& cursor, ConstRow row) {
    const dlock_header* const header = cursor.session_table->locks;
    const dlock_entry* const entry = header ? dlock_store_find_by_key(*header, row) : nullptr;
    // 0 can stand for "no lock" because ids start at 1 or higher.
    return entry ? static_cast<int32_t>(entry->id) : 0;
}

bool dlock_replace_row(dbc_session_table& table, dlock_entry& entry, ConstRow row) {
    // If the store refuses the row, the entry's flags stay as they are.
    if (!dlock_store_replace(*table.locks, entry, row)) return false;
    entry.flags |= kDlockUpdated | kDlockLocked;
    trace_copy(table, entry);
    return true;
}

ConstRow c_get_old_row(dbc_table_handle& handle, ConstRow row) {
    const DbResult<dbc_cursor*> cursor = cursor_or_default(handle, kNoCompnr, "");
    const DbResult<dlock_entry*> entry = cursor ? dlock_of_row(**cursor, row) : DbFailure{cursor.error()};
    // The result is a view into the store, not a copy, so it must not be kept past a replacement
    // of the entry or the end of the transaction.
    if (entry) return (*cursor)->session_table->locks->row_of(**entry);
    qdm_errno = entry.error();
    return {};
}

// Gives the id of the lock on the row's key, 0 if there is none, or -1 with the reason in
// `qdm_errno`. The search goes by key, so the row need not carry an id.
int32_t c_check_row_dlocked(dbc_table_handle& handle, ConstRow row, Compnr compnr) {
    const DbResult<dbc_cursor*> cursor = cursor_or_default(handle, compnr, "");
    if (cursor) return dlock_find_by_key(**cursor, row);
    qdm_errno = cursor.error();
    return -1;
}

void c_stamp_blob_locators(const qpd_table& table, Row row, int32_t id) {
    if (!table.has_blob) return;
    // Always eight digits, so the field is overwritten in full: an id of 26 becomes 0000001A.
    const std::string digits = formatted("%08X", static_cast<uint32_t>(id));
    for (const qpd_column* column : table.stored_columns) {
        if (column->type != QDM_BLOB) continue;
        put_text(column->place(row).subspan(BlobLocator::kDlockIdOffset, digits.size()), digits);
    }
}

DbStatus dlock_transaction_end(dbc_transaction& transaction, bool committed, int32_t error) {
    if (transaction.lock_logging) {
        // Logged first, while the entries still exist; end_locks() closes the stores and frees
        // their pool.
        lock_log_transaction_end(transaction, committed ? TransactionEnd::kCommitted : TransactionEnd::kAborted, error);
    }
    return end_locks(transaction, committed);
}

void dlock_release_all(dbc_transaction& transaction) {
    for (const auto& state : transaction.cursors) state->position.slots = {};
    // Ends the locks as an abort does, so remembered rows are dropped, but writes no transaction
    // end to the lock log.
    if (const DbStatus ended = end_locks(transaction, false); !ended) qdm_errno = ended.error();
}

}  // namespace tarv
