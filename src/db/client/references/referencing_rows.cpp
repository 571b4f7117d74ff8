/*
 * Finds the child rows that hold a given key, and reports that there is one, deletes them or gives
 * them a new key. Each entry point goes through reffun_query, which builds a statement, binds the
 * key and copies the rows out before closing it. For a delete or an update, change_referencing
 * then takes the copies one by one through a row command, which may set off further cascades. Key
 * rows must have the layout of the cursor's own table, because its columns are used to read them.
 */
#include "db/client/references/referencing_rows.h"

#include <cstdio>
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

// kAnyRow asks for one row as proof of existence; kAllRows selects whole rows for update.
enum class Wanted { kAnyRow, kAllRows };

// Markers count from 1, since the size is taken after the name is added. Columns a and b of table
// t give " FROM t  WHERE { a ,b } = { :1 ,:2 }".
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
    // One column is enough to show that a row exists. Without a primary key it is the first
    // reference column, so the column list must not be empty.
    return "SELECT " + (primary_key.empty() ? columns.front() : primary_key.front())->name.str() + source +
           " AS SET WITH 1 ROWS ";
}

/// The rows are over, or the statement has failed.
DbStatus end_of_rows(DbStatus fetched) {
    // A fetch that fails with code 0 also counts as the end of the rows.
    const bool at_end =
        fetched.error() == 0 || fetched.error() == E_QDM_END_OF_FILE || fetched.error() == E_QDM_NO_RECORD;
    return at_end ? DbStatus() : fetched;
}

DbStatus bind_key(ClientStatement& statement, ColumnList columns, ConstRow key) {
    for (size_t part = 0; part < columns.size(); ++part) {
        const int number = static_cast<int>(part) + 1;
        // Starts as a failure, so that a column of a type that cannot be bound falls through to
        // the same report as a failed binding.
        DbStatus bound = DbFailure{E_QDM_ILLEGAL_STATE};
        if (c_can_bind(*columns[part])) {
            bound = c_bind_columns(statement, number, columns.subspan(part, 1), key);
        } else {
            std::fprintf(stderr, "Illegal qdm_type : %d\n", columns[part]->type);
        }
        if (!bound) return c_failure(bound.error(), "Bind_variable", "Binding of variable %d failed", number);
    }
    return {};
}

DbStatus fetch_rows(dbc_cursor& cursor, ClientStatement& statement, ConstRow row, Wanted wanted,
                    std::vector<std::string>& rows) {
    if (const DbStatus executed = qdm_status(statement.exec(cursor.state->compnr)); !executed) return executed;
    for (DbStatus fetched = qdm_status(statement.fetch());; fetched = qdm_status(statement.fetch())) {
        if (!fetched) return end_of_rows(fetched);
        // Each fetch overwrites the same buffer, so the row is copied before the next one.
        rows.emplace_back(as_text(row));
        if (wanted == Wanted::kAnyRow) return {};
    }
}

DbStatus run_query(dbc_cursor& cursor, ColumnList columns, ConstRow key, Wanted wanted,
                   std::vector<std::string>& rows) {
    std::string row(as_text(cursor.table().default_row));
    RowReceiver receiver;
    // The fetches fill this string through the receiver, so it is declared before the statement
    // and must not be resized while that is in use.
    receiver.aim_at(cursor.table(), row);
    const std::string text = query_text(cursor.table(), columns, wanted);
    DbResult<std::unique_ptr<ClientStatement>> parsed =
        c_parse_statement(text, cursor.state->transaction->trans_id, StatementPurpose::kReferences, receiver);
    if (!parsed) return c_failure(parsed.error(), "Sql_parse", "Sql_parse failed; query: '%s'", text.c_str());
    ClientStatement& statement = **parsed;

    DbStatus result = bind_key(statement, columns, key);
    if (result) result = fetch_rows(cursor, statement, row, wanted, rows);
    // A failed close outweighs the query's own error.
    if (const DbStatus closed = qdm_status(statement.close()); !closed) return closed;
    return result;
}

/// The query is over before any row is changed, since a change may start further queries on the same table. Its
/// outcome stays in `qdm_errno`, which is 0 when the rows have ended: the messages that the change logs after it name
/// that, and not the end of the rows that the statement told.
DbStatus reffun_query(dbc_cursor& cursor, ColumnList columns, ConstRow key, Wanted wanted,
                      std::vector<std::string>& rows) {
    const DbStatus outcome = run_query(cursor, columns, key, wanted, rows);
    qdm_errno = outcome.error();
    return outcome;
}

/// Locks the row and reads it afresh.
DbResult<bool> still_refers(dbc_cursor& cursor, Row row, ColumnList columns, ConstRow key) {
    // The row's primary key must still be intact, as the read goes by it and then replaces the
    // stale copy. A row that is gone or now holds other values gives false; other read errors end
    // the whole change.
    const DbStatus read = c_read_by_primary_key(cursor, READ_EQ_LOCK, row);
    if (read) return qpd_compare_rows(row, key, columns) == 0;
    if (read.error() == E_QDM_NO_RECORD) return false;
    return DbFailure{read.error()};
}

DbResult<int> change_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, ConstRow new_key,
                                 uint32_t flags) {
    std::vector<std::string> rows;
    if (const DbStatus queried = reffun_query(cursor, columns, key, Wanted::kAllRows, rows); !queried) {
        return DbFailure{queried.error()};
    }
    // Taken once from the new key row and then stored into each child, as they all get the same
    // values.
    const std::string new_values = new_key.empty() ? "" : qpd_key_from_row(new_key, columns);
    // The cascades of one row may have changed or deleted the next.
    const ParentChange change = new_key.empty() ? ParentChange::kDelete : ParentChange::kUpdate;
    const bool rereads = c_ref_placement(cursor).on(change).has_cascades;
    const int command = new_key.empty() ? DB_DELETE_INTERNAL : DB_UPDATE_INTERNAL;
    int count = 0;
    for (std::string& row : rows) {
        // The first changed row needs no second look, because nothing has happened since the
        // query. Say A, B and C were found and deleting A also removes B: B is read again, not
        // found and skipped, C is read again and deleted, and the result is 2.
        const DbResult<bool> refers = rereads && count > 0 ? still_refers(cursor, row, columns, key) : true;
        if (!refers) return DbFailure{refers.error()};
        if (!*refers) continue;
        ++count;
        // Comes before the new key is stored, so the lock is entered with the row's old values,
        // which matters where the reference columns are part of its primary key.
        if (dlock_put(*cursor.session_table, row, LockMode::kDelayed) < 0) return qdm_failure();
        if (!new_key.empty()) qpd_row_from_key(row, new_values, columns);
        if (const DbStatus changed = c_exec_command(cursor, row, command, flags); !changed) {
            return DbFailure{changed.error()};
        }
    }
    return count;
}

}  // namespace

DbStatus reffun_check_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key) {
    std::vector<std::string> rows;
    if (const DbStatus queried = reffun_query(cursor, columns, key, Wanted::kAnyRow, rows); !queried) return queried;
    // The bare code is returned without a message of its own, and the row that was found is
    // dropped.
    return rows.empty() ? DbStatus() : DbStatus(DbFailure{E_QDM_REF_EXISTS});
}

DbResult<int> reffun_delete_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, uint32_t flags) {
    // The empty new key is what selects the delete command.
    return change_referencing(cursor, columns, key, {}, flags);
}

DbResult<int> reffun_update_referencing(dbc_cursor& cursor, ColumnList columns, ConstRow key, ConstRow new_key,
                                        uint32_t flags) {
    // Here new_key must not be empty, since change_referencing would take that for a delete.
    return change_referencing(cursor, columns, key, new_key, flags);
}

}  // namespace tarv
