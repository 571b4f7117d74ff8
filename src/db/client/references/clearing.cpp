#include "db/client/references/clearing.h"

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/references/keys.h"
#include "db/client/references/placement.h"
#include "db/client/row_commands.h"
#include "db/client/table_commands.h"
#include "db/client/transaction_commands.h"
#include "db/client/update_buffer.h"

namespace tarv {
namespace {

constexpr int kDeletesPerTransaction = 51;
constexpr uint32_t kDriverChecksAll = kDriverChecksParents | kDriverChecksChildren;

bool matters_to_others(dbc_cursor& cursor) {
    const auto counts = [](const qpd_ref_from& reference) { return has_counter(reference.flag); };
    const auto reacts = [](const ChildEntry& child) {
        const ReferenceAction action = child.reference->flag.on_delete();
        return action != ReferenceAction::kNone && action != ReferenceAction::kUnchecked;
    };
    return std::ranges::any_of(cursor.table().from_refs, counts) ||
           std::ranges::any_of(c_ref_placement(cursor).children, reacts);
}

bool at_end(DbStatus read) {
    return read.error() == E_QDM_END_OF_FILE || read.error() == E_QDM_NO_RECORD;
}

/// The end of the table is no error, and leaves none in `qdm_errno` for the messages of the command that follows.
DbStatus passed_end() {
    qdm_errno = 0;
    return {};
}

/// `empty` tells that there was no row to delete.
DbStatus delete_rows(dbc_cursor& cursor, bool own_transaction, bool& empty) {
    std::string row(as_text(cursor.table().default_row));
    if (const DbStatus first = c_exec_command(cursor, row, DB_FIRST_LOCKED, 0); !first) {
        empty = at_end(first);
        return empty ? passed_end() : first;
    }
    DbStatus failed;
    for (int deleted = 1;; ++deleted) {
        if (failed = c_exec_command(cursor, row, DB_DELETE_INTERNAL, 0); !failed) break;
        const bool commits = own_transaction && deleted % kDeletesPerTransaction == 0;
        if (commits && c_exec_flags(D_COMMIT, cursor.state->transaction->trans_id) != 0) {
            failed = qdm_failure();
            break;
        }
        c_error_text().clear();
        if (failed = c_exec_command(cursor, row, DB_NEXT_LOCKED, 0); failed) continue;
        if (at_end(failed)) return passed_end();
        break;
    }
    return c_failure(failed.error(), "clear failed",
                     "Clearance of table for clear table failed because of problem during reference counter update "
                     "(table: %s%03d)",
                     cursor.table().name.c_str(), cursor.state->compnr);
}

/// `in_rounds` commits after every round of deletes; `ends_transaction` commits or aborts after the last one.
DbStatus clear_in_client(dbc_cursor& cursor, bool in_rounds, bool ends_transaction, bool& empty) {
    const DbStatus deleted = delete_rows(cursor, in_rounds, empty);
    if (!ends_transaction) return deleted;
    const int32_t trans_id = cursor.state->transaction->trans_id;
    if (deleted) return qdm_status(c_exec_flags(D_COMMIT, trans_id));
    static_cast<void>(c_exec_flags(D_ABORT, trans_id));  // the deletes' failure is the one to report
    return deleted;
}

}  // namespace

DbResult<Clearing> c_ref_clear_table(dbc_cursor& cursor, int command, int32_t argument) {
    if ((argument & kClearWithoutReferences) != 0 || cursor.state->references.off || !matters_to_others(cursor)) {
        return Clearing::kLeftToCommand;
    }
    const bool drops = command == T_DRTBL;
    const bool own_transaction = drops || (argument & kClearInOwnTransaction) != 0;
    // Where the driver's part is undecided the client deletes row by row, and each delete asks again.
    const DbResult<ReferenceWork> work = c_reference_work(cursor, ParentChange::kDelete);
    if (work && work->driver_flags == kDriverChecksAll && work->driver_cascades) {
        const DbStatus buffered =
            c_buffer_update(cursor, drops ? kActionDropTable : kActionClearTable,
                            static_cast<uint32_t>(argument) | kDriverChecksAll | kCheckPermission,
                            cursor.table().default_row, own_transaction ? Flush::kNow : Flush::kLater);
        if (!buffered) return DbFailure{buffered.error()};
        return Clearing::kDone;
    }
    // Of an empty table the driver still hears the clear, as it would without references.
    // Only the argument 1 itself ends the transaction; further bits leave the last round to the caller.
    const bool ends_transaction = drops || argument == kClearInOwnTransaction;
    bool empty = false;
    if (const DbStatus cleared = clear_in_client(cursor, own_transaction, ends_transaction, empty); !cleared) {
        return DbFailure{cleared.error()};
    }
    return drops || empty ? Clearing::kLeftToCommand : Clearing::kDone;
}

}  // namespace tarv
