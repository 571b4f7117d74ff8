// Logins, database groups, database users and their rights.
#include "driver/admin/msql/management.h"
#include "driver/admin/msql/session.h"
#include "util/strings.h"

namespace tarv::msql_admin {
namespace {

constexpr std::string_view kTableRights[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};

/// Whether the current database has the principal of the type: 'S' a user, 'R' a group.
bool has_principal(std::string_view name, std::string_view database, char type) {
    if (!is_msql_identifier(name) || !use_database(database, Failure::kQuiet)) return false;
    return query_value(formatted("SELECT name FROM sys.database_principals WHERE name = %s AND type = '%c'",
                                 unicode_literal(name).c_str(), type),
                       Failure::kQuiet)
        .has_value();
}

/// The statement, in the database, on a name that must be an identifier.
int in_database(std::string_view database, std::string_view name, const std::string& statement) {
    if (refuse_name(name) || !use_database(database)) return 1;
    return run_statement(statement) ? 0 : 1;
}

int grant_rights(std::string_view table, std::string_view grantee) {
    for (const std::string_view right : kTableRights) {
        if (!run_statement("GRANT " + std::string(right) + " ON [dbo]." + bracketed(table) + " TO " +
                           bracketed(grantee))) {
            return 1;
        }
    }
    return 0;
}

}  // namespace

int msqlLoginExists(std::string_view name) {
    if (!is_msql_identifier(name)) return 1;
    return query_value(
               "SELECT name FROM sys.server_principals WHERE name = " + unicode_literal(name) + " AND type = 'S'",
               Failure::kQuiet)
               ? 0
               : 1;
}

int msqlAddLogin(std::string_view name, std::string_view password, std::string_view default_database) {
    if (refuse_name(name) || refuse_password(password)) return 1;
    if (!default_database.empty() && refuse_name(default_database)) return 1;
    std::string statement = "CREATE LOGIN " + bracketed(name) + " WITH PASSWORD = " + unicode_literal(password);
    if (!default_database.empty()) statement += ", DEFAULT_DATABASE = " + bracketed(default_database);
    return run_statement(statement + ", CHECK_POLICY = OFF") ? 0 : 1;
}

int msqlDropLogin(std::string_view name) {
    if (refuse_name(name)) return 1;
    return run_statement("DROP LOGIN " + bracketed(name)) ? 0 : 1;
}

int msqlChangeLoginPassword(std::string_view login, std::string_view old_password, std::string_view new_password) {
    if (msqlLoginExists(login) != 0) return 1;
    if (new_password.find('"') != std::string_view::npos || old_password.find('"') != std::string_view::npos) {
        record_failure(Failure::kRecorded, "A password may hold no double quote");
        return 1;
    }
    std::string statement = "ALTER LOGIN " + bracketed(login) + " WITH PASSWORD = " + unicode_literal(new_password);
    if (!old_password.empty()) statement += " OLD_PASSWORD = " + unicode_literal(old_password);
    return run_statement(statement, Failure::kRecorded) ? 0 : 1;
}

int msqlGroupExists(std::string_view group, std::string_view database) {
    return has_principal(group, database, 'R') ? 0 : 1;
}

int msqlAddGroup(std::string_view group, std::string_view database) {
    if (const int failed = in_database(database, group, "CREATE ROLE " + bracketed(group))) return failed;
    // Create table, then create procedure, each reported as it fails.
    if (!run_statement("GRANT CREATE TABLE TO " + bracketed(group))) return 1;
    return run_statement("GRANT CREATE PROCEDURE TO " + bracketed(group)) ? 0 : 1;
}

int msqlDropGroup(std::string_view group, std::string_view database) {
    return in_database(database, group, "DROP ROLE " + bracketed(group));
}

int msqlUserExists(std::string_view user, std::string_view database) {
    return has_principal(user, database, 'S') ? 0 : 1;
}

int msqlAddUser(std::string_view user, std::string_view login, std::string_view group, std::string_view database) {
    const std::string_view name = user.empty() ? login : user;
    if (refuse_name(login) || refuse_name(group)) return 1;
    if (const int failed =
            in_database(database, name, "CREATE USER " + bracketed(name) + " FOR LOGIN " + bracketed(login))) {
        return failed;
    }
    // A user outside the group has none of its rights, so the membership counts as much as the user.
    return run_statement("ALTER ROLE " + bracketed(group) + " ADD MEMBER " + bracketed(name)) ? 0 : 1;
}

int msqlDropUser(std::string_view user, std::string_view database) {
    return in_database(database, user, "DROP USER " + bracketed(user));
}

int msqlGrantTablePrivileges(std::string_view database, std::string_view table, std::string_view grantee) {
    if (!is_msql_identifier(table) || !use_database(database, Failure::kQuiet)) return 1;
    if (!query_value("SELECT name FROM sys.tables WHERE name = " + unicode_literal(table), Failure::kQuiet)) return 1;
    if (refuse_name(grantee)) return 1;
    return grant_rights(table, grantee);
}

int msqlGrantAllTablesPrivileges(std::string_view database, std::string_view grantee) {
    if (msqlGetDatabase(database, true) != 0 || !use_database(database)) return 1;
    const auto tables = run_query("SELECT name FROM sys.tables WHERE is_ms_shipped = 0", 1, Failure::kQuiet);
    if (!tables || refuse_name(grantee)) return 1;
    for (const Row& table : *tables) {
        if (refuse_name(table.front()) || grant_rights(table.front(), grantee) != 0) return 1;
    }
    return 0;
}

}  // namespace tarv::msql_admin
