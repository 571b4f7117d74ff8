/*
 * Serves the requests that concern a single row, by two separate paths. dbs_exec_row_cntr attaches
 * a cursor, copies the client's key into the cursor's row, and then either reads the row by
 * primary key or checks whether it may be deleted or have its key changed. dbms_exec_row instead
 * passes a command to the database layer's own row_action, with logging and timing around it. On
 * both paths cursor.row is the shared buffer: it holds the key before a read and the stored row
 * after it.
 */
#include "driver/framework/server/row_requests.h"

#include <algorithm>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/dictionary/pending.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/rows/permissions.h"
#include "driver/framework/rows/reference_checks.h"
#include "driver/framework/rows/row_changes.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/query_monitor.h"
#include "driver/framework/server/request_cursor.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

// An empty result means that the command is no read by key, which dbs_read_row turns into an
// internal error.
std::optional<uint32_t> read_options(const dbs_dd& dd, RowCommand command) {
    switch (command) {
        case DB_EQ: return whole_row_options(dd);
        case DB_EQ_LOCKED: return whole_row_options(dd) | kStmtLock;
        case DB_LOCK_REF: return parent_check_options();
        default: return std::nullopt;
    }
}

bool looks_for_children(int32_t kind) {
    return kind == kCheckDelete || kind == kCheckUpdate || kind == kCheckDeleteAllReferences ||
           kind == kCheckUpdateAllReferences;
}

// Kinds outside the three delete kinds count as key updates. The DB_EQ read replaces the key in
// cursor.row with the stored row, which both checks below need. The counter kinds end after
// check_counter: kCheckDeleteCounter, for example, looks at the row's counters and at no child
// table.
DbStatus dbs_row_counter_check(dbs_cursor& cursor, int32_t kind) {
    const bool deleting = kind == kCheckDelete || kind == kCheckDeleteCounter || kind == kCheckDeleteAllReferences;
    const ParentChange change = deleting ? ParentChange::kDelete : ParentChange::kKeyUpdate;
    if (DbStatus status = dbs_read_row(cursor, DB_EQ); !status) return status;
    dbs_note_lock(cursor.session(), cursor.dd());
    if (DbStatus status = check_counter(cursor.dd(), cursor.row, change); !status) return status;
    if (!looks_for_children(kind)) return {};
    // The last argument rests on the order of the kinds: it is true from kCheckDeleteAllReferences
    // upwards, so a new kind placed above that would count as one for all references.
    return check_runtime_references(cursor, cursor.row, change, 0, kind >= kCheckDeleteAllReferences);
}

DbStatus deliver_row(dbs_cursor& cursor, RowCommand command, std::string& row) {
    const dbs_dd& dd = cursor.dd();
    if (DbStatus status = dbs_read_row(cursor, command); !status) return status;
    // A row that the user may not read gets the same answer as one that does not exist.
    if (!dbs_perm_check_row(dd, kPermissionToRead, cursor.row)) return DbFailure{E_QDM_NO_RECORD};
    row.assign(cursor.row, 0, dd.row_len);
    // The counters are cleared and the format is converted in the client's copy, so cursor.row
    // keeps the row as it was read.
    clear_counters(dd, row);
    dbs_convert_to_client(dd, row);
    return {};
}

// The client's row may be shorter than the record, provided that every part of the primary key
// lies wholly inside it: a part at offset 10 with size 4 needs at least 14 bytes. Checking this
// first keeps a cut-off key from being filled up with zeros and finding another row.
DbStatus take_key(dbs_cursor& cursor, std::string_view client_row) {
    const dbs_index* primary = dbs_dd_find_index(cursor.dd(), kPrimaryIndex);
    if (!primary || primary->parts.empty()) return DbFailure{E_QDM_BAD_KEY};
    const auto in_row = [&](const dbs_column* part) {
        return std::cmp_less_equal(part->offset + part->size, client_row.size());
    };
    if (!std::ranges::all_of(primary->parts, in_row)) return DbFailure{E_QDM_BAD_ARGUMENT};
    // The bytes that belong to no stored column go back to the client as they came.
    std::ranges::fill(cursor.row, '\0');
    // Copies at most row_len bytes; a longer client row is cut off, and after a shorter one the
    // zeros remain.
    client_row.copy(cursor.row.data(), cursor.dd().row_len);
    dbs_convert_from_client(cursor.dd(), cursor.row);
    return {};
}

DbStatus serve_row(dbs_cursor& cursor, const ExeRowCntrRequest& request, ExeRowCntrAnswer& answer) {
    // The range test relies on READ_EQ being the lowest kind and kCheckUpdateAllReferences the
    // highest; what passes it and is no read reaches dbs_row_counter_check through the default
    // case.
    if (request.kind < READ_EQ || request.kind > kCheckUpdateAllReferences) return DbFailure{E_QDM_BAD_ARGUMENT};
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nBefore exec_row id: %d status 0%o session->status 0%o\n", cursor.id, cursor.status,
                      cursor.session().flags);
    }
    if (DbStatus status = dbs_cursor_prepare_row(cursor); !status) return status;
    if (looks_for_children(request.kind)) {
        // Tables that refer to this one can be checked only with their dictionaries at hand. If
        // some are pending, the request ends here, before any row is read, and the answer names
        // them.
        check_dd_references_complete_for_update(cursor.dd());
        if (detect_pending_dd()) {
            answer.missing = find_missing_dds();
            return DbFailure{E_QDM_NO_DD};
        }
    }
    if (DbStatus status = take_key(cursor, request.row.view()); !status) return status;
    switch (request.kind) {
        case READ_EQ: return deliver_row(cursor, DB_EQ, answer.row);
        case READ_EQ_LOCK: return deliver_row(cursor, DB_EQ_LOCKED, answer.row);
        case READ_EQ_REF_LOCK:
            if (DbStatus status = dbs_read_row(cursor, DB_LOCK_REF); !status) return status;
            // DB_LOCK_REF fetches no columns, so the client gets back the bytes that it sent.
            answer.row = request.row.view();
            return {};
        default: return dbs_row_counter_check(cursor, request.kind);
    }
}

DbStatus exec_row_cntr(const ExeRowCntrRequest& request, ExeRowCntrAnswer& answer) {
    const DbResult<dbs_session*> session = dbs_lookup_table_session(request.s_id);
    if (!session) return session.status();
    const DbResult<dbs_cursor*> cursor = dbs_attach_cursor(**session, request.table, request.compnr, CursorUse::kRead,
                                                           answer.missing, "dbs_exec_read_eq");
    if (!cursor) return cursor.status();
    Outcome outcome;
    outcome.note(serve_row(**cursor, request, answer));
    // The cursor is detached even when serving failed, and the serving error wins over one from
    // the detach.
    outcome.note(dbs_detach_cursor(**cursor));
    return outcome.status();
}

}  // namespace

DbStatus dbms_exec_row(dbs_cursor& cursor, uint32_t word, int32_t argument) {
    // Cleared first, so that an error number left by an earlier call is not taken for this one's.
    dbs_errno = 0;
    if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\ndbms_exec_row : cursor %p", static_cast<void*>(&cursor));
    dbs_log_row_banner(cursor, command_code(word));
    // A layer without a row action counts as success, and nothing is run.
    if (!dbs_layer().has_row_action()) return {};
    if (word & kCommandTakesRow) dbs_log_key_values(cursor);
    if (word & (kCommandInserts | kCommandUpdates | kCommandDeletes)) dbs_log_row_result(cursor, "Row : ");

    // The lambda ends both timers before the result is logged, so the measured time does not
    // include the log output.
    const DbStatus status = [&] {
        const MeasuredCall measured(StatKind::kRowAction, command_code(word));
        const MonitoredRowAction monitored(cursor.session().id);
        return dbs_status(dbs_layer().row_action(cursor, word, argument));
    }();
    if (!status) {
        dbs_log_error(kDbsLogRow, status.error());
    } else if (word & kCommandReads) {
        dbs_log_row_result(cursor, "Output row: ");
    }
    return status;
}

DbStatus dbs_read_row(dbs_cursor& cursor, RowCommand command) {
    const std::optional<uint32_t> options = read_options(cursor.dd(), command);
    if (!options) return dbs_status(dbs_internal_error(Condition::kUnexpected, {int64_t{command}}));
    // Started after the command has been accepted, so a refused command does not appear in the
    // statistics.
    const MeasuredCall measured(StatKind::kRowAction, command);
    // The row that was read is the answer, whatever the reset of its statement gives.
    return read_by_primary_key(cursor.table, *options, cursor.row, cursor.row, AfterRead::kBreakIsIgnored);
}

int dbs_exec_row_cntr(const ExeRowCntrRequest& request, ExeRowCntrAnswer& answer) {
    return dbs_return(exec_row_cntr(request, answer));
}

}  // namespace tarv::driver
