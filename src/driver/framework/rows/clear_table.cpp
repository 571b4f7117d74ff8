#include "driver/framework/rows/clear_table.h"

#include "driver/framework/layer_status.h"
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
        reference.attr.bits &= ~ReferenceMode::kSwitchedOff;
        if (off) reference.attr.bits |= ReferenceMode::kSwitchedOff;
    }
}

/// The scan has locked its rows, so only the cascades of earlier ones can have changed or deleted them.
int delete_scanned_rows(dbs_cursor& cursor, dbs_stmt& scan, uint32_t flags) {
    std::string row(cursor.dd().row_len_server, '\0');
    while (dbs_return(dbs_stmt_fetch(scan, row.data())) == 0) {
        if (do_act_complex_delete(cursor, row, flags | kOwnUpdate, true) < 0 && !tolerate_error(kIgnoreNoRecord)) {
            return insist_on_error();
        }
    }
    return ignoring_error(E_QDM_END_OF_FILE, ignoring_error(E_QDM_NO_RECORD, -1));
}

int delete_all_rows(dbs_cursor& cursor, uint32_t flags) {
    dbs_stmt scan;
    if (dbs_return(start_scan(cursor.table, scan, kStmtLock)) < 0) return -1;
    Outcome outcome;
    switch_restricted_self_references(cursor.dd(), true);
    outcome.note(delete_scanned_rows(cursor, scan, flags));
    switch_restricted_self_references(cursor.dd(), false);
    outcome.note(dbs_return(dbs_stmt_close(scan)));
    return outcome.result();
}

int table_action(dbs_cursor& cursor, TableCommand command, uint32_t flags) {
    auto argument = static_cast<int32_t>(flags);
    return dbs_return(dbs_cursor_table_action(cursor, table_command_word(command), argument));
}

int clear_or_drop(dbs_cursor& cursor, uint32_t flags, TableCommand last_action) {
    if (dbs_is_audit_server()) return table_action(cursor, last_action, flags);
    // What other tables hold back belongs to the transaction that may end here.
    if (dbs_return(flush_array_inserts(cursor.session())) < 0 || delete_all_rows(cursor, flags) < 0) return -1;
    if (last_action == T_CLTBL) return 0;
    if (dbs_return(dbs_session_end(cursor.session(), D_COMMIT)) < 0) return -1;
    return table_action(cursor, T_DRTBL, flags & kCheckPermission);
}

}  // namespace

int do_act_clear_table(dbs_cursor& cursor, uint32_t flags, TableCommand last_action) {
    const bool commits = last_action == T_CLTBL && (flags & kWriteThrough);
    if (clear_or_drop(cursor, flags, last_action) == 0) {
        return commits ? dbs_return(dbs_session_end(cursor.session(), D_COMMIT)) : 0;
    }
    const KeepErrno keep;
    if (commits || last_action == T_DRTBL) static_cast<void>(dbs_session_end(cursor.session(), D_ABORT));
    return -1;
}

}  // namespace tarv::driver
