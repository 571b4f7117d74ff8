/*
 * Turns an OCI logon into a PostgreSQL connection. The connect text and the environment are read
 * first: database_of finds the database, client_charset the character set and server_version the
 * version to report. begin_session then opens the connection with the user's own schema at the
 * front of the search path, and a module or action that was set beforehand is shown at once.
 * show_session_name does nothing until the connection is open, and end_session drops the
 * connection under the same lock that guards a running call.
 */
#include "standins/oci/sessions.h"

#include <algorithm>

#include "platform/process.h"
#include "standins/call_level/rows_behind.h"
#include "standins/oci/statements.h"
#include "util/strings.h"

namespace tarv::ocilib {

using namespace oci;

namespace {

// Stands in twice: for the database when the connect text is empty, and for the schema's name when
// the session has no user.
constexpr std::string_view kDefaultDatabase = "oracle";

struct Charset {
    std::string_view name;
    uint16_t id;
};

// client_charset falls back on the first entry when NLS_LANG is unset or empty, so US7ASCII has to
// stay in front.
constexpr Charset kCharsets[] = {
    {"US7ASCII", 1}, {"WE8ISO8859P1", 31}, {"WE8MSWIN1252", 178}, {"UTF8", 871}, {"AL32UTF8", 873},
};

// No quote, blank or semicolon passes, which lets schema_of put the name between double quotes
// without escaping anything.
bool is_name(std::string_view text) {
    return !text.empty() && is_letter(text.front()) && std::ranges::all_of(text, [](char c) {
        return is_letter(c) || is_digit(c) || c == '_' || c == '$' || c == '#';
    });
}

/// The value of KEY = value in a descriptor, up to its parenthesis.
std::optional<std::string_view> descriptor_value(std::string_view descriptor, std::string_view key) {
    // The key is looked for in an upper-case copy, but the value is cut from the original at the
    // same offset. That keeps the caller's spelling and works as long as to_upper keeps the
    // length.
    const std::string upper = to_upper(descriptor);
    for (size_t at = 0; (at = upper.find(key, at)) != upper.npos; at += key.size()) {
        // The key must stand right after a parenthesis or a blank, and an equals sign must follow
        // it. So SID is found in "(CONNECT_DATA=(SID = orcl))" but not inside "(ORACLE_SID=x)",
        // where the search goes on behind the match.
        const bool begins = at > 0 && (upper[at - 1] == '(' || is_space(upper[at - 1]));
        std::string_view rest = trim_left(descriptor.substr(at + key.size()));
        if (!begins || !rest.starts_with('=')) continue;
        rest = trim_left(rest.substr(1));
        // Without a closing parenthesis find gives npos, and the value runs to the end of the
        // text.
        return trim(rest.substr(0, rest.find(')')));
    }
    return std::nullopt;
}

// Lower case, as PostgreSQL folds unquoted names: the user SCOTT gets the schema "scott", which
// SQL can also reach without quotes.
std::string schema_of(const std::string& user) {
    return '"' + to_lower(user) + '"';
}

}  // namespace

std::optional<std::string> database_of(std::string_view connect) {
    connect = trim(connect);
    if (connect.empty()) return std::string(kDefaultDatabase);
    std::optional<std::string_view> name;
    if (connect.starts_with('(')) {
        name = descriptor_value(connect, "SID");
        if (!name) name = descriptor_value(connect, "SERVICE_NAME");
    } else {
        // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole text is the
        // name. "db1:1521/Sales" gives "Sales", which is returned as "sales".
        name = connect.substr(connect.find_last_of('/') + 1);  // host:port/service names its service
    }
    if (!name || !is_name(*name)) return std::nullopt;
    return to_lower(*name);
}

std::optional<uint16_t> client_charset() {
    const char* setting = platform::get_variable("NLS_LANG");
    if (!setting || !*setting) return kCharsets[0].id;
    const std::string_view value = setting;
    // NLS_LANG has the form LANGUAGE_TERRITORY.CHARSET: "AMERICAN_AMERICA.AL32UTF8" is looked up
    // as "AL32UTF8" and gives 873. Without a dot the whole value is looked up as a character set.
    const std::string name = to_upper(value.substr(value.find('.') == value.npos ? 0 : value.find('.') + 1));
    const auto* found = std::ranges::find(kCharsets, name, &Charset::name);
    return found == std::end(kCharsets) ? std::nullopt : std::optional(found->id);
}

uint32_t ServerVersion::number() const {
    // The masks keep a part that is too large from running into its neighbour's bits. 11.2.0.4.0
    // gives 0x0B200400, and the default 19.0.0.0.0 gives 0x13000000.
    return static_cast<uint32_t>(parts[0]) << 24 | (parts[1] & 0xF) << 20 | (parts[2] & 0xFF) << 12 |
           (parts[3] & 0xF) << 8 | (parts[4] & 0xFF);
}

std::string ServerVersion::banner() const {
    return formatted("Oracle Database %d.%d.%d.%d.%d, a stand-in on PostgreSQL", parts[0], parts[1], parts[2], parts[3],
                     parts[4]);
}

ServerVersion server_version() {
    ServerVersion version;
    const char* setting = platform::get_variable("TARV_OCI_SERVER_VERSION");
    if (!setting || !*setting) return version;
    const auto parts = split(setting, '.');
    for (size_t i = 0; i < std::size(version.parts); ++i) {
        // Once the variable is set, a part that is absent or no number counts as 0 and not as the
        // default: "12.1" becomes 12.1.0.0.0.
        version.parts[i] = i < parts.size() ? parse_integer<int>(parts[i]).value_or(0) : 0;
    }
    return version;
}

int32_t begin_session(OCISession& session, const OCIServer& server, bool external, OCIError& error) {
    const std::string user = session.user.empty() ? std::string(kDefaultDatabase) : session.user;
    // The name is joined into the SQL text of the search path and of the installation below, so it
    // has to pass is_name before anything is built from it.
    if (!is_name(user)) return error.fail(oracle_error({postgres::kInvalidPassword, "invalid username"}));
    const std::string schema = schema_of(user);
    // A user is an account of the server, which checks its password, unless the connection's own account logs on.
    const postgres::Login login{
        .user = external ? "" : session.user,
        .password = external ? "" : session.password,
        .as_account = !external && !session.user.empty(),
        .database = server.database,
        .search_path = schema + ", oracle, pg_catalog",
        // A statement waits for its locks as long as it takes, unless it says otherwise or is broken.
        .settings = "SET lock_timeout = 0; SET TimeZone = 'UTC'",
        .is_installed =
            "SELECT to_regnamespace('oracle') IS NOT NULL AND to_regnamespace('" + schema + "') IS NOT NULL",
        .installation = "CREATE SCHEMA IF NOT EXISTS " + schema +
                        "; DO $install$ BEGIN IF to_regnamespace('oracle') IS NULL THEN " + oracle_schema() +
                        " END IF; END $install$"};
    session.connection.emplace();
    // A connection that failed to open is removed again, so that the tests for a connection
    // elsewhere see a session that has not begun.
    if (const postgres::Outcome failed = session.connection->open(login)) {
        session.connection.reset();
        return error.fail(oracle_error(*failed));
    }
    // The module and action may have been set before the logon, when show_session_name had no
    // connection to show them on. If showing them fails, the logon reports that failure.
    return session.module.empty() && session.action.empty() ? OCI_SUCCESS : show_session_name(session, error);
}

int32_t show_session_name(OCISession& session, OCIError& error) {
    if (!session.connection || !session.connection->is_open()) return OCI_SUCCESS;
    // Module "Billing" with action "Post" gives "Billing/Post". Without an action the module
    // stands alone, and an action without a module gives "/Post".
    const std::string name = session.action.empty() ? session.module : session.module + "/" + session.action;
    // The name is sent as a parameter and not as part of the SQL, so quotes in it need no
    // escaping.
    const postgres::Parameter value{postgres::Type::kUnknown, name, true};
    const postgres::Request request{.sql = "SELECT set_config('application_name', $1, false)",
                                    .parameters = {&value, 1}};
    // A setting outlives the transaction that it is made in.
    const Effect effect = session.connection->in_transaction() ? Effect::kChanges : Effect::kReads;
    const postgres::Reply reply = run_call(session, effect, {&request, 1});
    return reply.failure ? error.fail(oracle_error(*reply.failure)) : OCI_SUCCESS;
}

/// The reads that statements hold are of the connection that ends, and so is the work that it had not committed.
void end_session(OCISession& session) {
    // Moves the count of changes on, so that goes_on_behind_a_row no longer accepts a read that
    // was made before this point.
    call_level::note_change();
    // break_call uses the connection under this lock, so the connection can't be destroyed while a
    // cancel is being sent on it.
    const std::lock_guard lock(session.calling);
    session.connection.reset();
}

}  // namespace tarv::ocilib
