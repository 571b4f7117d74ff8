#include "driver/accounts/accounts.h"

#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "env/log/log.h"
#include "env/system/host_names.h"
#include "standins/postgres/account_kinds.h"
#include "standins/postgres/connection.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::accounts {
namespace {

using postgres::Connection;
using postgres::Effect;
using postgres::quoted_identifier;
using postgres::quoted_literal;

constexpr const char* kDuplicateObject = "42710";
constexpr const char* kUndefinedObject = "42704";
constexpr const char* kInsufficientPrivilege = "42501";

/// A connection that needs nothing installed.
postgres::Login plain_login(std::string user = "", std::string password = "", bool as_account = false) {
    return {.user = std::move(user),
            .password = std::move(password),
            .as_account = as_account,
            .search_path = "public",
            .is_installed = "SELECT true"};
}

/// The owner's connection, opened at the first call and again after `forget_owner`.
std::optional<Connection>& owner_connection() {
    static std::optional<Connection> connection;
    return connection;
}

void forget_owner() {
    owner_connection().reset();
}

Connection* owner() {
    std::optional<Connection>& connection = owner_connection();
    if (connection && connection->is_open()) return &*connection;
    connection.emplace();
    if (const postgres::Outcome failed = connection->open(plain_login())) {
        log_mesg("accounts", 0, "Cannot reach the server: %s %s", failed->sqlstate.c_str(), failed->message.c_str());
        connection.reset();
        return nullptr;
    }
    return &*connection;
}

std::string_view text_of(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

/// A domain other than the computer's names a domain controller, and there are none.
uint32_t check_domain(const char* domain, uint32_t too_long) {
    const std::string_view name = text_of(domain);
    if (name.empty()) return 0;
    if (name.size() > kLongestName) return too_long;
    return equal_ignoring_case(name, get_host_name()) ? 0 : kDomainControllerNotFound;
}

std::optional<std::string> role_of(const char* name) {
    const std::string_view text = text_of(name);
    if (text.size() > kLongestName) return std::nullopt;
    return postgres::account_name(text);
}

/// The number of a refusal, as the account service gives it.
uint32_t refusal(const postgres::Failure& failure, uint32_t not_found, uint32_t exists) {
    log_mesg("accounts", 0, "The server refused the change: %s %s", failure.sqlstate.c_str(), failure.message.c_str());
    if (failure.sqlstate == kUndefinedObject) return not_found;
    if (failure.sqlstate == kDuplicateObject) return exists;
    if (failure.sqlstate == kInsufficientPrivilege) return kAccessDenied;
    if (failure.sqlstate.starts_with("08")) return kServerUnavailable;
    return kAccessDenied;
}

/// Whether the role exists, and whether it may log on; nothing when the server cannot tell.
struct RoleState {
    bool exists = false, logs_on = false;
    bool is_group = false;    // a group of accounts, which bears its description, not merely a name that a grant made
    bool is_foreign = false;  // a user, login or role of another database kind, which is no account nor group here
    // The server's own rights come with the role: a superuser, a role with any power over roles, databases or rows,
    // or one of the server's predefined roles. Such a role becomes no account or group, nor is anyone made its member.
    bool is_privileged = false;
};

/// Every call asks this first; a connection that the server has dropped since the last call is made anew.
std::optional<RoleState> role_state(Connection*& connection, const std::string& role) {
    const std::string sql =
        "SELECT CASE WHEN rolcanlogin THEN 'y' ELSE 'n' END, CASE WHEN shobj_description(oid, 'pg_authid') IS NULL "
        "THEN 'n' ELSE 'y' END, CASE WHEN " +
        postgres::has_kind_mark("oid") +
        " THEN 'y' ELSE 'n' END, CASE WHEN rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication OR rolbypassrls "
        "OR rolname LIKE 'pg\\_%' THEN 'y' ELSE 'n' END FROM pg_roles WHERE rolname = " +
        quoted_literal(role);
    postgres::Reply reply = connection->run(Effect::kReads, {.sql = sql, .worth_preparing = false});
    if (reply.failure && reply.failure->sqlstate.starts_with("08")) {
        forget_owner();
        connection = owner();
        if (!connection) return std::nullopt;
        reply = connection->run(Effect::kReads, {.sql = sql, .worth_preparing = false});
    }
    if (reply.failure) {
        log_mesg("accounts", 0, "The server cannot tell of a role: %s %s", reply.failure->sqlstate.c_str(),
                 reply.failure->message.c_str());
        return std::nullopt;
    }
    if (reply.rows.size() == 0) return RoleState{};
    // Texts, whichever form the server answers in.
    if (reply.rows.value(0, 2) == "y") return RoleState{.exists = true, .is_foreign = true};
    const bool logs_on = reply.rows.value(0, 0) == "y", privileged = reply.rows.value(0, 3) == "y";
    return RoleState{.exists = true,
                     .logs_on = logs_on,
                     .is_group = !logs_on && !privileged && reply.rows.value(0, 1) == "y",
                     .is_privileged = privileged};
}

/// Runs the statements in one transaction: 0, or the number of the first refusal, after which nothing stays.
uint32_t change(Connection& connection, std::initializer_list<std::string> statements, uint32_t not_found,
                uint32_t exists) {
    for (const std::string& sql : statements) {
        const postgres::Reply reply = connection.run(Effect::kChanges, {.sql = sql, .worth_preparing = false});
        if (reply.failure) {
            connection.rollback();
            return refusal(*reply.failure, not_found, exists);
        }
    }
    if (const postgres::Outcome failed = connection.commit()) {
        log_mesg("accounts", 0, "The server cannot commit: %s %s", failed->sqlstate.c_str(), failed->message.c_str());
        return kServerUnavailable;
    }
    return 0;
}

/// Whether an account or group of the domain is a role of that kind, for the calls that only ask.
int is_role_of_kind(const char* domain, const char* name, bool RoleState::*kind) {
    const auto role = role_of(name);
    Connection* connection = owner();
    if (check_domain(domain, kInvalidDomainName) || !role || !connection) return 0;
    const auto state = role_state(connection, *role);
    return state && *state.*kind ? 1 : 0;
}

/// A group that a call names, with the owner's connection and what the server tells of its role.
struct NamedGroup {
    std::string role;
    Connection* connection;
    RoleState state;
};

/// The group, or the number of the refusal of its domain or name, or of a server that cannot tell.
std::variant<NamedGroup, uint32_t> named_group(const char* domain, const char* group) {
    if (uint32_t refused = check_domain(domain, kInvalidDomainName)) return refused;
    auto role = role_of(group);
    if (!role) return kInvalidGroupName;
    Connection* connection = owner();
    if (!connection) return kServerUnavailable;
    const auto state = role_state(connection, *role);
    if (!state) return kServerUnavailable;
    return NamedGroup{std::move(*role), connection, *state};
}

/// A group bears its description, its own name when it is given none.
std::string described(const std::string& group, std::string_view comment) {
    return "COMMENT ON ROLE " + quoted_identifier(group) + " IS " +
           quoted_literal(comment.empty() ? std::string_view(group) : comment);
}

/// The group, made when it is missing; a name that a grant made becomes a group.
std::string made_group(const std::string& group, std::string_view comment) {
    return "DO $group$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = " + quoted_literal(group) +
           ") THEN CREATE ROLE " + quoted_identifier(group) + " NOLOGIN; END IF; IF shobj_description((SELECT oid " +
           "FROM pg_roles WHERE rolname = " + quoted_literal(group) + "), 'pg_authid') IS NULL THEN " + "EXECUTE " +
           quoted_literal(described(group, comment)) + "; END IF; END $group$";
}

/// A member that the group holds already is one no more, and one that is not in it cannot leave it.
std::string membership(const std::string& group, const std::string& account, bool joins) {
    const std::string held =
        "SELECT FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid JOIN pg_roles a ON "
        "a.oid = m.member WHERE g.rolname = " +
        quoted_literal(group) + " AND a.rolname = " + quoted_literal(account);
    const std::string change = joins ? "GRANT " + quoted_identifier(group) + " TO " + quoted_identifier(account)
                                     : "REVOKE " + quoted_identifier(group) + " FROM " + quoted_identifier(account);
    return "DO $member$ BEGIN IF " + std::string(joins ? "" : "NOT ") + "EXISTS (" + held +
           ") THEN RAISE EXCEPTION 'membership' USING ERRCODE = '" + (joins ? kDuplicateObject : kUndefinedObject) +
           "'; END IF; " + change + "; END $member$";
}

uint32_t check_password(const char* password) {
    return std::strlen(password ? password : "") >= kLongestPassword ? kInvalidPassword : 0;
}

/// Whether the account logs on with the password, as the server checks it.
bool logs_on(const std::string& account, const char* password) {
    Connection connection;
    return !connection.open(plain_login(account, password ? password : "", true));
}

/// Its members leave it, and the group goes, unless the database still names it in its grants: then, as a name that
/// a grant made, it stays for those grants to be revoked.
std::string group_deleted(const std::string& group) {
    const std::string name = quoted_literal(group);
    return "DO $group$ DECLARE member text; BEGIN FOR member IN SELECT a.rolname FROM pg_auth_members m JOIN pg_roles "
           "g ON g.oid = m.roleid JOIN pg_roles a ON a.oid = m.member WHERE g.rolname = " +
           name + " LOOP EXECUTE 'REVOKE ' || quote_ident(" + name +
           ") || ' FROM ' || quote_ident(member); END LOOP; EXECUTE 'COMMENT ON ROLE ' || quote_ident(" + name +
           ") || ' IS NULL'; BEGIN EXECUTE 'DROP ROLE ' || quote_ident(" + name +
           "); EXCEPTION WHEN dependent_objects_still_exist THEN NULL; END; END $group$";
}

uint32_t change_membership(const char* domain, const char* group, const char* account, bool joins) {
    if (uint32_t refused = check_domain(domain, kInvalidDomainName)) return refused;
    const auto group_role = role_of(group);
    if (!group_role) return kInvalidGroupName;
    const auto role = role_of(account);
    if (!role) return kInvalidAccountName;
    Connection* connection = owner();
    if (!connection) return kServerUnavailable;
    const auto group_state = role_state(connection, *group_role);
    const auto state = role_state(connection, *role);
    if (!group_state || !state) return kServerUnavailable;
    if (!group_state->is_group) return kGroupNotFound;
    if (!state->logs_on) return kUserNotFound;
    const uint32_t changed =
        change(*connection, {membership(*group_role, *role, joins)}, kMemberNotInGroup, kMemberInGroup);
    // A member that joins again is one: the service counts that as done.
    return joins && changed == kMemberInGroup ? 0 : changed;
}

}  // namespace
}  // namespace tarv::accounts

using namespace tarv::accounts;

int nt_user_exists(const char* domain, const char* account) {
    return is_role_of_kind(domain, account, &RoleState::logs_on);
}

uint32_t nt_user_add(const char* domain, const char* account, const char* password, const char* group,
                     const char* comment) {
    if (uint32_t refused = check_domain(domain, kInvalidComputerName)) return refused;
    const auto role = role_of(account);
    if (!role) return kInvalidAccountName;
    if (uint32_t refused = check_password(password)) return refused;
    const auto group_role = role_of(group);
    if (!group_role) return kInvalidGroupName;
    Connection* connection = owner();
    if (!connection) return kServerUnavailable;
    const auto state = role_state(connection, *role);
    if (!state) return kServerUnavailable;
    if (state->logs_on || state->is_foreign) return kUserExists;
    if (state->is_group) return kGroupExists;
    if (state->is_privileged) return kAccessDenied;
    // The group is one, or is made: never an account nor a role that brings the server's rights with it.
    const auto group_state = role_state(connection, *group_role);
    if (!group_state) return kServerUnavailable;
    if (group_state->logs_on || group_state->is_foreign) return kUserExists;
    if (group_state->is_privileged) return kAccessDenied;
    const auto verifier = connection->password_verifier(*role, password ? password : "");
    if (!verifier) return kInvalidPassword;
    const std::string made =
        state->exists ? std::string("SELECT") : "CREATE ROLE " + quoted_identifier(*role) + " NOLOGIN";
    const std::string joins = "DO $member$ BEGIN IF NOT pg_has_role(" + quoted_literal(*role) + ", " +
                              quoted_literal(*group_role) + ", 'MEMBER') THEN GRANT " + quoted_identifier(*group_role) +
                              " TO " + quoted_identifier(*role) + "; END IF; END $member$";
    return change(*connection,
                  {made, made_group(*group_role, text_of(comment)), joins,
                   "ALTER ROLE " + quoted_identifier(*role) + " LOGIN PASSWORD " + quoted_literal(*verifier)},
                  kUserNotFound, kUserExists);
}

uint32_t nt_user_change_password(const char* domain, const char* account, const char* old_password,
                                 const char* new_password) {
    if (uint32_t refused = check_domain(domain, kInvalidDomainName)) return refused;
    const auto role = role_of(account);
    if (!role) return kInvalidAccountName;
    if (check_password(new_password) || (old_password && check_password(old_password))) return kInvalidPassword;
    Connection* connection = owner();
    if (!connection) return kServerUnavailable;
    const auto state = role_state(connection, *role);
    if (!state) return kServerUnavailable;
    if (!state->logs_on) return kUserNotFound;
    if (old_password && !logs_on(*role, old_password)) return kInvalidPassword;
    const auto verifier = connection->password_verifier(*role, new_password ? new_password : "");
    if (!verifier) return kInvalidPassword;
    return change(*connection, {"ALTER ROLE " + quoted_identifier(*role) + " PASSWORD " + quoted_literal(*verifier)},
                  kUserNotFound, kUserExists);
}

uint32_t nt_local_group_add(const char* domain, const char* group, const char* comment) {
    const auto named = named_group(domain, group);
    if (const auto* refused = std::get_if<uint32_t>(&named)) return *refused;
    const auto& [role, connection, state] = std::get<NamedGroup>(named);
    if (state.is_group) return kGroupExists;
    if (state.logs_on || state.is_foreign) return kUserExists;
    if (state.is_privileged) return kAccessDenied;
    return change(*connection, {made_group(role, text_of(comment))}, kGroupNotFound, kGroupExists);
}

int nt_local_group_exists(const char* domain, const char* group) {
    return is_role_of_kind(domain, group, &RoleState::is_group);
}

uint32_t nt_local_group_delete(const char* domain, const char* group) {
    const auto named = named_group(domain, group);
    if (const auto* refused = std::get_if<uint32_t>(&named)) return *refused;
    const auto& [role, connection, state] = std::get<NamedGroup>(named);
    if (!state.is_group) return kGroupNotFound;
    return change(*connection, {group_deleted(role)}, kGroupNotFound, kGroupExists);
}

uint32_t nt_local_group_add_member(const char* domain, const char* group, const char* account) {
    return change_membership(domain, group, account, true);
}

uint32_t nt_local_group_del_member(const char* domain, const char* group, const char* account) {
    return change_membership(domain, group, account, false);
}
