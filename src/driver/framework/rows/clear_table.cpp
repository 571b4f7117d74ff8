/*
 * Empties a table by scanning it with locks and passing each row to `do_act_complex_delete`, so
 * that references are followed as for single deletes. Array inserts are flushed first, and a drop
 * commits the deletes before it sends the table command. An audit server skips all this and only
 * passes the command on. `do_act_clear_table` wraps the work and decides whether the transaction
 * ends with it.
 */
#include "driver/framework/rows/clear_table.h"

#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/reference_checks.h"
#include "driver/framework/rows/row_changes.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/table_actions.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

/// Rows that are all going need not keep each other from it.
void switch_restricted_self_references(dbs_dd& dd, bool off) {
    for (dbs_reference& reference : dd.refs_in) {
        if (!is_self_reference(reference) || reference.attr.on_delete() != ReferenceAction::kRestrictByLookup) continue;
        // The bit is cleared first and set again only for `off`, so the second call leaves it
        // clear whatever it was before.
        reference.attr.bits &= ~ReferenceMode::kSwitchedOff;
        if (off) reference.attr.bits |= ReferenceMode::kSwitchedOff;
    }
}

/// The scan has locked its rows, so only the cascades of earlier ones can have changed or deleted them.
DbStatus delete_scanned_rows(dbs_cursor& cursor, dbs_stmt& scan, uint32_t flags) {
    std::string row(cursor.dd().row_len_server, '\0');
    for (;;) {
        const DbStatus fetched = dbs_stmt_fetch(scan, row.data());
        if (!fetched) return ignoring_error(E_QDM_END_OF_FILE, ignoring_error(E_QDM_NO_RECORD, fetched));
        const DbStatus deleted = do_act_complex_delete(cursor, row, flags | kOwnUpdate, true);
        // A row that an earlier cascade has deleted is passed over. Any other failure stops the
        // scan with some rows already gone, so the client's ignore flags must not turn it into
        // success.
        if (!deleted && !tolerates(deleted, kIgnoreNoRecord)) {
            insist_on_error();
            return deleted;
        }
    }
}

DbStatus delete_all_rows(dbs_cursor& cursor, uint32_t flags) {
    dbs_stmt scan;
    if (DbStatus status = start_scan(cursor.table, scan, kStmtLock); !status) return status;
    Outcome outcome;
    switch_restricted_self_references(cursor.dd(), true);
    // The status is noted rather than returned at once: the restrictions must come back and the
    // scan must be closed after a failure too.
    outcome.note(delete_scanned_rows(cursor, scan, flags));
    switch_restricted_self_references(cursor.dd(), false);
    outcome.note(dbs_stmt_close(scan));
    return outcome.status();
}

DbStatus table_action(dbs_cursor& cursor, TableCommand command, uint32_t flags) {
    auto argument = static_cast<int32_t>(flags);
    return dbs_cursor_table_action(cursor, table_command_word(command), argument);
}

DbStatus clear_or_drop(dbs_cursor& cursor, uint32_t flags, TableCommand last_action) {
    if (dbs_is_audit_server()) return table_action(cursor, last_action, flags);
    // What other tables hold back belongs to the transaction that may end here.
    if (DbStatus status = flush_array_inserts(cursor.session()); !status) return status;
    if (DbStatus status = delete_all_rows(cursor, flags); !status) return status;
    if (last_action == T_CLTBL) return {};
    if (DbStatus status = dbs_session_end(cursor.session(), D_COMMIT); !status) return status;
    return table_action(cursor, T_DRTBL, flags & kCheckPermission);
}

}  // namespace

DbStatus do_act_clear_table(dbs_cursor& cursor, uint32_t flags, TableCommand last_action) {
    // A plain clear without kWriteThrough leaves the transaction open, whether it succeeds or
    // fails. A drop needs no commit here, as `clear_or_drop` has done it before the table command.
    const bool commits = last_action == T_CLTBL && (flags & kWriteThrough);
    const DbStatus status = clear_or_drop(cursor, flags, last_action);
    if (status) return commits ? dbs_session_end(cursor.session(), D_COMMIT) : DbStatus();
    // The failure of the clear is the one that the client hears of.
    if (commits || last_action == T_DRTBL) static_cast<void>(dbs_session_end(cursor.session(), D_ABORT));
    return status;
}

}  // namespace tarv::driver
