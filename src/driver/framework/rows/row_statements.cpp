#include "driver/framework/rows/row_statements.h"

#include "driver/common/resources.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/table.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

dbs_stmt* flush_and_find(dbs_table& table, StatementKind kind, uint32_t options, ColumnList where,
                         ColumnList set = {}) {
    return flush_array_insert(table) < 0 ? nullptr : find_sql_stmt(table, kind, options, where, set);
}

int execute_and_break(dbs_table& table, dbs_stmt* statement, const char* key, const char* values, uint32_t mode = 0) {
    if (!statement) return -1;
    Outcome outcome;
    outcome.note(dbs_stmt_execute(*statement, key, values, mode));
    outcome.note(dbs_stmt_break(*statement));
    if (outcome.result() < 0) return -1;
    dbs_note_lock(table.session, table.dd);
    return 0;
}

}  // namespace

ColumnList primary_key_parts(const dbs_dd& dd) {
    const dbs_index* primary = dbs_dd_find_index(dd, kPrimaryIndex);
    if (primary && !primary->parts.empty()) return primary->parts;
    dbs_errno = E_QDM_BAD_KEY;
    return {};
}

uint32_t whole_row_options(const dbs_dd& dd) {
    return kStmtReadByKey | (dd.n_mlf > 0 ? kStmtAllLanguages : 0u);
}

uint32_t parent_check_options() {
    return kStmtFindByKey | (dbs_settings().dbsinit & kOptimisticReferenceChecks ? 0u : kStmtSharedLock);
}

int read_by_key(dbs_table& table, uint32_t options, ColumnList where, std::string_view key, Row row) {
    dbs_stmt* statement = flush_and_find(table, StatementKind::kSelect, options, where);
    if (!statement) return -1;
    Outcome outcome;
    if (dbs_stmt_execute(*statement, key.data(), nullptr, 0) < 0 || dbs_stmt_fetch(*statement, row.data()) < 0) {
        outcome.note(dbs_fail(dbs_errno == E_QDM_END_OF_FILE ? E_QDM_NO_RECORD : dbs_errno));
    } else if (options & (kStmtLock | kStmtSharedLock)) {
        dbs_note_lock(table.session, table.dd);
    }
    outcome.note(dbs_stmt_break(*statement));
    return outcome.result();
}

int read_by_primary_key(dbs_table& table, uint32_t options, ConstRow key_row, Row row) {
    const ColumnList primary = primary_key_parts(table.dd);
    return primary.empty() ? -1 : read_by_key(table, options, primary, dbs_key_from_row(key_row, primary), row);
}

int insert_row(dbs_table& table, ConstRow row, uint32_t mode) {
    // The held-back rows may be duplicates, which must not be blamed on a row that may not.
    const bool joins_held_back = (mode & kExecuteMayHoldBack) != 0;
    if (!joins_held_back && flush_array_insert(table) < 0) return -1;
    dbs_stmt* statement = find_sql_stmt(table, StatementKind::kInsert, kStmtAllValues, {});
    if (!statement) return -1;
    table.holds_back_inserts = joins_held_back && !(mode & kExecuteWithHeldBack);
    return execute_and_break(table, statement, nullptr, row.data(), mode);
}

int update_by_key(dbs_table& table, ColumnList where, std::string_view key, ColumnList set, std::string_view values,
                  uint32_t options) {
    options |= kStmtListedWhere | kStmtListedValues;
    dbs_stmt* statement = flush_and_find(table, StatementKind::kUpdate, options, where, set);
    return execute_and_break(table, statement, key.data(), values.data());
}

int delete_by_key(dbs_table& table, ColumnList where, std::string_view key, uint32_t options) {
    dbs_stmt* statement = flush_and_find(table, StatementKind::kDelete, options | kStmtListedWhere, where);
    return execute_and_break(table, statement, key.data(), nullptr);
}

int start_scan(dbs_table& table, dbs_stmt& scan, uint32_t options) {
    scan.options = kStmtWholeRow | options;
    if (flush_array_insert(table) < 0 || dbs_stmt_open(table, scan) < 0) return -1;
    if (dbs_stmt_execute(scan, nullptr, nullptr, 0) < 0) {
        const KeepErrno keep;
        dbs_stmt_close(scan);
        return -1;
    }
    dbs_note_lock(table.session, table.dd);
    return 0;
}

int ignoring_error(int32_t error, int result) {
    if (result >= 0 || dbs_errno != error) return result;
    dbs_errno = 0;
    return 0;
}

}  // namespace tarv::driver
