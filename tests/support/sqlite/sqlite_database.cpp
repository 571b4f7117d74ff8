/*
 * Wraps one in-memory SQLite connection and turns its error codes into exceptions that carry the
 * statement's text. Queries are compiled by `prepared`, stepped to their end and finalized by a
 * guard, also when an exception passes through. That matters for closing, because SQLite does not
 * close a connection that still has open statements.
 */
#include "support/sqlite/sqlite_database.h"

#include <memory>

namespace tarv::test {
namespace {

struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

// Text and BLOBs both take the default branch. The length comes from SQLite, so NUL bytes inside a
// value survive, and an empty BLOB, whose pointer is null, becomes an empty string.
SqliteValue value_of(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return int64_t{sqlite3_column_int64(statement, column)};
        case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
        default: {
            const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
            return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(statement, column)));
        }
    }
}

}  // namespace

SqliteDatabase::SqliteDatabase() {
    // SQLite usually hands out a connection even when opening fails. It is closed here because the
    // destructor does not run for a constructor that throws, and the message is copied first
    // because it belongs to the connection.
    if (sqlite3_open(":memory:", &database_) != SQLITE_OK) {
        const std::string message = database_ ? sqlite3_errmsg(database_) : "out of memory";
        sqlite3_close(database_);
        throw SqliteError("cannot open an SQLite database in memory: " + message);
    }
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close(database_);
}

void SqliteDatabase::fail(const std::string& text) {
    throw SqliteError(std::string(sqlite3_errmsg(database_)) + " in " + text);
}

void SqliteDatabase::execute(const std::string& text) {
    char* message = nullptr;
    if (sqlite3_exec(database_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The message is SQLite's own allocation, so it is copied and freed before the throw.
        const std::string reason = message ? message : sqlite3_errmsg(database_);
        sqlite3_free(message);
        throw SqliteError(reason + " in " + text);
    }
}

// The caller owns the statement. Only the first statement of `text` is compiled; the place where
// the rest begins is not asked for.
sqlite3_stmt* SqliteDatabase::prepared(const std::string& text) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, text.c_str(), static_cast<int>(text.size()), &statement, nullptr) != SQLITE_OK)
        fail(text);
    return statement;
}

std::vector<SqliteRow> SqliteDatabase::query(const std::string& text) {
    const Statement statement(prepared(text));
    std::vector<SqliteRow> rows;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        SqliteRow& row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) row.push_back(value_of(statement.get(), i));
    }
    // The loop also stops on an error. `fail` reads the message before the guard finalizes the
    // statement.
    if (step != SQLITE_DONE) fail(text);
    return rows;
}

// Steps through the rows as `query` does but reads no column: three rows mean three SQLITE_ROW
// results, then SQLITE_DONE.
size_t SqliteDatabase::count(const std::string& text) {
    const Statement statement(prepared(text));
    size_t rows = 0;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) ++rows;
    if (step != SQLITE_DONE) fail(text);
    return rows;
}

}  // namespace tarv::test
