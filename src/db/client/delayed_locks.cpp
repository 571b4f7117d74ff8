#include "db/client/delayed_locks.h"

#include <algorithm>
#include <cstdio>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/handles.h"
#include "db/client/lock_log.h"
#include "db/client/request_trace.h"
#include "db/client/row_printing.h"
#include "db/common/blob_locator.h"
#include "memory/pool_resource.h"

namespace tarv {
namespace {

constexpr size_t kDlockPoolBlock = 4096;

void trace_entry(const char* verb, const char* preposition, const dbc_session_table& table, const dlock_entry& entry) {
    if (!qdm_debugging(kQdmDebugDelayedLocks)) return;
    qdm_trace(kQdmDebugDelayedLocks, "%s dlock id %d (start %d) %s %s%03d table %p\n", verb, entry.id,
              table.locks.start(), preposition, table.entry.table->name.c_str(), table.entry.compnr, address(table));
    c_print_row(*table.entry.table, entry.row, "");
}

void trace_copy(const dbc_session_table& table, const dlock_entry& entry) {
    if (!qdm_debugging(kQdmDebugDelayedLocks)) return;
    qdm_trace(kQdmDebugDelayedLocks, "Dlock after copy on table %s%03d\n", table.entry.table->name.c_str(),
              table.entry.compnr);
    c_print_row(*table.entry.table, entry.row, "");
}

void note_put(dbc_session_table& table, dlock_entry& entry) {
    if (table.session->transaction->lock_logging) dlock_add_entry(*table.entry.table, entry);
    trace_entry("Put", "for", table, entry);
}

void stamp(const qpd_table& table, Row row, int32_t id) {
    c_set_row_dlock_id(table, row, id);
    c_stamp_blob_locators(table, row, id);
}

/// All that a transaction's delayed locks take goes at once when the transaction ends.
void open_for_transaction(dbc_session_table& table) {
    if (table.locks.is_open()) return;
    dbc_transaction& transaction = *table.session->transaction;
    if (!transaction.dlock_pool) {
        transaction.dlock_pool = std::make_shared<Pool>(
            formatted("dlock:%s:%s", transaction.name.c_str(), table.entry.table->name.c_str()), kDlockPoolBlock);
    }
    table.locks.open(transaction.dlock_pool);
}

dlock_entry& put(dbc_session_table& table, Row row, LockMode mode, bool reusable) {
    open_for_transaction(table);
    const auto [entry, added] = table.locks.put(*table.entry.table, row);
    entry.locked |= mode == LockMode::kLocked;
    entry.reusable = added && reusable;
    note_put(table, entry);
    stamp(*table.entry.table, row, entry.id);
    return entry;
}

DbResult<dbc_cursor*> cursor_or_default(dbc_table_handle& handle, Compnr compnr, const char* purpose) {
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
        cursor->state->position.dlock_id = 0;
        cursor->state->position.read_with_lock = false;
    }
}

/// Closes the delayed locks of each table of the session, up to the first whose cursor is broken: that one and the
/// ones after it are left as they are, with error 509.
bool close_session(dbc_session& session, bool committed) {
    dbc_transaction& transaction = *session.transaction;
    for (const auto& table : session.tables) {
        if (!table->active.empty() && !cursor_is_sound(*table->active.front(), transaction)) {
            std::fprintf(stderr, "Cursor check in session %p fails (cursor %p)\n", address(session),
                         address(*table->active.front()));
            return false;
        }
        reset_positions(table->active);
        reset_positions(table->pending);
        table->locked = false;
        if (!committed) {
            table->locks.clear();
        } else if (dlock_entry* const remembered = table->locks.commit(*table->entry.table)) {
            note_put(*table, *remembered);
        }
    }
    return true;
}

DbStatus end_locks(dbc_transaction& transaction, bool committed) {
    bool sound = true;
    for (dbc_session* session : transaction.sessions) sound = close_session(*session, committed) && sound;
    // A table that was left open keeps what it holds of the pool.
    transaction.dlock_pool.reset();
    if (!committed) {
        for (dbc_session* session : transaction.sessions) {
            for (const auto& table : session->tables) table->locks.forget_remembered();
        }
    }
    return sound ? DbStatus() : DbStatus(DbFailure{E_QDM_BAD_CURSOR});
}

}  // namespace

DbResult<dbc_cursor*> dlock_company(dbc_table_handle& handle) {
    return cursor_or_default(handle, c_handle_compnr(handle), "dlock on ");
}

int32_t dlock_put(dbc_session_table& table, Row row, LockMode mode) {
    return put(table, row, mode, false).id;
}

void dlock_put_locked(dbc_session_table& table, dlock_entry& entry) {
    entry.locked = true;
    entry.reusable = false;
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
    if (remember) cursor->session_table->locks.remember(id);
    return id;
}

void dlock_put_or_replace(dbc_cursor& cursor, Row row, LockMode mode) {
    dbc_session_table& table = *cursor.session_table;
    int32_t& id = cursor.state->position.dlock_id;
    dlock_entry* const previous = table.locks.find(id);
    dlock_entry* const same_row = table.locks.find_by_key(cursor.table(), row);
    if (!previous || !previous->reusable || (same_row && same_row != previous)) {
        // A BLOB's locator holds the id too, and may be used after the cursor has moved on.
        id = put(table, row, mode, !cursor.table().has_blob).id;
        return;
    }
    table.locks.replace(cursor.table(), *previous, row);
    // The replaced image counts as locked, as after the transaction's own update; only its update mark goes.
    previous->locked = true;
    previous->updated = false;
    if (cursor.state->transaction->lock_logging) dlock_add_entry(cursor.table(), *previous);
    trace_copy(table, *previous);
    stamp(cursor.table(), row, id);
}

DbResult<dlock_entry*> dlock_get(dbc_session_table& table, int32_t id) {
    dlock_entry* const entry = table.locks.find(id);
    if (!entry) return DbFailure{E_QDM_NOT_LOCKED};
    trace_entry("Get", "from", table, *entry);
    return entry;
}

DbResult<dlock_entry*> dlock_of_row(dbc_cursor& cursor, ConstRow row) {
    const int32_t id = c_row_dlock_id(cursor.table(), row);
    DbResult<dlock_entry*> entry = dlock_get(*cursor.session_table, id);
    if (entry) return entry;
    return c_failure(id < 0 ? E_QDM_DELAYED_LOCK : E_QDM_NOT_LOCKED, "Delayed lock",
                     "get %s failed (id = %d, cursor = %p)", id < 0 ? "dlock_id" : "dlock", id, address(cursor));
}

int32_t dlock_find_by_key(dbc_cursor& cursor, ConstRow row) {
    const dlock_entry* const entry = cursor.session_table->locks.find_by_key(cursor.table(), row);
    return entry ? entry->id : 0;
}

void dlock_replace_row(dbc_session_table& table, dlock_entry& entry, ConstRow row) {
    table.locks.replace(*table.entry.table, entry, row);
    entry.updated = entry.locked = true;
    trace_copy(table, entry);
}

ConstRow c_get_old_row(dbc_table_handle& handle, ConstRow row) {
    const DbResult<dbc_cursor*> cursor = cursor_or_default(handle, kNoCompnr, "");
    const DbResult<dlock_entry*> entry = cursor ? dlock_of_row(**cursor, row) : DbFailure{cursor.error()};
    if (entry) return ConstRow((*entry)->row);
    qdm_errno = entry.error();
    return {};
}

int32_t c_check_row_dlocked(dbc_table_handle& handle, ConstRow row, Compnr compnr) {
    const DbResult<dbc_cursor*> cursor = cursor_or_default(handle, compnr, "");
    if (cursor) return dlock_find_by_key(**cursor, row);
    qdm_errno = cursor.error();
    return -1;
}

void c_stamp_blob_locators(const qpd_table& table, Row row, int32_t id) {
    if (!table.has_blob) return;
    const std::string digits = formatted("%08X", static_cast<uint32_t>(id));
    for (const qpd_column* column : table.stored_columns) {
        if (column->type != QDM_BLOB) continue;
        put_text(column->place(row).subspan(BlobLocator::kDlockIdOffset, digits.size()), digits);
    }
}

DbStatus dlock_transaction_end(dbc_transaction& transaction, bool committed, int32_t error) {
    if (transaction.lock_logging) {
        lock_log_transaction_end(transaction, committed ? TransactionEnd::kCommitted : TransactionEnd::kAborted, error);
    }
    return end_locks(transaction, committed);
}

void dlock_release_all(dbc_transaction& transaction) {
    for (const auto& state : transaction.cursors) state->position.slots = {};
    if (const DbStatus ended = end_locks(transaction, false); !ended) qdm_errno = ended.error();
}

}  // namespace tarv
