/*
 * Decodes one row action from a byte buffer and runs it, either against the database or, in an
 * audit server, as commands to the layer below. The old row of an update is not part of its
 * buffer: a `kActionOldRow` action puts it into the cursor beforehand, and the update reads it
 * there. A failure that the action's flags tolerate becomes a success; another one is recorded
 * with its details before it is returned.
 */
#include "driver/framework/rows/row_actions.h"

#include <utility>

#include "db/common/row_action.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/clear_table.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/parent_links.h"
#include "driver/framework/rows/row_changes.h"
#include "driver/framework/rows/shadow_repair.h"
#include "driver/framework/server/row_requests.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

// `row` views the caller's buffer behind the header, so an action must not outlive that buffer.
struct Action {
    ActionCode code;
    uint32_t flags;
    Row row;
};

TableCommand table_command_of(ActionCode code) {
    return code == kActionDropTable ? T_DRTBL : T_CLTBL;
}

DbStatus run_in_database(dbs_cursor& cursor, const Action& action) {
    const auto& [code, flags, row] = action;
    // The old row of an update is copied, since a reference to the same table reads into the cursor's row.
    switch (code) {
        case kActionInsert: return do_act_insert(cursor, row, flags);
        case kActionDelete: return do_act_delete(cursor, row, flags);
        case kActionUpdate: return do_act_update(cursor, std::string(cursor.row), row, flags);
        case kActionRefcnt: return do_act_refcnt(cursor, row);
        case kActionComplexDelete: return do_act_complex_delete(cursor, row, flags);
        case kActionComplexUpdate: return do_act_complex_update(cursor, std::string(cursor.row), row, flags);
        case kActionClearTable:
        case kActionDropTable: return do_act_clear_table(cursor, flags, table_command_of(code));
        case kActionRepair: return do_act_repair_mlf(cursor.table, flags);
        // `kActionOldRow` does not get here, since `run` handles it for both kinds of server.
        default: return DbFailure{E_QDM_ILLEGAL_STATE};
    }
}

DbStatus audit_insert(dbs_cursor& cursor, const Action& action) {
    dbs_log_trace("function : do_act_insert\n");
    cursor.row = as_text(action.row);
    // Works on the cursor's copy, so the counters in the caller's buffer keep their values.
    clear_counters(cursor.dd(), cursor.row);
    // Both bits are passed when both flags are set, and 0 when neither is.
    const uint32_t mode = (action.flags & kWriteThrough ? kExecuteWithHeldBack : 0u) |
                          (action.flags & kIgnoreDuplicate ? kExecuteMayHoldBack : 0u);
    return dbs_row_command(cursor, DB_INSERT, static_cast<int32_t>(mode));
}

/// The layer gets the old and the new row, one after the other.
DbStatus audit_update(dbs_cursor& cursor, ConstRow new_row) {
    dbs_log_trace("function : do_act_update\n");
    const auto length = static_cast<size_t>(cursor.dd().row_len);
    // With rows of 100 bytes, the cursor then holds the old row in bytes 0 to 99 and the new one
    // in 100 to 199. The cursor's row must already have its full length, or the new row would
    // start too early.
    std::string old_row = std::exchange(cursor.row, cursor.row.substr(0, length).append(new_row.data(), length));
    const DbStatus status = dbs_row_command(cursor, DB_UPDATE, 0);
    // Restored after a failure as well, so the cursor does not keep the double row.
    cursor.row = std::move(old_row);
    return status;
}

DbStatus run_in_audit_server(dbs_cursor& cursor, const Action& action) {
    switch (action.code) {
        case kActionInsert: return audit_insert(cursor, action);
        case kActionDelete:
        // The complex variants run as the plain commands here.
        case kActionComplexDelete: cursor.row = as_text(action.row); return dbs_row_command(cursor, DB_DELETE, 0);
        case kActionUpdate:
        case kActionComplexUpdate: return audit_update(cursor, action.row);
        case kActionClearTable:
        case kActionDropTable: return do_act_clear_table(cursor, action.flags, table_command_of(action.code));
        // Succeed without sending anything to the layer.
        case kActionRefcnt:
        case kActionRepair: return {};
        default: return DbFailure{E_QDM_ILLEGAL_STATE};
    }
}

DbStatus run(dbs_cursor& cursor, const Action& action) {
    if (action.code != kActionOldRow) {
        return dbs_is_audit_server() ? run_in_audit_server(cursor, action) : run_in_database(cursor, action);
    }
    // Copied, because the update that needs it comes in a later call with its own buffer.
    cursor.row = as_text(action.row);
    return {};
}

DbStatus do_row_action(dbs_cursor& cursor, Row bytes) {
    dbs_session& session = cursor.session();
    // Comes before the first return, so that a refusal does not carry the text of an earlier
    // action.
    clear_detail_text();
    if (session.has(kSessionReadOnly)) return DbFailure{E_QDM_READ_ONLY};
    // The buffer must hold at least `kActionHeaderSize` bytes; the row is whatever follows them.
    const Action action{static_cast<ActionCode>(load_big_endian<int32_t>(&bytes[kActionCodeOffset])),
                        load_big_endian<uint32_t>(&bytes[kActionFlagsOffset]), bytes.subspan(kActionHeaderSize)};
    // Dropping a table in an audit server is the one case that merely opens the table.
    const bool needs_transaction = action.code != kActionDropTable || !dbs_is_audit_server();
    if (DbStatus status = needs_transaction ? dbs_cursor_prepare_row(cursor) : dbs_drv_open_table(cursor); !status) {
        return status;
    }

    // Set before the action runs and kept when it fails, since it may have changed rows by then.
    session.flags |= kSessionChangedData;
    const DbStatus status = run(cursor, action);
    // Cleared whatever the outcome, so the mark does not reach the next action.
    session.flags &= ~kSessionLockedTable;
    if (status) return {};
    // The flags of a repair are its mode, and its errors are its answer.
    if (action.code != kActionRepair && tolerates(status, action.flags)) return {};
    const bool on_whole_table = action.code == kActionClearTable || action.code == kActionDropTable;
    // For an action on the whole table, `kWriteThrough` is taken out before the flags reach the
    // error detail.
    return record_error_detail(cursor.dd(), on_whole_table ? action.flags & ~kWriteThrough : action.flags, status);
}

}  // namespace

int dbs_do_row_action(dbs_cursor& cursor, Row bytes) {
    return dbs_return(do_row_action(cursor, bytes));
}

DbStatus dbs_row_command(dbs_cursor& cursor, int command, int32_t argument) {
    const DbStatus status = dbms_exec_row(cursor, row_command_word(command), argument);
    // A lock is noted after success alone; a refused one leaves no trace in the session.
    if (status && command == DB_EQ_LOCKED) dbs_note_lock(cursor.session(), cursor.dd());
    return status;
}

}  // namespace tarv::driver
