#include "driver/framework/rows/statement_cache.h"

#include <algorithm>
#include <utility>

#include "driver/framework/server/outcome.h"
#include "driver/framework/server/session.h"

namespace tarv::driver {
namespace {

/// A table's usual mix fits: a read with and one without a lock, an insert, an update and a delete.
constexpr size_t kCachedStatements = 5;

int send_held_back_rows(dbs_table& table) {
    if (!std::exchange(table.holds_back_inserts, false)) return 0;
    for (const auto& statement : table.statements) {
        if (statement->kind == StatementKind::kInsert) {
            return dbs_stmt_execute(*statement, nullptr, nullptr, kExecuteOnlyHeldBack);
        }
    }
    return 0;
}

int evict_oldest(dbs_table& table) {
    Outcome outcome;
    outcome.note(send_held_back_rows(table));
    outcome.note(dbs_stmt_close(*table.statements.back()));
    table.statements.pop_back();
    return outcome.result();
}

dbs_stmt* make_new_sql_stmt(dbs_table& table, StatementKind kind, uint32_t options, ColumnList where_cols,
                            ColumnList value_cols) {
    auto statement = std::make_unique<dbs_stmt>();
    statement->kind = kind;
    statement->options = options;
    statement->where_cols.assign(where_cols.begin(), where_cols.end());
    statement->value_cols.assign(value_cols.begin(), value_cols.end());
    if (dbs_stmt_open(table, *statement) < 0) return nullptr;
    const bool has_room = table.statements.size() < kCachedStatements || evict_oldest(table) == 0;
    table.statements.insert(table.statements.begin(), std::move(statement));
    return has_room ? table.statements.front().get() : nullptr;
}

}  // namespace

dbs_stmt* find_sql_stmt(dbs_table& table, StatementKind kind, uint32_t options, ColumnList where_cols,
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

int flush_array_insert(dbs_table& table) {
    Outcome outcome;
    outcome.note(send_held_back_rows(table));
    if (table.shadow) outcome.note(send_held_back_rows(*table.shadow));
    return outcome.result();
}

int flush_array_inserts(dbs_session& session) {
    Outcome outcome;
    for (auto& [dd, table] : session.tables) outcome.note(flush_array_insert(table));
    return outcome.result();
}

int close_sql_stmts(dbs_table& table) {
    Outcome outcome;
    while (!table.statements.empty()) outcome.note(evict_oldest(table));
    return outcome.result();
}

}  // namespace tarv::driver
