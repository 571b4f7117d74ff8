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

bool at_end() {
    return qdm_errno == E_QDM_END_OF_FILE || qdm_errno == E_QDM_NO_RECORD;
}

/// `empty` tells that there was no row to delete.
int delete_rows(dbc_cursor& cursor, bool own_transaction, bool& empty) {
    std::string row(as_text(cursor.table().default_row));
    if (qdm_answer(c_exec_command(cursor, row, DB_FIRST_LOCKED, 0)) != 0) {
        empty = at_end();
        return empty ? qdm_errno = 0 : -1;
    }
    for (int deleted = 1; qdm_answer(c_exec_command(cursor, row, DB_DELETE_INTERNAL, 0)) == 0; ++deleted) {
        const bool commits = own_transaction && deleted % kDeletesPerTransaction == 0;
        if (commits && c_exec_flags(D_COMMIT, cursor.state->transaction->trans_id) != 0) break;
        c_error_text().clear();
        if (qdm_answer(c_exec_command(cursor, row, DB_NEXT_LOCKED, 0)) == 0) continue;
        if (at_end()) return qdm_errno = 0;
        break;
    }
    return qdm_fail(qdm_errno, "clear failed",
                    "Clearance of table for clear table failed because of problem during reference counter update "
                    "(table: %s%03d)",
                    cursor.table().name.c_str(), cursor.state->compnr);
}

int clear_in_client(dbc_cursor& cursor, bool own_transaction, bool& empty) {
    const int result = delete_rows(cursor, own_transaction, empty);
    if (!own_transaction) return result;
    const int32_t trans_id = cursor.state->transaction->trans_id;
    if (result == 0) return c_exec_flags(D_COMMIT, trans_id);
    const KeepQdmErrno keep;
    c_exec_flags(D_ABORT, trans_id);
    return -1;
}

}  // namespace

Clearing c_ref_clear_table(dbc_cursor& cursor, int command, int32_t argument) {
    if ((argument & kClearWithoutReferences) != 0 || cursor.state->references.off || !matters_to_others(cursor)) {
        return Clearing::kLeftToCommand;
    }
    const bool drops = command == T_DRTBL;
    const bool own_transaction = drops || (argument & kClearInOwnTransaction) != 0;
    const ReferenceWork work = c_reference_work(cursor, ParentChange::kDelete);
    if (work.driver_flags == kDriverChecksAll && work.driver_cascades) {
        const int result =
            qdm_report(c_buffer_update(cursor, drops ? kActionDropTable : kActionClearTable,
                                       static_cast<uint32_t>(argument) | kDriverChecksAll | kCheckPermission,
                                       cursor.table().default_row, own_transaction ? Flush::kNow : Flush::kLater));
        return result == 0 ? Clearing::kDone : Clearing::kFailed;
    }
    // Of an empty table the driver still hears the clear, as it would without references.
    bool empty = false;
    if (clear_in_client(cursor, own_transaction, empty) != 0) return Clearing::kFailed;
    return drops || empty ? Clearing::kLeftToCommand : Clearing::kDone;
}

}  // namespace tarv
