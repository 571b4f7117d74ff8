#pragma once

// The connection of the process, and how statements run on it. Internal to the management operations.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::msql_admin {

struct ServerState {
    SQLHENV environment = nullptr;
    SQLHDBC connection = nullptr;
    bool connected = false;
    int32_t major = 0, minor = 0;
    std::string collation;
    std::string data_root;
    std::string database;  // the connection's current one, once a USE has chosen it
};

ServerState& server();

/// How a statement that fails is treated.
enum class Failure {
    kReported,  // recorded as the last error and reported as an event
    kRecorded,  // recorded only
    kQuiet,     // neither
};

/// Runs a statement that gives no rows. Its text is never part of what a failure leaves behind, so it may hold a
/// password.
bool run_statement(std::string_view sql, Failure failure = Failure::kReported);
/// The rows of a query, each value as text (empty for NULL).
using Row = std::vector<std::string>;
std::optional<std::vector<Row>> run_query(std::string_view sql, size_t columns, Failure failure = Failure::kReported);
/// The first value of a query's first row, or nothing when it has no row or failed.
std::optional<std::string> query_value(std::string_view sql, Failure failure = Failure::kReported);

/// Makes the database the connection's current one.
bool use_database(std::string_view name, Failure failure = Failure::kReported);

/// [name]; the caller has checked that it is an identifier.
std::string bracketed(std::string_view name);
/// N'text', each quote doubled.
std::string unicode_literal(std::string_view text);

/// The failure of an ODBC call on a handle: its first diagnostic becomes the last error, reported unless kRecorded.
/// When the diagnostic cannot be asked for, only that is reported, and the last error stays as it was.
void record_odbc_failure(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN result, Failure failure);
/// A failure of this module.
void record_failure(Failure failure, std::string message);
/// A name that is no identifier, or a password that no statement may hold: the operation fails as a statement would.
bool refuse_name(std::string_view name);
bool refuse_password(std::string_view password);

/// Whether a connection is open, else a failure recorded and reported.
bool needs_connection();

}  // namespace tarv::msql_admin
