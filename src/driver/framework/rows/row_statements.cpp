/*
 * Runs single statements against a table: each call finds the cached statement for its kind and
 * column lists, executes it, fetches if it is a read, and breaks it so that it can be used again.
 * Reads, updates, deletes and scans first send the rows that the table holds back, so that they
 * work on those too; an insert does so unless it may join them. Keys and values are passed on as
 * bare pointers, so their images must be laid out in the order of the column lists. A scan is the
 * exception to the caching, and its statement belongs to the caller.
 */
#include "driver/framework/rows/row_statements.h"

#include "driver/common/resources.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/table.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

DbResult<dbs_stmt*> flush_and_find(dbs_table& table, StatementKind kind, uint32_t options, ColumnList where,
                                   ColumnList set = {}) {
    // A held-back row can fail here, so a caller may receive the error of an earlier insert
    // instead of one of its own statement.
    if (DbStatus status = flush_array_insert(table); !status) return DbFailure{status.error()};
    return find_sql_stmt(table, kind, options, where, set);
}

DbStatus execute_and_break(dbs_table& table, const DbResult<dbs_stmt*>& statement, const char* key, const char* values,
                           uint32_t mode = 0) {
    // Callers pass the result of the search unchecked; its failure is handed on and nothing is
    // executed.
    if (!statement) return statement.status();
    Outcome outcome;
    outcome.note(dbs_stmt_execute(**statement, key, values, mode));
    // The break follows a failed execution as well, because the statement goes back to the cache
    // either way.
    outcome.note(dbs_stmt_break(**statement));
    if (!outcome.status()) return outcome.status();
    dbs_note_lock(table.session, table.dd);
    return {};
}

// Leaves the statement unbroken, also on failure; that is the caller's part.
DbStatus fetch_one(dbs_stmt& statement, std::string_view key, Row row) {
    if (DbStatus status = dbs_stmt_execute(statement, key.data(), nullptr, 0); !status) return status;
    return dbs_stmt_fetch(statement, row.data());
}

}  // namespace

ColumnList primary_key_parts(const dbs_dd& dd) {
    const dbs_index* primary = dbs_dd_find_index(dd, kPrimaryIndex);
    if (primary && !primary->parts.empty()) return primary->parts;
    return {};
}

uint32_t whole_row_options(const dbs_dd& dd) {
    return kStmtReadByKey | (dd.n_mlf > 0 ? kStmtAllLanguages : 0u);
}

// Setting `kOptimisticReferenceChecks` in `dbsinit` leaves out the shared lock on the parent row.
uint32_t parent_check_options() {
    return kStmtFindByKey | (dbs_settings().dbsinit & kOptimisticReferenceChecks ? 0u : kStmtSharedLock);
}

DbStatus read_by_key(dbs_table& table, uint32_t options, ColumnList where, std::string_view key, Row row,
                     AfterRead after) {
    const DbResult<dbs_stmt*> statement = flush_and_find(table, StatementKind::kSelect, options, where);
    if (!statement) return statement.status();
    Outcome outcome;
    const DbStatus read = fetch_one(**statement, key, row);
    if (!read) {
        // A fetch reports a missing row as the end of the data. It is translated so that callers
        // can test for `E_QDM_NO_RECORD`.
        outcome.note(read.error() == E_QDM_END_OF_FILE ? DbStatus(DbFailure{E_QDM_NO_RECORD}) : read);
    } else if (options & (kStmtLock | kStmtSharedLock)) {
        dbs_note_lock(table.session, table.dd);
    }
    const DbStatus broken = dbs_stmt_break(**statement);
    // Applies only when the row has been read. After a failed read, the read's own error still
    // counts.
    if (!broken && read && after == AfterRead::kBreakIsIgnored) return dbs_tolerated();
    outcome.note(broken);
    return outcome.status();
}

DbStatus read_by_primary_key(dbs_table& table, uint32_t options, ConstRow key_row, Row row, AfterRead after) {
    const ColumnList primary = primary_key_parts(table.dd);
    if (primary.empty()) return DbFailure{E_QDM_BAD_KEY};
    // The key image is built before the fetch writes to `row`, which is why both may be the same
    // buffer.
    return read_by_key(table, options, primary, dbs_key_from_row(key_row, primary), row, after);
}

DbStatus insert_row(dbs_table& table, ConstRow row, uint32_t mode) {
    // The held-back rows may be duplicates, which must not be blamed on a row that may not.
    const bool joins_held_back = (mode & kExecuteMayHoldBack) != 0;
    if (!joins_held_back) {
        if (DbStatus status = flush_array_insert(table); !status) return status;
    }
    const DbResult<dbs_stmt*> statement = find_sql_stmt(table, StatementKind::kInsert, kStmtAllValues, {});
    if (!statement) return statement.status();
    // Set before the execution. `kExecuteMayHoldBack` alone gives true; together with
    // `kExecuteWithHeldBack`, or with a mode of 0, it is false.
    table.holds_back_inserts = joins_held_back && !(mode & kExecuteWithHeldBack);
    return execute_and_break(table, statement, nullptr, row.data(), mode);
}

DbStatus update_by_key(dbs_table& table, ColumnList where, std::string_view key, ColumnList set,
                       std::string_view values, uint32_t options) {
    // Added on every call, so callers pass just the options beyond these two.
    options |= kStmtListedWhere | kStmtListedValues;
    return execute_and_break(table, flush_and_find(table, StatementKind::kUpdate, options, where, set), key.data(),
                             values.data());
}

DbStatus delete_by_key(dbs_table& table, ColumnList where, std::string_view key, uint32_t options) {
    return execute_and_break(table, flush_and_find(table, StatementKind::kDelete, options | kStmtListedWhere, where),
                             key.data(), nullptr);
}

DbStatus start_scan(dbs_table& table, dbs_stmt& scan, uint32_t options) {
    // Replaces any options that `scan` had before.
    scan.options = kStmtWholeRow | options;
    if (DbStatus status = flush_array_insert(table); !status) return status;
    if (DbStatus status = dbs_stmt_open(table, scan); !status) return status;
    if (DbStatus status = dbs_stmt_execute(scan, nullptr, nullptr, 0); !status) {
        // The error of the execution is the one to report, so that of the close is dropped. After
        // a failure the caller has nothing left to close.
        static_cast<void>(dbs_stmt_close(scan));
        return status;
    }
    dbs_note_lock(table.session, table.dd);
    return {};
}

DbStatus ignoring_error(int32_t error, DbStatus status) {
    // Success and every other error pass through unchanged.
    return !status && status.error() == error ? dbs_tolerated() : status;
}

}  // namespace tarv::driver
