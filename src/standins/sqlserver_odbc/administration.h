#pragma once

// The T-SQL of SQL Server's administration: databases and their recovery model and owner, logins, database users and
// roles, grants, the server's configuration values and its shutdown. A login is a role of PostgreSQL that logs in,
// whose password reaches the server only as a SCRAM verifier; a database is its schema "D.dbo"; a database user is
// its login's USAGE of that schema, and a database role a role without login. What PostgreSQL has no place for (files
// and their sizes, recovery models, configuration values) are rows of the schema msql, which the views of sys read.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/export.h"
#include "standins/call_level/token_spans.h"
#include "standins/postgres/connection.h"
#include "standins/sqlserver_odbc/diagnostics.h"

namespace tarv::sqlserver_odbc {

enum class AdminKind {
    kCreateDatabase,
    kDropDatabase,
    kSetRecovery,
    kSetOwner,
    kCreateLogin,
    kDropLogin,
    kAlterLogin,
    kCreateRole,
    kDropRole,
    kGrantDatabaseRight,
    kCreateUser,
    kDropUser,
    kAddMember,
    kGrantTableRights,
    kCheckDatabase,
    kDumpTransaction,
    kConfigure,
    kReconfigure,
    kShutdown,
};

/// One administration statement, taken apart. Names are as the statement writes them.
struct Administration {
    AdminKind kind;
    std::vector<std::string> names;  // the database, login, role or user, in the statement's order
    std::vector<std::string> texts;  // the values of its literals
    std::vector<int64_t> numbers;
    std::string word;  // a recovery model, or the rights of a grant
};

/// Nothing when the statement is none of administration's; else its translation, or why it is refused. A query of the
/// views of sys is a SELECT on the schema msql.
std::optional<std::variant<Translation, Refusal>> translate_administration(call_level::TokenSpan tokens);

/// Runs the statement on the connection, whose current database is `catalog`; nothing when it succeeded.
TARV_EXPORT std::optional<Diagnostic> administer(postgres::Connection& connection, const std::string& catalog,
                                                 const Administration& statement);

/// Whether the connection's role may administer the server, as a member of sysadmin may: a superuser of the server,
/// the environment's own account, or a member of the sysadmins' role.
bool is_sysadmin(postgres::Connection& connection);

/// An SQL condition: the row `role` of pg_roles is a sysadmin's.
std::string sysadmin_condition(std::string_view role);

/// The statement that gives the sysadmins the use of `database`, which its maker runs.
std::string sysadmins_use(const std::string& database);

/// The schema of a database.
std::string schema_of_database(const std::string& name);

/// The tables and views of the catalog, in the schema msql, and the query that tells whether they are there.
std::string_view administration_installation();
std::string_view administration_installed();

}  // namespace tarv::sqlserver_odbc
