/*
 * Keeps one PostgreSQL connection tied to one schema and runs statements on it with text
 * parameters and text results. Opening logs in, asks the server whether the schema exists, and
 * only then stores its quoted name, which table() puts before a table's name. Reads and changes
 * share the connection, and a change is committed or rolled back before the call returns. Without
 * an open connection both report failure.
 */
#include "standins/vertex_db/database.h"

namespace tarv::vertex_db {
namespace {

std::vector<postgres::Parameter> parameters_of(const std::vector<std::string>& values) {
    std::vector<postgres::Parameter> parameters;
    for (const std::string& value : values) parameters.push_back({postgres::Type::kText, value});
    return parameters;
}

// A missing role is told by the words of the message, as in: role "x" does not exist. A failure
// that fits neither test counts as kNoServer.
OpenFailure failure_of(const postgres::Failure& failure) {
    if (failure.message.find("does not exist") != std::string::npos &&
        failure.message.find("role") != std::string::npos)
        return OpenFailure::kNoRole;
    if (failure.sqlstate == postgres::kInvalidPassword) return OpenFailure::kBadPassword;
    return OpenFailure::kNoServer;
}

}  // namespace

std::string quoted_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and does not end the
        // identifier early.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

OpenFailure Database::open(const std::string& schema, const std::string& server, const std::string& user,
                           const std::string& password) {
    const postgres::Login login{.user = user,
                                .password = password,
                                .server = server,
                                .search_path = "pg_catalog",
                                .is_installed = "SELECT true"};
    if (const postgres::Outcome failed = connection_.open(login)) return failure_of(*failed);
    const std::optional<TextRows> found = query("SELECT (to_regnamespace($1::text) IS NOT NULL)::text", {schema});
    // The login has succeeded by now, so the connection is dropped to keep is_open() false after a
    // failed open.
    if (!found || found->empty() || found->front().front() != "true") {
        connection_ = {};
        return OpenFailure::kNoSchema;
    }
    quoted_schema_ = quoted_identifier(schema);
    return OpenFailure::kNone;
}

std::string Database::table(std::string_view name) const {
    return quoted_schema_ + "." + std::string(name);
}

std::optional<TextRows> Database::query(const std::string& sql, const std::vector<std::string>& values) {
    if (!connection_.is_open()) return std::nullopt;
    const std::vector<postgres::Parameter> parameters = parameters_of(values);
    const postgres::Reply reply = connection_.run(postgres::Effect::kReads, {.sql = sql, .parameters = parameters});
    if (reply.failure) return std::nullopt;
    TextRows rows;
    for (int row = 0; row < reply.rows.size(); ++row) {
        std::vector<std::string>& values_of_row = rows.emplace_back();
        for (int column = 0; column < reply.rows.width(); ++column)
            values_of_row.emplace_back(reply.rows.value(row, column).value_or(""));
    }
    return rows;
}

bool Database::change(const std::string& sql, const std::vector<std::string>& values) {
    if (!connection_.is_open()) return false;
    const std::vector<postgres::Parameter> parameters = parameters_of(values);
    const postgres::Reply reply = connection_.run(postgres::Effect::kChanges, {.sql = sql, .parameters = parameters});
    // PostgreSQL refuses further statements in a failed transaction until it is rolled back.
    if (reply.failure) {
        connection_.rollback();
        return false;
    }
    return !connection_.commit();
}

}  // namespace tarv::vertex_db
