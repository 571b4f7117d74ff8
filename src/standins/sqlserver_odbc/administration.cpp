/*
 * Lets SQL Server's administration statements work on a PostgreSQL server.
 * translate_administration reads a statement's tokens with a Reader into a Translation, which
 * holds an Administration or a query, or into a Refusal; administer carries an Administration out
 * after a check of the rights. A database is a schema, a login or a role is a PostgreSQL role, and
 * the tables of msql keep what the server has no place for. The functions that carry out look
 * first and refuse with SQL Server's error numbers, then send their changes through run_all as
 * one; an empty Outcome means success.
 */
#include "standins/sqlserver_odbc/administration.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/process.h"
#include "standins/call_level/token_reader.h"
#include "standins/postgres/account_kinds.h"
#include "standins/postgres/owner_role.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

using call_level::TokenSpan;
using postgres::Effect;
using postgres::Token;
using Kind = Token::Kind;

// What server_property answers where the environment variable for the version or the collation is
// unset or empty.
constexpr std::string_view kDefaultVersion = "15.0.2000.5", kDefaultCollation = "Latin1_General_BIN2";
// In bytes, as size() counts them. A PostgreSQL server with its usual limits cuts a longer name to
// this length, and two accounts could then fall on one role.
constexpr size_t kLongestAccount = 63;

/// Walks the tokens of one statement.
class Reader : public call_level::TokenReader {
public:
    using TokenReader::TokenReader;

    /// A literal, N'...' or '...'.
    std::optional<std::string> text() {
        // The tokenizer makes two tokens of N'abc', the word N and the string, so the N is passed
        // over only where a string stands right behind it. An N with anything else behind it stays
        // where it is, for the caller to read or to refuse.
        if (at_ + 1 < tokens_.size() && tokens_[at_].kind == Kind::kWord &&
            equal_ignoring_case(tokens_[at_].text, "N") && tokens_[at_ + 1].kind == Kind::kString) {
            ++at_;
        }
        return literal();
    }
    // A minus sign that no number follows stays taken, so after an empty answer a caller cannot
    // try another reading from the same place. The callers here refuse the statement then.
    std::optional<int64_t> number() {
        const bool negative = take("-");
        if (at_ == tokens_.size() || tokens_[at_].kind != Kind::kNumber) return std::nullopt;
        const auto value = parse_integer<int64_t>(tokens_[at_].text);
        if (!value) return std::nullopt;
        ++at_;
        return negative ? -*value : *value;
    }
    Refusal refusal() const {
        // At the end there is no token to name, and `at_` would point one past the last. Elsewhere
        // the message names the token that the reader stands at, so a refusal has to be made
        // before the reader moves on.
        if (done()) return {kIncorrectSyntax, "Incorrect syntax near the end of the statement."};
        return {kIncorrectSyntax, formatted("Incorrect syntax near '%s'.", tokens_[at_].text.c_str())};
    }
};

using Parsed = std::variant<Translation, Refusal>;

// Wraps a statement for administer to carry out later. The password flag is set for CREATE LOGIN
// and ALTER LOGIN, whose texts hold passwords as the statement gave them.
Parsed administration(Administration statement, bool holds_password = false) {
    return Translation{.verb = Verb::kAdminister,
                       .administration = std::make_shared<const Administration>(std::move(statement)),
                       .holds_password = holds_password};
}

/// NAME = N'...', FILENAME = N'...', SIZE = #MB [, FILEGROWTH = #[MB]] in parentheses.
bool read_file(Reader& reader, Administration& statement) {
    if (!reader.take("( NAME =")) return false;
    const auto logical = reader.text();
    if (!logical || !reader.take(", FILENAME =")) return false;
    const auto physical = reader.text();
    if (!physical || !reader.take(", SIZE =")) return false;
    const auto size = reader.number();
    if (!size || !reader.take("MB")) return false;
    // Tells a FILEGROWTH that was not given from one of 0, which turns growth off.
    int64_t growth = -1;
    if (reader.take(", FILEGROWTH =")) {
        const auto given = reader.number();
        if (!given) return false;
        growth = *given;
        // The unit may be left out, so it does not matter whether it was there.
        reader.take("MB");
    }
    if (!reader.take(")")) return false;
    // Nothing is added before the closing parenthesis has been read. After the data file and the
    // log file, texts holds data name, data file, log name, log file, and numbers holds data size,
    // data growth, log size, log growth; the code that carries the statement out finds them by
    // these places.
    statement.texts.push_back(*logical);
    statement.texts.push_back(*physical);
    statement.numbers.push_back(*size);
    statement.numbers.push_back(growth);
    return true;
}

Parsed create_database(Reader& reader) {
    Administration statement{AdminKind::kCreateDatabase};
    const auto name = reader.name();
    if (!name) return reader.refusal();
    statement.names.push_back(*name);
    // The data file and the log file come together or not at all. Without ON PRIMARY the texts
    // stay empty, and by their number, 0 or 4, the two forms are told apart later.
    if (reader.take("ON PRIMARY")) {
        if (!read_file(reader, statement) || !reader.take("LOG ON") || !read_file(reader, statement))
            return reader.refusal();
    }
    if (!reader.done()) return reader.refusal();
    return administration(std::move(statement));
}

/// CREATE LOGIN [L] WITH PASSWORD = N'...' [, DEFAULT_DATABASE = [D]] [, CHECK_POLICY = OFF]
Parsed create_login(Reader& reader) {
    Administration statement{AdminKind::kCreateLogin};
    const auto name = reader.name();
    if (!name || !reader.take("WITH PASSWORD =")) return reader.refusal();
    const auto password = reader.text();
    if (!password) return reader.refusal();
    // The second name stays empty where the statement gives no default database; when the login is
    // made, that is taken for master.
    statement.names = {*name, ""};
    statement.texts = {*password};
    // The options may come in any order and more than once; the last DEFAULT_DATABASE wins.
    // CHECK_POLICY is accepted with either value but leaves no trace in the statement.
    while (reader.take(",")) {
        if (reader.take("DEFAULT_DATABASE =")) {
            const auto database = reader.name();
            if (!database) return reader.refusal();
            statement.names[1] = *database;
        } else if (!reader.take("CHECK_POLICY = OFF") && !reader.take("CHECK_POLICY = ON")) {
            return reader.refusal();
        }
    }
    if (!reader.done()) return reader.refusal();
    return administration(std::move(statement), true);
}

/// ALTER LOGIN [L] WITH PASSWORD = N'...' [OLD_PASSWORD = N'...']
Parsed alter_login(Reader& reader) {
    Administration statement{AdminKind::kAlterLogin};
    const auto name = reader.name();
    if (!name || !reader.take("WITH PASSWORD =")) return reader.refusal();
    const auto password = reader.text();
    if (!password) return reader.refusal();
    statement.names = {*name};
    statement.texts = {*password};
    // The old password stands in texts only where it was given, so their number, 1 or 2, tells
    // later whether there is one to check.
    if (reader.take("OLD_PASSWORD =")) {
        const auto old = reader.text();
        if (!old) return reader.refusal();
        statement.texts.push_back(*old);
    }
    if (!reader.done()) return reader.refusal();
    return administration(std::move(statement), true);
}

/// GRANT SELECT, INSERT, UPDATE, DELETE ON dbo.T TO [P], or GRANT CREATE TABLE (or PROCEDURE) TO [P].
Parsed grant(Reader& reader) {
    // Both rights come to the same later, USAGE and CREATE on the database's schema, so which of
    // them was asked for is not kept.
    if (reader.take("CREATE TABLE TO") || reader.take("CREATE PROCEDURE TO")) {
        const auto grantee = reader.name();
        if (!grantee || !reader.done()) return reader.refusal();
        return administration({AdminKind::kGrantDatabaseRight, {*grantee}});
    }
    // Put together from the four words of the list below and not from the tokens, since it later
    // goes into a GRANT without quotes. A statement's select, update comes out as SELECT, UPDATE,
    // and a word that is not in the list refuses the statement.
    std::string rights;
    do {
        bool known = false;
        for (const std::string_view right : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
            if (!reader.take(right)) continue;
            rights.append(rights.empty() ? "" : ", ").append(right);
            known = true;
            break;
        }
        if (!known) return reader.refusal();
    } while (reader.take(","));
    if (!reader.take("ON")) return reader.refusal();
    // The schema may stand as the plain word or as a quoted name, which the second branch reads
    // and compares in any case. No schema but dbo is accepted, and a table without a schema is
    // refused.
    if (reader.take("dbo")) {
        if (!reader.take(".")) return reader.refusal();
    } else if (const auto schema = reader.name();
               !schema || !equal_ignoring_case(*schema, "dbo") || !reader.take(".")) {
        return reader.refusal();
    }
    const auto table = reader.name();
    if (!table || !reader.take("TO")) return reader.refusal();
    const auto grantee = reader.quoted_name();
    if (!grantee || !reader.done()) return reader.refusal();
    return administration({AdminKind::kGrantTableRights, {*table, *grantee}, {}, {}, rights});
}

/// One name, and nothing behind it.
Parsed named(Reader& reader, AdminKind kind) {
    const auto name = reader.name();
    if (!name || !reader.done()) return reader.refusal();
    return administration({kind, {*name}});
}

// The views of sys that the administration reads, and their columns.
struct View {
    std::string_view name;
    std::initializer_list<std::string_view> columns;
    bool principals;  // names are compared as roles are named, in lower case
};

// Each column here must be one of the view msql.sys_ plus the name, which
// administration_installation creates. view_query checks a statement's columns against this list
// and then writes them into its SQL without quotes, so a new column has to be added in both
// places, in lower case.
const View kViews[] = {
    {"databases", {"name", "owner_sid", "recovery_model_desc", "collation_name"}, false},
    {"server_principals", {"name", "type"}, true},
    {"database_principals", {"name", "type"}, true},
    {"tables", {"name", "is_ms_shipped"}, false},
    {"configurations", {"configuration_id", "name", "minimum", "maximum", "value", "value_in_use"}, false},
    {"master_files", {"database_id", "type", "size"}, false},
};

// Nothing for a property that is not known here, which server_properties turns into a refusal.
// Names are compared in any case. The version and the collation come from the environment, so a
// set-up can show a program the values that it expects.
std::optional<std::string> server_property(std::string_view name) {
    if (equal_ignoring_case(name, "ProductVersion")) {
        const char* given = platform::get_variable("TARV_MSQL_VERSION");
        return std::string(given && *given ? given : kDefaultVersion);
    }
    if (equal_ignoring_case(name, "Collation")) {
        const char* given = platform::get_variable("TARV_MSQL_COLLATION");
        return std::string(given && *given ? given : kDefaultCollation);
    }
    if (equal_ignoring_case(name, "InstanceDefaultDataPath")) {
        const char* root = platform::get_variable("QRV");
        // With the variable set to /srv/one the path is /srv/one/db/data/; without it, it is
        // /db/data/.
        return std::string(root ? root : "") + "/db/data/";
    }
    return std::nullopt;
}

/// SELECT CAST(SERVERPROPERTY('...') AS NVARCHAR(#)), ...
Parsed server_properties(Reader& reader) {
    // SELECT has been taken already. Each property becomes a constant, so that no table is read:
    // CAST(SERVERPROPERTY('Collation') AS NVARCHAR(128)) turns into 'Latin1_General_BIN2'::text
    // where the default holds. The length must be a number but cuts nothing off.
    std::string sql;
    size_t columns = 0;
    do {
        if (!reader.take("CAST ( SERVERPROPERTY (")) return reader.refusal();
        const auto name = reader.text();
        if (!name || !reader.take(") AS NVARCHAR (") || !reader.number() || !reader.take(") )"))
            return reader.refusal();
        const auto value = server_property(*name);
        if (!value) return Refusal{kIncorrectSyntax, formatted("Incorrect syntax near '%s'.", name->c_str())};
        sql.append(columns++ == 0 ? "SELECT " : ", ").append(postgres::quoted_literal(*value)).append("::text");
    } while (reader.take(","));
    if (!reader.done()) return reader.refusal();
    return Translation{.verb = Verb::kSelect, .query = {.sql = sql}, .columns = columns, .of_the_moment = true};
}

bool is_column_of(const View& view, std::string_view column) {
    return std::ranges::any_of(view.columns,
                               [&](std::string_view known) { return equal_ignoring_case(known, column); });
}

Refusal invalid_column(std::string_view column) {
    return {207, formatted("Invalid column name '%.*s'.", static_cast<int>(column.size()), column.data())};
}

/// SELECT columns FROM sys.VIEW [WHERE column = value [AND ...]]
Parsed view_query(Reader& reader) {
    std::vector<std::string> items;
    do {
        if (reader.take("SUSER_SNAME ( owner_sid )")) {
            items.emplace_back("owner_sid");
            // This goes to the loop's condition, which takes the comma before the next column. The
            // function itself falls away, as the view's owner_sid already holds the name of the
            // owner's role.
            continue;
        }
        const auto column = reader.name();
        if (!column) return reader.refusal();
        items.push_back(to_lower(*column));
    } while (reader.take(","));
    if (!reader.take("FROM sys .")) return reader.refusal();
    const auto view_name = reader.name();
    const auto* view =
        view_name
            ? std::ranges::find_if(kViews, [&](const View& each) { return equal_ignoring_case(each.name, *view_name); })
            : std::end(kViews);
    // Where no name could be read the pointer is the end as well, and the message then names sys.
    // with nothing behind it.
    if (view == std::end(kViews)) {
        return Refusal{208, formatted("Invalid object name 'sys.%s'.", view_name.value_or("").c_str())};
    }
    std::string sql = "SELECT ";
    for (size_t i = 0; i < items.size(); ++i) {
        // The columns can be checked only now, as in the statement they stand before the view.
        // They go into the SQL without quotes, so the check has to stay ahead of the append.
        if (!is_column_of(*view, items[i])) return invalid_column(items[i]);
        // ODBC reads any column into a text buffer; the buffers here take only texts there.
        sql.append(i == 0 ? "" : ", ").append(items[i]).append("::text");
    }
    sql.append(" FROM msql.sys_").append(to_lower(view->name));
    // The first turn asks for WHERE and each later one for AND, so a statement without conditions
    // passes straight through. SELECT name FROM sys.databases WHERE name = N'Shop' becomes SELECT
    // name::text FROM msql.sys_databases WHERE name = 'Shop' ORDER BY 1.
    for (bool first = true; first ? reader.take("WHERE") : reader.take("AND"); first = false) {
        const auto column = reader.name();
        if (!column || !reader.take("=")) return reader.refusal();
        const std::string lower = to_lower(*column);
        if (!is_column_of(*view, lower)) return invalid_column(lower);
        sql.append(first ? " WHERE " : " AND ").append(lower).append(" = ");
        // msql.sys_master_files gives a database's name as its database_id, so DB_ID(N'Shop') is
        // simply the text 'Shop'.
        if (reader.take("DB_ID (")) {
            const auto database = reader.text();
            if (!database || !reader.take(")")) return reader.refusal();
            sql.append(postgres::quoted_literal(*database));
        } else if (const auto value = reader.text()) {
            const std::string literal = postgres::quoted_literal(*value);
            // Roles are named in lower case, so a search for Anna has to look for anna. In the
            // other views a name is compared as it is written.
            sql.append(view->principals && lower == "name" ? "lower(" + literal + ")" : literal);
        } else if (const auto number = reader.number()) {
            sql.append(std::to_string(*number));
        } else {
            return reader.refusal();
        }
    }
    if (!reader.done()) return reader.refusal();
    // Sorts by the first column that the statement asks for, whichever it is, so that databases
    // and principals do not come in a chance order.
    if (view->principals || view->name == "databases") sql.append(" ORDER BY 1");
    return Translation{.verb = Verb::kSelect, .query = {.sql = sql}, .columns = items.size()};
}

// What runs them.

using Outcome = std::optional<Diagnostic>;

Diagnostic refused(int32_t native, std::string message) {
    return {native == kNoSuchDatabase ? "42000" : "42000", native, std::move(message)};
}

/// The first column of the first row as text, or nothing when there is no row.
struct Scalar {
    std::optional<Diagnostic> failure;
    std::optional<std::string> value;
};

// Callers must look at the failure first, as it leaves the value empty just as a missing row does.
// A NULL in the row comes back as an empty text, so a value that is there means that a row was
// found; most checks below select a constant 1 and ask for no more than that.
Scalar scalar(postgres::Connection& connection, const std::string& sql) {
    // The false says that the text is not worth preparing: names are written into it, so it
    // differs from call to call.
    const postgres::Reply reply = connection.run(Effect::kReads, {sql, {}, false});
    if (reply.failure) return {diagnostic_for(*reply.failure)};
    if (reply.rows.size() == 0) return {};
    const auto value = reply.rows.value(0, 0);
    return {std::nullopt, value ? std::optional<std::string>(*value) : std::optional<std::string>("")};
}

/// Runs the statements as one: all take effect, or none.
Outcome run_all(postgres::Connection& connection, const std::vector<std::string>& statements) {
    std::vector<postgres::Request> requests;
    // A request only views its text, so the loop has to take each statement by reference. A copy
    // made in each turn would be gone by the time that run reads it.
    for (const std::string& sql : statements) requests.push_back({sql, {}, false});
    const postgres::Reply reply = connection.run(Effect::kChanges, requests);
    if (reply.failure) return diagnostic_for(*reply.failure);
    return std::nullopt;
}

std::string literal(const std::string& text) {
    return postgres::quoted_literal(text);
}

/// The roles that the query's first column names.
std::optional<std::vector<std::string>> roles_named(postgres::Connection& connection, const std::string& sql) {
    const postgres::Reply reply = connection.run(Effect::kReads, {sql, {}, false});
    // Nothing means that the query failed, which callers have to tell from an empty list, the
    // answer of a query without rows. The failure itself is not passed on, so each caller picks a
    // message of its own.
    if (reply.failure) return std::nullopt;
    std::vector<std::string> roles;
    for (int row = 0; row < reply.rows.size(); ++row) roles.emplace_back(reply.rows.value(row, 0).value_or(""));
    return roles;
}

/// The statements, run by a sysadmin that is no superuser (the environment's own account, or a member of the sysadmin
/// role) as a member of each of `roles` for their while. The server lets only a member of a role give away what it
/// owns, take what is given to it, drop what it owns, or grant on what it owns; such a sysadmin is a member of none of
/// them otherwise. A superuser's role takes no member that is no superuser, a role that is a member of the sysadmin's
/// own would make a circle, and one that the sysadmin is a member of already stays so afterwards: those are left as
/// they are, and so are the statements of any other account. A failure takes the memberships back with the rest; a
/// role that the statements drop takes its members with it.
std::vector<std::string> as_member_of(const std::vector<std::string>& roles, std::vector<std::string> statements) {
    // Without roles there is nothing to join, and the statements run with just the rights that the
    // account has.
    if (roles.empty()) return statements;
    std::string names;
    // A role that is named twice does no harm, and one that does not exist is passed over, since
    // the block below walks pg_roles and merely compares each name with this list.
    for (const std::string& role : roles) names += (names.empty() ? "" : ", ") + literal(role);
    // In the test at its start AND binds tighter than OR: the block returns for an account that is
    // neither the owner role nor a sysadmin, and for a superuser. The roles that were really
    // joined are noted in the setting msql.joined, which the closing block reads. For the roles
    // anna and bert, where the account is a member of bert already, it holds {anna}, and only anna
    // is left again.
    const std::string joins =
        "DO $member$ DECLARE r text; joined text[] := '{}'; BEGIN PERFORM set_config('msql.joined', '{}', true); "
        "IF current_user <> " +
        literal(postgres::kOwnerRole) + " AND NOT pg_has_role(current_user, " +
        literal(std::string(postgres::kSqlServerSysadmin)) +
        ", 'MEMBER') OR (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN RETURN; END IF; "
        "FOR r IN SELECT rolname FROM pg_roles WHERE rolname = ANY (ARRAY[" +
        names +
        "]::text[]) AND NOT rolsuper AND rolname <> current_user AND NOT pg_has_role(current_user, oid, 'MEMBER') "
        "AND NOT pg_has_role(oid, current_user, 'MEMBER') LOOP EXECUTE format('GRANT %I TO %I', r, current_user); "
        "joined := joined || r; END LOOP; PERFORM set_config('msql.joined', joined::text, true); END $member$";
    // The last argument of set_config, true, makes the setting last for the transaction alone, so
    // both blocks have to run in the same one, as they do through run_all. nullif and coalesce
    // turn a setting that is missing or empty into an empty array, for which the loop makes no
    // turn.
    const std::string leaves =
        "DO $member$ DECLARE r text; BEGIN FOR r IN SELECT unnest(coalesce(nullif(current_setting('msql.joined', "
        "true), ''), '{}')::text[]) LOOP IF EXISTS (SELECT FROM pg_roles WHERE rolname = r) THEN EXECUTE "
        "format('REVOKE %I FROM %I', r, current_user); END IF; END LOOP; PERFORM set_config('msql.joined', '', true); "
        "END $member$";
    // The joining comes first, as the very first statement may need a membership already, and the
    // leaving last, as the final one may need it still.
    statements.insert(statements.begin(), joins);
    statements.push_back(leaves);
    return statements;
}

/// The owner of the database's schema, as a list of one role, or none when the schema is missing.
std::optional<std::vector<std::string>> schema_owner(postgres::Connection& connection, const std::string& database) {
    // An empty list is an answer too, and as_member_of then adds nothing to the statements; only a
    // failed query gives nothing. Callers test for the latter alone.
    return roles_named(connection,
                       "SELECT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner "
                       "WHERE n.nspname = " +
                           literal(schema_of_database(database)));
}

/// The role of a login or a database role: PostgreSQL's name, in lower case.
std::optional<std::string> role_of(const std::string& name) {
    return postgres::account_name(name);
}

Scalar database_exists(postgres::Connection& connection, const std::string& name) {
    // A database exists when its schema does. msql.databases is not asked, since a database may
    // have no row there: the installation makes the schema master.dbo without one. The name is
    // compared letter for letter, and it is put together here just as schema_of_database does it,
    // so the two must change together.
    return scalar(connection, "SELECT 1::text FROM pg_namespace WHERE nspname = " + literal(name + ".dbo"));
}

/// A login of this server: one that CREATE LOGIN made, or a sysadmin. The accounts of the other database kinds share
/// the server's roles, and are none of its logins.
Scalar login_exists(postgres::Connection& connection, const std::string& role) {
    // The comparison is exact, so `role` has to be in PostgreSQL's form already, as role_of gives
    // it.
    return scalar(connection, "SELECT 1::text FROM pg_roles WHERE rolcanlogin AND rolname = " + literal(role) +
                                  " AND (rolsuper OR pg_has_role(oid, " +
                                  literal(std::string(postgres::kSqlServerSysadmin)) +
                                  ", 'MEMBER') OR rolname IN (SELECT name FROM msql.logins))");
}

/// Of pg_roles: a role without login, no other kind's (nor a group of the operating system's accounts, which bears its
/// description), that brings none of the server's own rights.
std::string plain_role_condition() {
    // A condition on a row of pg_roles, to stand behind an AND. The backslash keeps the underscore
    // from standing for any character, so a role named pg_monitor is ruled out while pgstaff is
    // not. The parentheses at the end let a role that bears a kind's mark pass where
    // msql.principals already lists it as a role of some database.
    return "NOT rolcanlogin AND NOT rolsuper AND NOT rolcreaterole AND NOT rolcreatedb AND NOT rolreplication AND NOT "
           "rolbypassrls AND rolname NOT LIKE 'pg\\_%' AND shobj_description(oid, 'pg_authid') IS NULL AND (NOT " +
           postgres::has_kind_mark("oid") + " OR rolname IN (SELECT name FROM msql.principals WHERE type = 'R'))";
}

// Finds any role of the server, whoever made it, as all kinds of accounts share one set of names.
// The value is true or false as text, but callers ask only whether there is one.
Scalar role_exists(postgres::Connection& connection, const std::string& role) {
    return scalar(connection, "SELECT rolcanlogin::text FROM pg_roles WHERE rolname = " + literal(role));
}

/// The principal of the database by its name: its type ('S' a user, 'R' a role) and its role.
struct Principal {
    std::optional<Diagnostic> failure;
    std::optional<std::string> type, role;
};

// The name is lowered, as principals are stored in lower case, while the database is compared as
// given. For a role the login column repeats its own name; for a user it is the login behind it.
// User Anna made for the login al gives type S and role al, and it is al that rights are granted
// to.
Principal principal(postgres::Connection& connection, const std::string& database, const std::string& name) {
    const postgres::Reply reply = connection.run(
        Effect::kReads, {"SELECT type, login FROM msql.principals WHERE database = " + literal(database) +
                             " AND name = " + literal(to_lower(name)),
                         {},
                         false});
    if (reply.failure) return {diagnostic_for(*reply.failure)};
    // Without a row, type and role are both empty. Callers test the failure first and then the
    // type, before they use the role.
    if (reply.rows.size() == 0) return {};
    return {std::nullopt, std::string(reply.rows.value(0, 0).value_or("")),
            std::string(reply.rows.value(0, 1).value_or(""))};
}

Diagnostic no_database(const std::string& name) {
    return refused(
        kNoSuchDatabase,
        formatted("Database '%s' does not exist. Make sure that the name is entered correctly.", name.c_str()));
}

Diagnostic no_principal(const char* what, const std::string& name) {
    // `what` is a verb with its object: with "drop the role" and Staff the message begins Cannot
    // drop the role 'Staff'.
    return refused(15151, formatted("Cannot %s '%s', because it does not exist or you do not have permission.", what,
                                    name.c_str()));
}

Diagnostic bad_name(const std::string& name) {
    return refused(15006, formatted("'%s' is not a valid name because it contains invalid characters.", name.c_str()));
}

/// A database's name stands in its schema's name, which must be a plain word.
bool is_database_name(const std::string& name) {
    // The tokenizer with its plain lexicon decides what a word is. Shop and Shop_2 are one word
    // each; My Shop makes two tokens, 2Shop a number and a word, and an empty name none at all, so
    // these three are refused.
    const auto tokens = postgres::tokenize(name);
    return tokens && tokens->size() == 1 && tokens->front().kind == Kind::kWord;
}

Outcome create_database(postgres::Connection& connection, const Administration& statement) {
    const std::string& name = statement.names[0];
    if (!is_database_name(name)) return bad_name(name);
    const Scalar found = database_exists(connection, name);
    if (found.failure) return found.failure;
    if (found.value) {
        return refused(1801,
                       formatted("Database '%s' already exists. Choose a different database name.", name.c_str()));
    }
    // The values for the seven columns of msql.databases behind name and recovery, from data_name
    // to growth. The INSERT below names no columns, so the order here has to follow the table's.
    std::string files = "NULL, NULL, NULL, NULL, NULL, NULL, NULL";
    if (statement.texts.size() == 4) {
        // The table has one growth column for both files, true only where neither was given
        // FILEGROWTH = 0. A growth that was left out is -1 and counts as growing; with 10 for the
        // data file and 0 for the log the column is false.
        const bool grows = statement.numbers[1] != 0 && statement.numbers[3] != 0;
        files = literal(statement.texts[0]) + ", " + literal(statement.texts[1]) + ", " +
                std::to_string(statement.numbers[0]) + ", " + literal(statement.texts[2]) + ", " +
                literal(statement.texts[3]) + ", " + std::to_string(statement.numbers[2]) + ", " +
                (grows ? "true" : "false");
    }
    // The schema belongs to the account that creates it, so the grant from sysadmins_use is what
    // opens the database to the other sysadmins. It needs the schema and has to follow it.
    return run_all(connection,
                   {"CREATE SCHEMA " + postgres::quoted_identifier(schema_of_database(name)), sysadmins_use(name),
                    "INSERT INTO msql.databases VALUES (" + literal(name) + ", 'FULL', " + files + ")"});
}

Outcome drop_database(postgres::Connection& connection, const std::string& catalog, const std::string& name) {
    const Scalar found = database_exists(connection, name);
    if (found.failure) return found.failure;
    if (!found.value) {
        return refused(3701, formatted("Cannot drop the database '%s', because it does not exist or you do not have "
                                       "permission.",
                                       name.c_str()));
    }
    // A database cannot be dropped by a statement that runs in it; this is told apart from a
    // missing one, which was refused above.
    if (catalog == name) {
        return refused(3702, formatted("Cannot drop database \"%s\" because it is currently in use.", name.c_str()));
    }
    const std::string database = literal(name);
    auto roles = schema_owner(connection, name);
    // DROP OWNED BY needs the rights of each role that it names, and DROP SCHEMA those of the
    // schema's owner, so the database's roles and its owner go to as_member_of in one list.
    const auto database_roles =
        roles_named(connection, "SELECT login FROM msql.principals WHERE type = 'R' AND database = " + database);
    if (!roles || !database_roles) return refused(3701, "Cannot find the owners of the database's objects.");
    roles->insert(roles->end(), database_roles->begin(), database_roles->end());
    // The block finds the roles in msql.principals, so the rows may be deleted only behind it. For
    // each role DROP OWNED BY comes before DROP ROLE, as PostgreSQL refuses to drop a role on
    // which something still depends. CASCADE takes the tables along with the schema.
    return run_all(
        connection,
        as_member_of(
            *roles,
            {"DO $drop$ DECLARE r text; BEGIN FOR r IN SELECT login FROM msql.principals WHERE type = 'R' AND database "
             "= " +
                 database +
                 " LOOP EXECUTE format('DROP OWNED BY %I', r); EXECUTE format('DROP ROLE %I', r); END LOOP; END $drop$",
             "DROP SCHEMA " + postgres::quoted_identifier(schema_of_database(name)) + " CASCADE",
             "DELETE FROM msql.principals WHERE database = " + database,
             "DELETE FROM msql.databases WHERE name = " + database}));
}

Outcome set_recovery(postgres::Connection& connection, const Administration& statement) {
    const std::string& name = statement.names[0];
    const Scalar found = database_exists(connection, name);
    if (found.failure) return found.failure;
    if (!found.value) return no_database(name);
    // A database without a row in msql.databases, such as the master that the installation makes,
    // gets one here, with its file columns empty. Where there is a row, only the recovery model
    // changes and the files stay as they were.
    return run_all(connection,
                   {"INSERT INTO msql.databases (name, recovery) VALUES (" + literal(name) + ", " +
                    literal(statement.word) + ") ON CONFLICT (name) DO UPDATE SET recovery = excluded.recovery"});
}

/// The owner's schema and the tables in it pass to the new owner, as dbo does in SQL Server.
Outcome set_owner(postgres::Connection& connection, const Administration& statement) {
    const std::string& name = statement.names[0];
    const Scalar found = database_exists(connection, name);
    if (found.failure) return found.failure;
    if (!found.value) return no_database(name);
    const auto role = role_of(statement.names[1]);
    // A name that makes no role gives an empty Scalar, with neither failure nor value, and so ends
    // at the refusal below. Behind that refusal `role` is sure to hold a name.
    const Scalar login = role ? login_exists(connection, *role) : Scalar{};
    if (login.failure) return login.failure;
    if (!login.value) return no_principal("find the principal", statement.names[1]);
    // A login is either the owner of a database or a user in it, not both. create_user keeps the
    // other half of this rule, by refusing a login that owns the schema.
    const Scalar user =
        scalar(connection, "SELECT 1::text FROM msql.principals WHERE type = 'S' AND database = " + literal(name) +
                               " AND login = " + literal(*role));
    if (user.failure) return user.failure;
    if (user.value) {
        return refused(15110, "The proposed new database owner is already a user or aliased in the database.");
    }
    const std::string schema = literal(schema_of_database(name)), owner = postgres::quoted_identifier(*role);
    // To give something away, the account has to belong to its present owner, and to hand it over
    // it has to belong to the new one. Tables may have other owners than the schema, so these are
    // gathered too; UNION drops those that come twice.
    auto roles = roles_named(connection,
                             "SELECT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner "
                             "WHERE n.nspname = " +
                                 schema + " UNION SELECT tableowner FROM pg_tables WHERE schemaname = " + schema);
    if (!roles) return no_database(name);
    roles->push_back(*role);
    // ALTER SCHEMA changes the owner of the schema alone, so the loop behind it passes on each
    // table by its name. The last block grants nothing where the new owner is the owner role
    // itself, which then has the use of the schema anyway.
    return run_all(
        connection,
        as_member_of(*roles,
                     {"ALTER SCHEMA " + postgres::quoted_identifier(schema_of_database(name)) + " OWNER TO " + owner,
                      "DO $owner$ DECLARE t text; BEGIN FOR t IN SELECT tablename FROM pg_tables WHERE "
                      "schemaname = " +
                          schema + " LOOP EXECUTE format('ALTER TABLE %I.%I OWNER TO %I', " + schema + ", t, " +
                          literal(*role) + "); END LOOP; END $owner$",
                      // The environment's own account, a sysadmin, keeps the use of the database, as a superuser has.
                      "DO $use$ BEGIN IF " + literal(*role) + " <> " + literal(postgres::kOwnerRole) +
                          " THEN GRANT USAGE ON SCHEMA " + postgres::quoted_identifier(schema_of_database(name)) +
                          " TO " + postgres::quoted_identifier(postgres::kOwnerRole) + "; END IF; END $use$"}));
}

Outcome create_login(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    if (!role || role->size() > kLongestAccount) return bad_name(statement.names[0]);
    const Scalar found = role_exists(connection, *role);
    if (found.failure) return found.failure;
    if (found.value) {
        return refused(15025, formatted("The server principal '%s' already exists.", statement.names[0].c_str()));
    }
    // Both arms give a std::string by value, so a given name is copied, and the const reference
    // keeps the temporary alive to the end of the function. Only a database that the statement
    // names is looked up below.
    const std::string& database = statement.names[1].empty() ? std::string("master") : statement.names[1];
    if (!statement.names[1].empty()) {
        const Scalar exists = database_exists(connection, database);
        if (exists.failure) return exists.failure;
        if (!exists.value) return refused(15010, formatted("The database '%s' does not exist.", database.c_str()));
    }
    // CREATE ROLE carries this verifier in place of the password that the statement gave. Without
    // one nothing has been changed yet, so the refusal leaves no half-made login behind.
    const auto verifier = connection.password_verifier(*role, statement.texts[0]);
    if (!verifier) return refused(15118, "Password validation failed: no verifier could be made of the password.");
    // The role alone would not do: login_exists and msql.sys_server_principals count an ordinary
    // account as a login only when msql.logins has its row. So the role, its mark and the row are
    // made together or not at all.
    return run_all(connection,
                   {"CREATE ROLE " + postgres::quoted_identifier(*role) + " LOGIN PASSWORD " + literal(*verifier),
                    postgres::marked_with_kind(*role, postgres::kSqlServerKind),
                    "INSERT INTO msql.logins VALUES (" + literal(*role) + ", " + literal(database) + ")"});
}

Outcome drop_login(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    const Scalar found = role ? login_exists(connection, *role) : Scalar{};
    if (found.failure) return found.failure;
    if (!found.value) return no_principal("drop the login", statement.names[0]);
    // An account cannot drop itself. `role` is in lower case, as PostgreSQL has it, so it can be
    // compared with current_user directly.
    const Scalar current = scalar(connection, "SELECT 1::text WHERE current_user = " + literal(*role));
    if (current.failure) return current.failure;
    if (current.value) {
        return refused(15434, formatted("Could not drop login '%s' as the user is currently logged in.",
                                        statement.names[0].c_str()));
    }
    // Each schema whose name ends in .dbo is a database. This has to be asked before the login is
    // dropped, as DROP OWNED BY would otherwise reach for the schemas that the login owns.
    const Scalar owns = scalar(connection,
                               "SELECT 1::text FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner "
                               "WHERE n.nspname LIKE '%.dbo' AND r.rolname = " +
                                   literal(*role));
    if (owns.failure) return owns.failure;
    if (owns.value) {
        return refused(15174, formatted("Login '%s' owns one or more database(s). Change the owner of the database(s) "
                                        "before dropping the login.",
                                        statement.names[0].c_str()));
    }
    const std::string quoted = postgres::quoted_identifier(*role);
    // What the owners of the databases granted the login, only they take back.
    auto roles = roles_named(connection,
                             "SELECT DISTINCT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = "
                             "n.nspowner WHERE n.nspname LIKE '%.dbo'");
    if (!roles) return no_principal("drop the login", statement.names[0]);
    roles->push_back(*role);
    // PostgreSQL does not drop a role that still owns something or holds a right, so DROP OWNED BY
    // clears these first. Then the rows go: the login's own, and those of the users that were made
    // for it, in whichever database they are.
    return run_all(connection, as_member_of(*roles, {"DROP OWNED BY " + quoted, "DROP ROLE " + quoted,
                                                     "DELETE FROM msql.logins WHERE name = " + literal(*role),
                                                     "DELETE FROM msql.principals WHERE type = 'S' AND login = " +
                                                         literal(*role)}));
}

/// The old password is checked by a logon with it, as only the server can tell.
Outcome alter_login(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    const Scalar found = role ? login_exists(connection, *role) : Scalar{};
    if (found.failure) return found.failure;
    if (!found.value) return no_principal("alter the login", statement.names[0]);
    const Scalar current = scalar(connection, "SELECT 1::text WHERE current_user = " + literal(*role));
    if (current.failure) return current.failure;
    // An account may change its own password, while another's takes a sysadmin. administer lets
    // this kind of statement through for anyone, so the rule is kept here and nowhere else.
    if (!current.value && !is_sysadmin(connection))
        return refused(15247, "User does not have permission to perform this action.");
    if (statement.texts.size() == 2) {
        postgres::Connection old;
        // open gives back a failure, so a true result means that the logon did not succeed.
        // Whatever the cause, the answer is the same as for a login that does not exist.
        if (old.open({.user = *role,
                      .password = statement.texts[1],
                      .as_account = true,
                      .search_path = "msql",
                      .is_installed = "SELECT true"})) {
            return no_principal("alter the login", statement.names[0]);
        }
    }
    const auto verifier = connection.password_verifier(*role, statement.texts[0]);
    if (!verifier) return refused(15118, "Password validation failed: no verifier could be made of the password.");
    return run_all(connection,
                   {"ALTER ROLE " + postgres::quoted_identifier(*role) + " PASSWORD " + literal(*verifier)});
}

Outcome create_role(postgres::Connection& connection, const std::string& catalog, const std::string& name) {
    const auto role = role_of(name);
    if (!role || role->size() > kLongestAccount) return bad_name(name);
    const Principal found = principal(connection, catalog, name);
    if (found.failure) return found.failure;
    // A user bars the name as much as a role does, since both are kept in msql.principals under
    // the key of database and name.
    if (found.type) {
        return refused(15023,
                       formatted("User, group, or role '%s' already exists in the current database.", name.c_str()));
    }
    const Scalar exists = role_exists(connection, *role);
    if (exists.failure) return exists.failure;
    // A role of another database's is taken again; a login, another kind's role or one that brings the server's own
    // rights never is, as its members would get those.
    const Scalar plain = exists.value
                             ? scalar(connection, "SELECT 1::text FROM pg_roles WHERE rolname = " + literal(*role) +
                                                      " AND " + plain_role_condition())
                             : Scalar{};
    if (plain.failure) return plain.failure;
    if (exists.value && !plain.value) {
        return refused(15025, formatted("The server principal '%s' already exists.", name.c_str()));
    }
    // A plain role that exists already, because another database has it, needs just its row for
    // this one. If Staff was made in one database, CREATE ROLE Staff in a second runs nothing but
    // the INSERT; where no such role exists, it is first created without login and marked.
    std::vector<std::string> statements;
    if (!exists.value) {
        statements.push_back("CREATE ROLE " + postgres::quoted_identifier(*role) + " NOLOGIN");
        statements.push_back(postgres::marked_with_kind(*role, postgres::kSqlServerKind));
    }
    // A role stands for itself, so its name and its login column are the same lower-case text. The
    // values follow the table's columns: database, name, type, login.
    statements.push_back("INSERT INTO msql.principals VALUES (" + literal(catalog) + ", " + literal(*role) + ", 'R', " +
                         literal(*role) + ")");
    return run_all(connection, statements);
}

Outcome drop_role(postgres::Connection& connection, const std::string& catalog, const std::string& name) {
    const Principal found = principal(connection, catalog, name);
    if (found.failure) return found.failure;
    // An optional without a value differs from "R" too, so this one test refuses both a name that
    // is not there and one that belongs to a user.
    if (found.type != "R") return no_principal("drop the role", name);
    const Scalar members = scalar(
        connection, "SELECT 1::text FROM pg_auth_members m JOIN pg_roles r ON r.oid = m.roleid WHERE r.rolname = " +
                        literal(*found.role));
    if (members.failure) return members.failure;
    if (members.value) return refused(15144, "The role has members. It must be empty before it can be dropped.");
    const std::string quoted = postgres::quoted_identifier(*found.role);
    // What the database's owner granted the role, only the owner takes back.
    auto roles = schema_owner(connection, catalog);
    if (!roles) return no_database(catalog);
    roles->push_back(*found.role);
    return run_all(connection, as_member_of(*roles, {"DROP OWNED BY " + quoted, "DROP ROLE " + quoted,
                                                     "DELETE FROM msql.principals WHERE database = " +
                                                         literal(catalog) + " AND name = " + literal(*found.role)}));
}

Outcome grant_database_right(postgres::Connection& connection, const std::string& catalog, const std::string& name) {
    // Users and roles are served alike; for a user, found.role is the login behind it. CREATE on
    // the schema is what lets the grantee make tables and functions in it, and USAGE lets it reach
    // them. Both are the schema owner's to give, hence the membership for that one statement.
    const Principal found = principal(connection, catalog, name);
    if (found.failure) return found.failure;
    if (!found.type) return no_principal("find the user", name);
    const auto owner = schema_owner(connection, catalog);
    if (!owner) return no_database(catalog);
    return run_all(connection, as_member_of(*owner, {"GRANT USAGE, CREATE ON SCHEMA " +
                                                     postgres::quoted_identifier(schema_of_database(catalog)) + " TO " +
                                                     postgres::quoted_identifier(*found.role)}));
}

Outcome create_user(postgres::Connection& connection, const std::string& catalog, const Administration& statement) {
    const std::string& name = statement.names[0];
    // The two names play different parts: the user's is just a key in msql.principals, while the
    // login's is the PostgreSQL role that gets the rights. No role is made for the user.
    const auto user = role_of(name), login = role_of(statement.names[1]);
    if (!user || user->size() > kLongestAccount) return bad_name(name);
    const Scalar found = login ? login_exists(connection, *login) : Scalar{};
    if (found.failure) return found.failure;
    if (!found.value) {
        return refused(
            15007, formatted("'%s' is not a valid login or you do not have permission.", statement.names[1].c_str()));
    }
    const Principal existing = principal(connection, catalog, name);
    if (existing.failure) return existing.failure;
    if (existing.type) {
        return refused(15023,
                       formatted("User, group, or role '%s' already exists in the current database.", name.c_str()));
    }
    // One query for two obstacles: the login already has a user in this database, or it owns the
    // database's schema. UNION ALL will do, as only the presence of a row counts.
    const Scalar mapped =
        scalar(connection, "SELECT 1::text FROM msql.principals WHERE type = 'S' AND database = " + literal(catalog) +
                               " AND login = " + literal(*login) +
                               " UNION ALL SELECT 1::text FROM pg_namespace n JOIN pg_roles r ON "
                               "r.oid = n.nspowner WHERE n.nspname = " +
                               literal(schema_of_database(catalog)) + " AND r.rolname = " + literal(*login));
    if (mapped.failure) return mapped.failure;
    if (mapped.value) return refused(15063, "The login already has an account under a different user name.");
    const auto owner = schema_owner(connection, catalog);
    if (!owner) return no_database(catalog);
    // USAGE lets the login reach into the schema but gives no right on any table; such rights come
    // by GRANT, to the user or to a role that it is a member of.
    return run_all(connection, as_member_of(*owner, {"GRANT USAGE ON SCHEMA " +
                                                         postgres::quoted_identifier(schema_of_database(catalog)) +
                                                         " TO " + postgres::quoted_identifier(*login),
                                                     "INSERT INTO msql.principals VALUES (" + literal(catalog) + ", " +
                                                         literal(*user) + ", 'S', " + literal(*login) + ")"}));
}

Outcome drop_user(postgres::Connection& connection, const std::string& catalog, const std::string& name) {
    const Principal found = principal(connection, catalog, name);
    if (found.failure) return found.failure;
    if (found.type != "S") return no_principal("drop the user", name);
    const std::string schema = postgres::quoted_identifier(schema_of_database(catalog));
    const std::string login = postgres::quoted_identifier(*found.role);
    const auto owner = schema_owner(connection, catalog);
    if (!owner) return no_database(catalog);
    // Only what ties the login to this database goes: its rights on the tables and the schema, its
    // memberships in the database's roles, and the user's row. The login itself stays. Revoking a
    // membership that it does not have merely draws a warning from PostgreSQL, so the loop need
    // not ask first.
    return run_all(
        connection,
        as_member_of(
            *owner,
            {"REVOKE ALL ON ALL TABLES IN SCHEMA " + schema + " FROM " + login,
             "REVOKE ALL ON SCHEMA " + schema + " FROM " + login,
             "DO $members$ DECLARE r text; BEGIN FOR r IN SELECT login FROM msql.principals WHERE type = 'R' AND "
             "database = " +
                 literal(catalog) + " LOOP EXECUTE format('REVOKE %I FROM %I', r, " + literal(*found.role) +
                 "); END LOOP; END $members$",
             "DELETE FROM msql.principals WHERE database = " + literal(catalog) +
                 " AND name = " + literal(to_lower(name))}));
}

Outcome add_member(postgres::Connection& connection, const std::string& catalog, const Administration& statement) {
    const Principal role = principal(connection, catalog, statement.names[0]);
    if (role.failure) return role.failure;
    if (role.type != "R") return no_principal("alter the role", statement.names[0]);
    const Principal member = principal(connection, catalog, statement.names[1]);
    if (member.failure) return member.failure;
    if (!member.type) return no_principal("add the principal", statement.names[1]);
    // The member may be a user or another role; for a user the membership goes to its login. Role
    // Sales and user Anna, made for the login al, give GRANT "sales" TO "al".
    return run_all(connection, {"GRANT " + postgres::quoted_identifier(*role.role) + " TO " +
                                postgres::quoted_identifier(*member.role)});
}

Outcome grant_table_rights(postgres::Connection& connection, const std::string& catalog,
                           const Administration& statement) {
    const Principal grantee = principal(connection, catalog, statement.names[1]);
    if (grantee.failure) return grantee.failure;
    if (!grantee.type) {
        // A database that its owner's first use made has no principals: each connection to it is its owner's, which
        // holds every right already.
        const Scalar any =
            scalar(connection, "SELECT 1::text FROM msql.principals WHERE database = " + literal(catalog));
        if (any.failure) return any.failure;
        if (!any.value) return std::nullopt;
        return refused(15151, formatted("Cannot find the user '%s', because it does not exist or you do not have "
                                        "permission.",
                                        statement.names[1].c_str()));
    }
    // The table's name is lowered, so that Orders finds the table orders, while the schema keeps
    // the case in which the database was named.
    const std::string schema = schema_of_database(catalog), table = to_lower(statement.names[0]);
    const Scalar exists = scalar(connection, "SELECT 1::text FROM pg_tables WHERE schemaname = " + literal(schema) +
                                                 " AND tablename = " + literal(table));
    if (exists.failure) return exists.failure;
    if (!exists.value) {
        return refused(15151, formatted("Cannot find the object '%s', because it does not exist or you do not have "
                                        "permission.",
                                        statement.names[0].c_str()));
    }
    const auto owner =
        roles_named(connection, "SELECT tableowner FROM pg_tables WHERE schemaname = " + literal(schema) +
                                    " AND tablename = " + literal(table));
    if (!owner) return no_database(catalog);
    // The rights stand without quotes, as grant put them together from its own list of words; the
    // other parts are names and are quoted. A finished statement reads GRANT SELECT, INSERT ON
    // "Shop.dbo"."orders" TO "al".
    return run_all(connection,
                   as_member_of(*owner, {"GRANT " + statement.word + " ON " + postgres::quoted_identifier(schema) +
                                         "." + postgres::quoted_identifier(table) + " TO " +
                                         postgres::quoted_identifier(*grantee.role)}));
}

// All that DBCC CHECKDB and DUMP TRAN come to here: they succeed when the database exists and
// change nothing. `native` is the error number for a missing one, and it chooses between the two
// messages as well.
Outcome must_exist(postgres::Connection& connection, const std::string& name, int32_t native) {
    const Scalar found = database_exists(connection, name);
    if (found.failure) return found.failure;
    if (found.value) return std::nullopt;
    if (native == kNoSuchDatabase) return no_database(name);
    return refused(native, formatted("Could not find database '%s'. The database either does not exist, or was dropped "
                                     "before a statement tried to use it.",
                                     name.c_str()));
}

Outcome configure(postgres::Connection& connection, const Administration& statement) {
    const Scalar found = scalar(connection,
                                "SELECT minimum::text || ':' || maximum::text FROM msql.configurations "
                                "WHERE name = " +
                                    literal(statement.texts[0]));
    if (found.failure) return found.failure;
    if (!found.value) {
        return refused(15123,
                       formatted("The configuration option '%s' does not exist, or it may be an advanced option.",
                                 statement.texts[0].c_str()));
    }
    // take_field cuts the part before the colon off `limits`, so the minimum has to be read first;
    // what is left is the maximum. For show advanced options the installed limits are 0:1, so the
    // value 1 passes and 2 is refused. `limits` looks into the text in `found`, which has to stay.
    std::string_view limits = *found.value;
    const auto minimum = parse_integer<int64_t>(take_field(limits, ':')), maximum = parse_integer<int64_t>(limits);
    const int64_t value = statement.numbers[0];
    if (!minimum || !maximum || value < *minimum || value > *maximum) {
        return refused(5807, formatted("The value %lld for the configuration option '%s' is out of range.",
                                       static_cast<long long>(value), statement.texts[0].c_str()));
    }
    // Just the configured value changes; value_in_use follows with RECONFIGURE. The limits come
    // from integer columns, so a value that lies between them fits its column too.
    return run_all(connection, {"UPDATE msql.configurations SET value = " + std::to_string(value) +
                                " WHERE name = " + literal(statement.texts[0])});
}

}  // namespace

// Shop becomes Shop.dbo, a single schema name with a dot in it, so it has to go through
// quoted_identifier wherever SQL uses it as a name. The queries that look for '%.dbo', and the
// views that cut off the last four characters to get the database's name, build on this form.
std::string schema_of_database(const std::string& name) {
    return name + ".dbo";
}

// The installation grants the same for the databases that were there before the sysadmins' role,
// so a change of the rights here has to be made there too.
std::string sysadmins_use(const std::string& database) {
    return "GRANT USAGE, CREATE ON SCHEMA " + postgres::quoted_identifier(schema_of_database(database)) + " TO " +
           postgres::quoted_identifier(std::string(postgres::kSqlServerSysadmin));
}

// `role` is the alias of a row of pg_roles, not an account's name, and goes in without quotes. The
// outer parentheses let a caller cast the condition or join it with others as a whole: for r it
// begins (r.rolsuper OR r.rolname =.
std::string sysadmin_condition(std::string_view role) {
    const std::string of(role);
    return "(" + of + ".rolsuper OR " + of + ".rolname = " + literal(postgres::kOwnerRole) + " OR pg_has_role(" + of +
           ".oid, " + literal(std::string(postgres::kSqlServerSysadmin)) + ", 'MEMBER'))";
}

bool is_sysadmin(postgres::Connection& connection) {
    const Scalar super = scalar(
        connection, "SELECT " + sysadmin_condition("r") + "::text FROM pg_roles r WHERE r.rolname = current_user");
    // A failed query counts as no, so an error gives nobody the rights of a sysadmin. A boolean
    // cast to text reads true or false in PostgreSQL.
    return !super.failure && super.value == "true";
}

// Nothing means that the statement is no administration. Once the opening words of a form have
// been taken, the answer is a translation or a refusal, and no other form is tried. This counts on
// take leaving the reader in its place when its words do not match.
std::optional<std::variant<Translation, Refusal>> translate_administration(TokenSpan tokens) {
    Reader reader(tokens);
    // begins_with looks at the tokens without moving the reader, so another SELECT is still whole
    // when the next forms come to it.
    if (postgres::begins_with(tokens, "SELECT CAST ( SERVERPROPERTY")) {
        reader.take("SELECT");
        return server_properties(reader);
    }
    // The order of the two tests matters: SELECT is taken only once FROM sys. has been found
    // outside all parentheses. An ordinary query that has it in a subquery alone is left to
    // others.
    if (postgres::find_outermost(tokens, "FROM sys .") < tokens.size() && reader.take("SELECT")) {
        return view_query(reader);
    }
    if (reader.take("USE")) {
        const auto name = reader.name();
        if (!name || !reader.done()) return reader.refusal();
        return Translation{.verb = Verb::kUse, .catalog = *name};
    }
    if (reader.take("CREATE DATABASE")) return create_database(reader);
    if (reader.take("DROP DATABASE")) return named(reader, AdminKind::kDropDatabase);
    if (reader.take("ALTER DATABASE")) {
        const auto name = reader.name();
        if (!name || !reader.take("SET RECOVERY")) return reader.refusal();
        for (const std::string_view model : {"SIMPLE", "FULL", "BULK_LOGGED"}) {
            if (reader.take(model) && reader.done()) {
                // Keeps the list's own spelling, so that simple is stored as SIMPLE. The fields of
                // the statement stand in the order kind, names, texts, numbers, word.
                return administration({AdminKind::kSetRecovery, {*name}, {}, {}, std::string(model)});
            }
        }
        return reader.refusal();
    }
    if (reader.take("ALTER AUTHORIZATION ON DATABASE ::")) {
        const auto database = reader.name();
        if (!database || !reader.take("TO")) return reader.refusal();
        const auto owner = reader.name();
        if (!owner || !reader.done()) return reader.refusal();
        // set_owner finds the two names by their places, first the database and then its new
        // owner. The other statements with two names work the same way: the role before its
        // member, the user before its login.
        return administration({AdminKind::kSetOwner, {*database, *owner}});
    }
    if (reader.take("CREATE LOGIN")) return create_login(reader);
    if (reader.take("DROP LOGIN")) return named(reader, AdminKind::kDropLogin);
    if (reader.take("ALTER LOGIN")) return alter_login(reader);
    if (reader.take("CREATE ROLE")) return named(reader, AdminKind::kCreateRole);
    if (reader.take("DROP ROLE")) return named(reader, AdminKind::kDropRole);
    if (reader.take("ALTER ROLE")) {
        const auto role = reader.name();
        if (!role || !reader.take("ADD MEMBER")) return reader.refusal();
        const auto member = reader.name();
        if (!member || !reader.done()) return reader.refusal();
        return administration({AdminKind::kAddMember, {*role, *member}});
    }
    if (reader.take("CREATE USER")) {
        const auto user = reader.name();
        if (!user || !reader.take("FOR LOGIN")) return reader.refusal();
        const auto login = reader.name();
        if (!login || !reader.done()) return reader.refusal();
        return administration({AdminKind::kCreateUser, {*user, *login}});
    }
    if (reader.take("DROP USER")) return named(reader, AdminKind::kDropUser);
    if (reader.take("GRANT")) return grant(reader);
    if (reader.take("DBCC CHECKDB (")) {
        const auto name = reader.name();
        if (!name || !reader.take(")") || !reader.done()) return reader.refusal();
        return administration({AdminKind::kCheckDatabase, {*name}});
    }
    if (reader.take("DUMP TRAN")) {
        const auto name = reader.name();
        if (!name || !reader.take("WITH NO_LOG") || !reader.done()) return reader.refusal();
        return administration({AdminKind::kDumpTransaction, {*name}});
    }
    if (reader.take("EXEC sp_configure")) {
        const auto option = reader.text();
        if (!option || !reader.take(",")) return reader.refusal();
        const auto value = reader.number();
        if (!value || !reader.done()) return reader.refusal();
        // No names here: configure reads the option from texts and its new value, which may be
        // negative, from numbers.
        return administration({AdminKind::kConfigure, {}, {*option}, {*value}});
    }
    if (reader.take("RECONFIGURE")) return reader.done() ? administration({AdminKind::kReconfigure}) : reader.refusal();
    if (reader.take("SHUTDOWN")) return reader.done() ? administration({AdminKind::kShutdown}) : reader.refusal();
    return std::nullopt;
}

std::optional<Diagnostic> administer(postgres::Connection& connection, const std::string& catalog,
                                     const Administration& statement) {
    // A login may change its own password, and a table's owner grant rights on it; the rest is sysadmin's.
    const bool anyone = statement.kind == AdminKind::kAlterLogin || statement.kind == AdminKind::kGrantTableRights;
    // is_sysadmin asks the server, which the first test spares the statements that are open to
    // anyone. Those are judged further on: alter_login compares the accounts itself, and a GRANT
    // on a table is left to the server's own check.
    if (!anyone && !is_sysadmin(connection)) {
        return refused(15247, "User does not have permission to perform this action.");
    }
    // names[0] is read only in the cases whose statements come with a name; sp_configure,
    // RECONFIGURE and SHUTDOWN leave the list empty.
    const auto& names = statement.names;
    switch (statement.kind) {
        case AdminKind::kCreateDatabase: return create_database(connection, statement);
        case AdminKind::kDropDatabase: return drop_database(connection, catalog, names[0]);
        case AdminKind::kSetRecovery: return set_recovery(connection, statement);
        case AdminKind::kSetOwner: return set_owner(connection, statement);
        case AdminKind::kCreateLogin: return create_login(connection, statement);
        case AdminKind::kDropLogin: return drop_login(connection, statement);
        case AdminKind::kAlterLogin: return alter_login(connection, statement);
        case AdminKind::kCreateRole: return create_role(connection, catalog, names[0]);
        case AdminKind::kDropRole: return drop_role(connection, catalog, names[0]);
        case AdminKind::kGrantDatabaseRight: return grant_database_right(connection, catalog, names[0]);
        case AdminKind::kCreateUser: return create_user(connection, catalog, statement);
        case AdminKind::kDropUser: return drop_user(connection, catalog, names[0]);
        case AdminKind::kAddMember: return add_member(connection, catalog, statement);
        case AdminKind::kGrantTableRights: return grant_table_rights(connection, catalog, statement);
        case AdminKind::kCheckDatabase: return must_exist(connection, names[0], 2520);
        case AdminKind::kDumpTransaction: return must_exist(connection, names[0], kNoSuchDatabase);
        case AdminKind::kConfigure: return configure(connection, statement);
        case AdminKind::kReconfigure:
            // RECONFIGURE names no option, so every value set since the last one comes into use at
            // once.
            return run_all(connection, {"UPDATE msql.configurations SET value_in_use = value"});
        // Here the shutdown is only noted, as a new row whose time comes from the column's
        // default.
        case AdminKind::kShutdown: return run_all(connection, {"INSERT INTO msql.shutdowns DEFAULT VALUES"});
    }
    return std::nullopt;
}

std::string_view administration_installed() {
    // Holds only when both steps of the installation have run. sys_master_files is the last view
    // that the first block makes, and the other test looks for the sysadmins' role in the text of
    // a view that is made at the very end, so that view has to go on naming the role. to_regclass
    // gives NULL for a missing name instead of an error, so the question can be put to a server
    // that has nothing of this yet.
    return "to_regclass('msql.sys_master_files') IS NOT NULL AND "
           "pg_get_viewdef(to_regclass('msql.sys_server_principals')) LIKE '%msql_sysadmin%'";
}

// Every role may use the functions of msql; the rows of the catalog are the administrators'.
std::string_view administration_installation() {
    // The first block is skipped once sys_master_files exists, so whatever is added to it does not
    // reach a server that has that view. Changes for such servers belong behind it, where each
    // step can be run again. The text opens with a semicolon and ends without one, which lets it
    // stand behind another statement. In the views, left(s, -4) makes Shop of Shop.dbo, and a size
    // kept in MB is shown in pages of 8 KB: 10 becomes 1280.
    return R"sql(;
DO $admin$ BEGIN IF to_regclass('msql.sys_master_files') IS NULL THEN
GRANT USAGE ON SCHEMA msql TO PUBLIC;
CREATE TABLE msql.databases (name text PRIMARY KEY, recovery text NOT NULL DEFAULT 'FULL', data_name text,
    data_file text, data_size integer, log_name text, log_file text, log_size integer, growth boolean);
CREATE TABLE msql.logins (name text PRIMARY KEY, default_database text NOT NULL);
CREATE TABLE msql.principals (database text, name text, type text NOT NULL, login text NOT NULL,
    PRIMARY KEY (database, name));
CREATE TABLE msql.configurations (configuration_id integer PRIMARY KEY, name text UNIQUE NOT NULL,
    minimum integer NOT NULL, maximum integer NOT NULL, value integer NOT NULL, value_in_use integer NOT NULL);
INSERT INTO msql.configurations VALUES
    (518, 'show advanced options', 0, 1, 1, 1),
    (1505, 'min memory per query (KB)', 512, 2147483647, 1024, 1024),
    (1544, 'max server memory (MB)', 128, 2147483647, 2147483647, 2147483647),
    (1543, 'min server memory (MB)', 0, 2147483647, 0, 0),
    (503, 'max worker threads', 128, 65535, 0, 0),
    (1519, 'remote login timeout (s)', 0, 2147483647, 10, 10),
    (1520, 'remote query timeout (s)', 0, 2147483647, 600, 600);
CREATE SCHEMA IF NOT EXISTS "master.dbo";
GRANT USAGE ON SCHEMA "master.dbo" TO PUBLIC;
GRANT SELECT ON msql.logins, msql.principals TO PUBLIC;
CREATE TABLE msql.shutdowns (at timestamptz NOT NULL DEFAULT now());
CREATE FUNCTION msql.current_database() RETURNS text STABLE LANGUAGE sql AS $f$
    SELECT left(s, -4) FROM unnest(current_schemas(false)) s WHERE s LIKE '%.dbo' LIMIT 1 $f$;
CREATE VIEW msql.sys_databases AS
    SELECT left(n.nspname, -4) AS name, r.rolname::text AS owner_sid, coalesce(d.recovery, 'FULL') AS recovery_model_desc,
           'Latin1_General_BIN2'::text AS collation_name
      FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner LEFT JOIN msql.databases d ON d.name = left(n.nspname, -4)
     WHERE n.nspname LIKE '%.dbo';
CREATE VIEW msql.sys_database_principals AS
    SELECT name, type FROM msql.principals WHERE database = msql.current_database();
CREATE VIEW msql.sys_tables AS
    SELECT tablename::text AS name, 0 AS is_ms_shipped FROM pg_tables WHERE schemaname = msql.current_database() || '.dbo';
CREATE VIEW msql.sys_configurations AS SELECT * FROM msql.configurations;
CREATE VIEW msql.sys_master_files AS
    SELECT name AS database_id, 0 AS type, data_size * 128 AS size FROM msql.databases WHERE data_size IS NOT NULL
    UNION ALL SELECT name, 1, log_size * 128 FROM msql.databases WHERE log_size IS NOT NULL;
GRANT SELECT ON msql.sys_databases, msql.sys_database_principals, msql.sys_tables, msql.sys_configurations TO PUBLIC;
END IF; END $admin$;
-- The sysadmins' role, with what they change and the use of the databases made before it.
DO $sysadmin$ DECLARE s text; BEGIN
IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'msql_sysadmin') THEN
    CREATE ROLE msql_sysadmin NOLOGIN;
    ALTER ROLE msql_sysadmin SET tarv.kind = 'msql';
END IF;
EXECUTE format('GRANT CREATE ON DATABASE %I TO msql_sysadmin', current_database());
FOR s IN SELECT nspname FROM pg_namespace
          WHERE nspname LIKE '%.dbo' AND nspowner = (SELECT oid FROM pg_roles WHERE rolname = current_user) LOOP
    EXECUTE format('GRANT USAGE, CREATE ON SCHEMA %I TO msql_sysadmin', s);
END LOOP;
END $sysadmin$;
GRANT SELECT, INSERT, UPDATE, DELETE ON msql.databases, msql.logins, msql.principals, msql.configurations,
    msql.shutdowns TO msql_sysadmin;
GRANT SELECT ON msql.sys_master_files TO msql_sysadmin;
-- The logins are those that CREATE LOGIN made and the sysadmins: the accounts of the other database kinds, which
-- share the server's roles, are none of them.
CREATE OR REPLACE VIEW msql.sys_server_principals AS
    SELECT rolname::text AS name, CASE WHEN rolcanlogin THEN 'S' ELSE 'R' END AS type FROM pg_roles
     WHERE rolname !~ '^pg_' AND (NOT rolcanlogin OR rolsuper OR pg_has_role(oid, 'msql_sysadmin', 'MEMBER') OR
           rolname IN (SELECT name FROM msql.logins));
GRANT SELECT ON msql.sys_server_principals TO PUBLIC)sql";
}

}  // namespace tarv::sqlserver_odbc
