/*
 * Takes a row command down through layers: qdm_row_command flushes what must go first,
 * c_check_command carries the program's fields into the row and back, c_exec_command holds the
 * command against the cursor's state, and c_exec_row_action does the work. The cursor's
 * dbc_position ties the commands together: it decides whether one may run, and is updated from
 * that command's word and outcome. Errors come up as a DbStatus, which c_check_command turns into
 * qdm_errno and -1.
 */
#include "db/client/row_commands.h"

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/domain_checks.h"
#include "db/client/failures.h"
#include "db/client/find_commands.h"
#include "db/client/handles.h"
#include "db/client/logon.h"
#include "db/client/request_trace.h"
#include "db/client/row_actions.h"
#include "db/client/transactions.h"
#include "db/client/update_buffer.h"

namespace tarv {
namespace {

bool is_plain(uint32_t word) {
    return command_code(word) <= kLastPlainCommand;
}

// DB_LOCK_REF and DB_REPAIR_MLF do not count as finds even where their word has kCommandReads:
// they are never switched to a delayed read, and their failure leaves the position alone.
bool is_find(uint32_t word) {
    return (word & kCommandReads) != 0 && command_code(word) != DB_LOCK_REF && command_code(word) != DB_REPAIR_MLF;
}

// The two conditions differ after a delete: has_current is then false while positioned stays, so a
// command that needs only a position still runs, and one that needs the row gets E_QDM_NO_CURRENT.
DbStatus check_position(const dbc_position& position, uint32_t word) {
    const bool lacks_row = (word & kCommandNeedsCurrentRow) != 0 && !position.has_current;
    const bool lacks_position = (word & kCommandNeedsPosition) != 0 && !position.positioned;
    return lacks_row || lacks_position ? DbStatus(DbFailure{E_QDM_NO_CURRENT}) : DbStatus();
}

/// A plain update or delete needs its row locked. A lock on the table will do, but the change still needs an image.
DbStatus check_lock(dbc_cursor& cursor, ConstRow row, uint32_t word) {
    const bool changes = is_plain(word) && (word & (kCommandUpdates | kCommandDeletes)) != 0;
    if (!changes || cursor.state->position.read_with_lock) return {};
    if (cursor.session_table->locked) {
        // The read gets a copy, since a find fills the row it is given and the caller's row holds
        // the values still to be sent.
        std::string scratch(as_text(row));
        return c_exec_row_action(cursor, scratch, DB_CURR_DELAYED, 0);
    }
    trace_request("<-> EXE_ROW_CNTR on cursor %p (%s%03d) action %s - error %d\n", address(cursor),
                  cursor.table().name.c_str(), cursor.state->phys_compnr, c_command_name(command_code(word)),
                  E_QDM_NOT_LOCKED);
    return DbFailure{E_QDM_NOT_LOCKED};
}

void c_update_position(dbc_position& position, uint32_t word, DbStatus outcome) {
    const bool succeeded = static_cast<bool>(outcome);
    if (is_find(word)) {
        const bool relative = (word & (kCommandNeedsPosition | kCommandNeedsCurrentRow)) != 0;
        // A relative find that meets a locked row leaves the cursor where it was, so that it can
        // be repeated from there. E_QDM_PERMISSION still sets the position; after other failures
        // it is lost.
        if (succeeded || !relative || outcome.error() != E_QDM_LOCKED) {
            position.positioned = position.has_current = succeeded || outcome.error() == E_QDM_PERMISSION;
        }
    } else if (succeeded && (word & kCommandDeletes) != 0) {
        position.has_current = false;
    } else if (succeeded && (word & kCommandUpdates) != 0) {
        position.positioned = position.has_current = true;
    }
    const int code = command_code(word);
    // An insert or a check leaves the lock state of the last read standing. Other successes
    // replace it: after a locking find, a find without kCommandLocks sets read_with_lock to false,
    // and check_lock then refuses a plain update unless the table is locked.
    if (succeeded && code != DB_INSERT && code != DB_CHECK_ROW_CHANGED) {
        position.read_with_lock = (word & kCommandLocks) != 0;
    }
}

}  // namespace

int c_check_command(dbc_table_handle& handle, int command, uint32_t flags, Compnr compnr) {
    c_error_text().clear();
    const DbResult<dbc_cursor*> found = c_command_cursor(handle, compnr, c_command_name(command));
    if (!found) return qdm_report(found.status());
    dbc_cursor* const cursor = *found;
    // An error left by an earlier command must not be told as the cause of this one.
    handle.transaction->update_error.error = 0;

    c_fields_to_row(handle);
    const DbStatus result = c_exec_command(*cursor, handle.row, command, flags);
    const uint32_t word = command >= DB_FIRST ? row_command_word(command) : 0;
    if (!result) {
        qdm_errno = c_detailed_error(*handle.transaction, result.error());
        if (qdm_errno == E_QDM_NO_RECORD && (word & kCommandNeedsCurrentRow) != 0) qdm_errno = E_QDM_NO_CURRENT;
    } else {
        qdm_errno = 0;
        if ((word & kCommandReads) != 0) c_row_to_fields(handle);
    }
    c_set_handle_row_compnr(handle, cursor->state->compnr);
    return result ? 0 : -1;
}

CommandFailure qdm_row_command(dbc_table_handle& handle, int command, uint32_t flags, Compnr compnr) {
    dbc_transaction& transaction = *handle.transaction;
    // If the flush fails, the command itself is not tried, and the error told is that of the
    // flush.
    if (const DbStatus flushed = c_flush_before(transaction, DriverWork::kRowCommand, command, flags); !flushed) {
        qdm_errno = flushed.error();
        return c_command_failure(transaction);
    }
    if (c_check_command(handle, command, flags, compnr) == 0) return {};
    // A read fails for what it had to send first; c_check_command has told the driver's reason in its place.
    const bool reads = (row_command_word(command) & kCommandReads) != 0;
    if (reads && c_get_update_error_of(transaction)) qdm_errno = E_QDM_BUFFERED_UPDATE;
    return c_command_failure(transaction);
}

DbStatus c_exec_command(dbc_cursor& cursor, Row row, int command, uint32_t flags) {
    uint32_t word = row_command_word(command);
    if (const DbStatus logged_on = c_check_logged_on(); !logged_on) return logged_on;
    // A row command starts with qdm_errno 0 and leaves 0 when it served, also where its flags let an error pass: the
    // messages logged on its way and after it name that, as they always did.
    qdm_errno = 0;
    dbc_position& position = cursor.state->position;
    if (const DbStatus positioned = check_position(position, word); !positioned) return positioned;
    if (const DbStatus locked = check_lock(cursor, row, word); !locked) return locked;
    // On a locked table a find runs as its delayed counterpart. The word is fetched anew, so that
    // the position follows the bits of the command that really ran.
    if (cursor.session_table->locked && is_find(word)) {
        command = c_delayed_read_command(command);
        word = row_command_word(command);
    }
    cursor.state->references.error_text.clear();

    DbStatus result = c_exec_row_action(cursor, row, command, flags);
    if (!result && c_ignores_error(flags, result.error())) {
        result = {};
        if (is_find(word)) {
            // A find whose error is let pass brought no lock, so neither the cursor nor the row
            // may keep an earlier id. For the position it counts as a success all the same.
            position.dlock_id = 0;
            c_set_row_dlock_id(cursor.table(), row, 0);
        }
    }
    if (result) qdm_errno = 0;
    c_update_position(position, word, result);
    return result;
}

DbStatus c_exec_row_action(dbc_cursor& cursor, Row row, int command, uint32_t flags) {
    const uint32_t word = command >= DB_FIRST ? row_command_word(command) : 0;
    // Until the cursor has buffered something, its physical company is known to no driver yet.
    if (!cursor.state->update || !cursor.state->update->filled) {
        if (const DbStatus valid = c_check_cursor_compnr(cursor); !valid) return valid;
    }
    if ((word & kCommandChecksDomains) != 0 && !c_domain_check_row(cursor.table(), row)) {
        return DbFailure{E_QDM_OUT_OF_RANGE};
    }
    // c_update_row and c_delete_row look up the delayed lock by the row, so a change of the
    // current row must carry the cursor's id. Without that bit the row keeps the id it came with.
    if ((word & kCommandNeedsCurrentRow) != 0 && (word & kCommandReads) == 0) {
        c_set_row_dlock_id(cursor.table(), row, cursor.state->position.dlock_id);
    }
    cursor.session().idle_count = 0;
    switch (command) {
        case DB_INSERT: return c_insert_row(cursor, row, flags | kWriteThrough);
        case DB_INSERT_INTERNAL: return c_insert_row(cursor, row, flags);
        case DB_DELETE:
        case DB_DELETE_DELAYED: return c_delete_row(cursor, row, flags | kWriteThrough);
        case DB_DELETE_INTERNAL: return c_delete_row(cursor, row, flags);
        case DB_UPDATE:
        case DB_UPDATE_DELAYED: return c_update_row(cursor, row, flags | kWriteThrough);
        case DB_UPDATE_INTERNAL: return c_update_row(cursor, row, flags);
        // The caller's flags are dropped here: a check goes at once, on the path of an update.
        case DB_CHECK_ROW_CHANGED: return c_update_row(cursor, row, kCheckOnly | kWriteThrough);
        case DB_REFCNT_INTERNAL: return c_count_row(cursor, row, flags);
        case DB_REPAIR_MLF: return c_repair_row(cursor, row, flags);
        case DB_ROW_ACTION_NOW: return c_row_action_now(cursor, row);
        default: return c_find_row(cursor, row, command);
    }
}

}  // namespace tarv
