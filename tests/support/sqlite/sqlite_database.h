// SQLite on a database in memory: the outside judge of the differential tests and the yardstick of the benchmarks.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tarv::test {

/// A failed statement: SQLite's message and the statement's text.
class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A value of a result row as SQLite gives it; a BLOB is read as text.
using SqliteValue = std::variant<std::monostate, int64_t, double, std::string>;
using SqliteRow = std::vector<SqliteValue>;

class SqliteDatabase {
public:
    /// Opens ":memory:"; throws SqliteError when it cannot.
    SqliteDatabase();
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    /// For registering functions and collations.
    sqlite3* handle() const { return database_; }

    /// Runs statements that return no rows (several, separated by semicolons).
    void execute(const std::string& text);

    /// Runs one query and returns its rows. A failure, the errors that registered functions raise included, is
    /// thrown as SqliteError.
    std::vector<SqliteRow> query(const std::string& text);

    /// Runs one query to its end and returns the number of rows, without keeping them.
    size_t count(const std::string& text);

private:
    sqlite3_stmt* prepared(const std::string& text);
    [[noreturn]] void fail(const std::string& text);

    sqlite3* database_ = nullptr;
};

}  // namespace tarv::test
