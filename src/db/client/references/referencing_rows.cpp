#include "db/client/references/referencing_rows.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db/client/client.h"
#include "db/client/delayed_locks.h"
#include "db/client/failures.h"
#include "db/client/find_commands.h"
#include "db/client/references/placement.h"
#include "db/client/row_commands.h"
#include "db/dictionary/keys.h"

namespace tarv {
namespace {

enum class Wanted { kAnyRow, kAllRows };

std::string query_text(const qpd_table& table, ColumnList columns, Wanted wanted) {
    std::vector<std::string> names;
    std::vector<std::string> markers;
    for (const qpd_column* column : columns) {
        names.push_back(column->name.str());
        markers.push_back(formatted(":%zu", names.size()));
    }
    const std::string source = formatted(" FROM %s  WHERE { %s } = { %s }", table.name.c_str(),
                                         join(names, " ,").c_str(), join(markers, " ,").c_str());
    if (wanted == Wanted::kAllRows) return "SELECT FOR UPDATE " + table.name.str() + ".*" + source;
    const ColumnVector primary_key = qpd_primary_key_columns(table);
    return "SELECT " + (primary_key.empty() ? columns.front() : primary_key.front())->name.str() + source +
           " AS SET WITH 1 ROWS ";
}

int reffun_fetch_status() {
    const bool at_end = qdm_errno == 0 || qdm_errno == E_QDM_END_OF_FILE || qdm_errno == E_QDM_NO_RECORD;
    return at_end ? qdm_errno = 0 : -1;
}

/// The query is over before any row is changed, since a change may start further queries on the same table.
int reffun_query(dbc_cursor& cursor, ColumnList columns, ConstRow key, Wanted wanted, std::vector<std::string>& rows) {
    std::string row(as_text(cursor.table().default_row));
    RowReceiver receiver;
    receiver.aim_at(cursor.table(), row);
    const std::string text = query_text(cursor.table(), columns, wanted);
    DbResult<std::unique_ptr<ClientStatement>> parsed =
        c_parse_statement(text, cursor.state->transaction->trans_id, StatementPurpose::kReferences, receiver);
    if (!parsed) return qdm_fail(parsed.error(), "Sql_parse", "Sql_parse failed; query: '%s'", text.c_str());
    const std::unique_ptr<ClientStatement> statement = std::move(*parsed);

    const int result = [&] {
        for (size_t part = 0; part < columns.size(); ++part) {
            const int number = static_cast<int>(part) + 1;
            if (!c_can_bind(*columns[part])) {
                std::fprintf(stderr, "Illegal qdm_type : %d\n", columns[part]->type);
                qdm_errno = E_QDM_ILLEGAL_STATE;
            } else if (const DbStatus bound = c_bind_columns(*statement, number, columns.subspan(part, 1), key); bound) {
                continue;
            } else {
                qdm_errno = bound.error();
            }
            return qdm_fail(qdm_errno, "Bind_variable", "Binding of variable %d failed", number);
        }
        if (statement->exec(cursor.state->compnr) != 0) return -1;
        while (statement->fetch() == 0) {
            rows.push_back(row);
            if (wanted == Wanted::kAnyRow) return 0;
        }
        return reffun_fetch_status();
    }();
    // A failed close outweighs the query's own error.
    const int32_t error = qdm_errno;
    if (statement->close() != 0) return -1;
    qdm_errno = error;
    return result;
}

/// Locks the row and reads it afresh. Nothing, with the reason, when that fails.
std::optional<bool> still_refers(dbc_cursor& cursor, Row row, ColumnList columns, ConstRow key) {
    const DbStatus read = c_read_by_primary_key(cursor, READ_EQ_LOCK, row);
    if (read) return qpd_compare_rows(row, key, columns) == 0;
    qdm_errno = read.error();
    return read.error() == E_QDM_NO_RECORD ? std::optional(false) : std::nullopt;
}

int change_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, ConstRow new_key, uint32_t flags) {
    std::vector<std::string> rows;
    if (reffun_query(cursor, columns, key, Wanted::kAllRows, rows) != 0) return -1;
    const std::string new_values = new_key.empty() ? "" : qpd_key_from_row(new_key, columns);
    // The cascades of one row may have changed or deleted the next.
    const ParentChange change = new_key.empty() ? ParentChange::kDelete : ParentChange::kUpdate;
    const bool rereads = c_ref_placement(cursor).on(change).has_cascades;
    int count = 0;
    for (std::string& row : rows) {
        const std::optional<bool> refers = rereads && count > 0 ? still_refers(cursor, row, columns, key) : true;
        if (!refers) return -1;
        if (!*refers) continue;
        ++count;
        dlock_put(*cursor.session_table, row, LockMode::kDelayed);
        if (!new_key.empty()) qpd_row_from_key(row, new_values, columns);
        if (qdm_answer(c_exec_command(cursor, row, new_key.empty() ? DB_DELETE_INTERNAL : DB_UPDATE_INTERNAL, flags)) !=
            0)
            return -1;
    }
    return count;
}

}  // namespace

int reffun_check_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key) {
    std::vector<std::string> rows;
    if (reffun_query(cursor, columns, key, Wanted::kAnyRow, rows) != 0) return -1;
    return rows.empty() ? 0 : qdm_fail(E_QDM_REF_EXISTS);
}

int reffun_delete_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, uint32_t flags) {
    return change_referencing(cursor, columns, key, {}, flags);
}

int reffun_update_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, ConstRow new_key, uint32_t flags) {
    return change_referencing(cursor, columns, key, new_key, flags);
}

}  // namespace tarv
