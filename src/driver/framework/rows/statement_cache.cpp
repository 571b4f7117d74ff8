#include "driver/framework/rows/statement_cache.h"

#include <algorithm>
#include <utility>

#include "driver/framework/server/outcome.h"
#include "driver/framework/server/session.h"

namespace tarv::driver {
namespace {

/// A table's usual mix fits: a read with and one without a lock, an insert, an update and a delete.
constexpr size_t kCachedStatements = 5;

DbStatus send_held_back_rows(dbs_table& table) {
    if (!std::exchange(table.holds_back_inserts, false)) return {};
    for (const auto& statement : table.statements) {
        if (statement->kind == StatementKind::kInsert) {
            return dbs_stmt_execute(*statement, nullptr, nullptr, kExecuteOnlyHeldBack);
        }
    }
    return {};
}

DbStatus evict_oldest(dbs_table& table) {
    Outcome outcome;
    outcome.note(send_held_back_rows(table));
    outcome.note(dbs_stmt_close(*table.statements.back()));
    table.statements.pop_back();
    return outcome.status();
}

DbResult<dbs_stmt*> make_new_sql_stmt(dbs_table& table, StatementKind kind, uint32_t options, ColumnList where_cols,
                                      ColumnList value_cols) {
    auto statement = std::make_unique<dbs_stmt>();
    statement->kind = kind;
    statement->options = options;
    statement->where_cols.assign(where_cols.begin(), where_cols.end());
    statement->value_cols.assign(value_cols.begin(), value_cols.end());
    if (DbStatus status = dbs_stmt_open(table, *statement); !status) return DbFailure{status.error()};
    const DbStatus room = table.statements.size() < kCachedStatements ? DbStatus() : evict_oldest(table);
    table.statements.insert(table.statements.begin(), std::move(statement));
    if (!room) return DbFailure{room.error()};
    return table.statements.front().get();
}

}  // namespace

DbResult<dbs_stmt*> find_sql_stmt(dbs_table& table, StatementKind kind, uint32_t options, ColumnList where_cols,
                                  ColumnList value_cols) {
    auto& statements = table.statements;
    const auto found = std::ranges::find_if(statements, [&](const auto& statement) {
        return statement->kind == kind && statement->options == options &&
               std::ranges::equal(statement->where_cols, where_cols) &&
               std::ranges::equal(statement->value_cols, value_cols);
    });
    if (found == statements.end()) return make_new_sql_stmt(table, kind, options, where_cols, value_cols);
    std::rotate(statements.begin(), found, found + 1);
    return statements.front().get();
}

DbStatus flush_array_insert(dbs_table& table) {
    Outcome outcome;
    outcome.note(send_held_back_rows(table));
    if (table.shadow) outcome.note(send_held_back_rows(*table.shadow));
    return outcome.status();
}

DbStatus flush_array_inserts(dbs_session& session) {
    Outcome outcome;
    for (auto& [dd, table] : session.tables) outcome.note(flush_array_insert(table));
    return outcome.status();
}

DbStatus close_sql_stmts(dbs_table& table) {
    Outcome outcome;
    while (!table.statements.empty()) outcome.note(evict_oldest(table));
    return outcome.status();
}

}  // namespace tarv::driver
