#include "programs/haskel/db2_maintenance.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "driver/admin/users/accounts.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/common/user_files.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/maintenance.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/calls/trace.h"
#include "util/strings.h"

namespace tarv::haskel {
namespace {

using namespace dba;
using driver::dbs_errno;

constexpr int32_t kDataAccessVersion = 9070;
constexpr int32_t kNotHeld = -556;
constexpr size_t kLongestComment = 64;
constexpr size_t kLongestIdentifier = 30;
constexpr const char* kTarvUser = "tarv";

/// Whether the DB2 layer's last error follows the text.
enum class Db2Text { kWithout, kWith };

[[gnu::format(printf, 4, 5)]] int message(DbaContext& context, int result, Db2Text db2, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    context.native_text = vformatted(format, arguments);
    va_end(arguments);
    if (db2 == Db2Text::kWith && !driver::db2_last_error().text.empty()) {
        std::string text = driver::db2_last_error().text;
        while (text.ends_with('\n')) text.pop_back();
        context.native_text += " " + text;
    }
    return result;
}

int failure(DbaContext& context, int32_t number, Db2Text db2, const std::string& text) {
    context.native_error = number;
    return message(context, kFailed, db2, "%s", text.c_str());
}

int warning_or_failure(DbaContext& context, bool warning, int32_t number, const std::string& text) {
    context.native_error = number;
    return message(context, warning ? kWarning : kFailed, Db2Text::kWith, "%s", text.c_str());
}

/// A name of DB2: a letter or one of @#$ first, then letters, digits, '_' and @#$.
bool is_db2_name(std::string_view name) {
    const auto first = [](char c) { return is_letter(c) || c == '@' || c == '#' || c == '$'; };
    if (name.empty() || name.size() > kLongestIdentifier || !first(name.front())) return false;
    return std::ranges::all_of(name, [&](char c) { return first(c) || is_digit(c) || c == '_'; });
}

const AccountFunctions* accounts(DbaContext& context) {
    const AccountFunctions* functions = account_functions();
    if (!functions)
        failure(context, accounts::kServerUnavailable, Db2Text::kWithout, "Cannot load the library 'accounts'");
    return functions;
}

uint32_t check_domain(const char* domain) {
    return domain && std::strlen(domain) > accounts::kLongestName ? accounts::kInvalidDomainName : 0;
}

uint32_t nt_domain_group_add(const AccountFunctions& functions, const char* domain, const std::string& group,
                             const std::string& comment) {
    if (uint32_t refused = check_domain(domain)) return refused;
    if (group.size() > accounts::kLongestName) return accounts::kInvalidGroupName;
    return functions.local_group_add(domain, group.c_str(), comment.substr(0, kLongestComment).c_str());
}

bool nt_domain_group_exists(const AccountFunctions& functions, const char* domain, const std::string& group) {
    if (check_domain(domain) || group.size() > accounts::kLongestName) return false;
    return functions.local_group_exists(domain, group.c_str()) == 1;
}

/// Flushes what the layer left pending, and gives 1.
int flushed() {
    driver::dbs_mesg_end();
    return 1;
}

/// A session of its own: environment, connection and logon. Freed by `close_session`.
struct Session {
    cli::SQLHANDLE environment = nullptr, connection = nullptr;
};

int close_session(Session& session, bool connected) {
    int result = 0;
    if (connected && driver::db2_cli_disconnect(session.connection) < 0) result = 1;
    if (session.connection && driver::db2_cli_free_connection(session.connection) < 0) result = 1;
    if (session.environment && driver::db2_cli_free_env(session.environment) < 0) result = 1;
    session = {};
    if (result) flushed();
    return result;
}

int open_session(Session& session, const std::string& database, const std::string& user, const std::string& password) {
    // The call library comes with the first connection: a login without it fails here, with the library's message.
    if (driver::db2_load_library(driver::db2_settings().cli_library) < 0) return flushed();
    if (driver::db2_alloc_henv(session.environment) < 0) {
        session.environment = nullptr;
        return flushed();
    }
    if (driver::db2_cli_alloc_connection(session.environment, session.connection) < 0 ||
        driver::db2_cli_connect(session.connection, database, {user, password}) < 0) {
        const driver::KeepErrno keep;
        flushed();
        close_session(session, false);
        return 1;
    }
    return 0;
}

int db2_maint_try_login(const std::string& database, const std::string& user, const std::string& password) {
    Session session;
    if (open_session(session, database, user, password) != 0) return 1;
    return close_session(session, true);
}

/// The account of the users file's "tarv" entry, with which the group steps test the group's database.
std::optional<driver::DatabaseAccount> tarv_entry(const DbaContext& context) {
    driver::UserInfo entry;
    switch (driver::qdb_find_user(context.driver_info.users_file, kTarvUser, entry)) {
        case driver::InfoLookup::kFound: return entry.user;
        case driver::InfoLookup::kNotFound: return driver::DatabaseAccount{};
        case driver::InfoLookup::kError: return std::nullopt;
    }
    return std::nullopt;
}

std::string statement(const char* later, const char* earlier, const std::string& group = "") {
    return (driver::db2_settings().version >= kDataAccessVersion ? later : earlier) + group;
}

int run_statement(cli::SQLHANDLE connection, const std::string& sql) {
    cli::SQLHANDLE handle = nullptr;
    if (driver::db2_cli_alloc_statement(connection, handle) < 0) {
        if (handle) driver::db2_cli_free_statement(handle);
        return -1;
    }
    const int executed = driver::db2_cli_exec_direct(connection, handle, sql);
    const driver::KeepErrno keep;
    const int freed = driver::db2_cli_free_statement(handle);
    return executed < 0 || freed < 0 ? -1 : 0;
}

struct AdministratorStep {
    const char* later;
    const char* earlier;
    bool names_group;
    const char* failure;
    int32_t tolerated = 0;  // a DB2 error that counts as success
};

int administrator_steps(DbaContext& context, const AdministratorStep (&steps)[2]) {
    Session session;
    if (open_session(session, context.group, context.admin_user, context.admin_password) != 0) {
        return failure(context, driver::db2_last_error().sqlcode, Db2Text::kWith,
                       formatted("Administrator login '%s' failed", context.admin_user.c_str()));
    }
    int result = 0;
    for (const AdministratorStep& step : steps) {
        const std::string sql = statement(step.later, step.earlier, step.names_group ? context.group : "");
        if (run_statement(session.connection, sql) == 0) continue;
        if (step.tolerated != 0 && driver::db2_last_error().sqlcode == step.tolerated) continue;
        result = failure(context, driver::db2_last_error().sqlcode, Db2Text::kWith,
                         formatted(step.failure, context.group.c_str()));
        break;
    }
    const driver::KeepErrno keep;
    if (close_session(session, true) != 0 && result == 0) result = 1;
    return result;
}

int db2_maint_grant_group(DbaContext& context) {
    static constexpr AdministratorStep kSteps[] = {
        {"GRANT connect,createtab,dataaccess ON DATABASE TO group ", "GRANT connect,createtab ON DATABASE TO group ",
         true, "Grant privileges to group %s failed"},
        {"REVOKE connect,bindadd,createtab,dataaccess ON DATABASE FROM public",
         "REVOKE connect,bindadd,createtab ON DATABASE FROM public", false, "Revoke privileges from PUBLIC failed",
         kNotHeld},
    };
    return administrator_steps(context, kSteps);
}

int db2_maint_revoke_group(DbaContext& context) {
    static constexpr AdministratorStep kSteps[] = {
        {"GRANT connect,bindadd,createtab,dataaccess ON DATABASE TO public",
         "GRANT connect,bindadd,createtab ON DATABASE TO public", false, "Grant privileges to PUBLIC failed"},
        {"REVOKE connect,createtab,dataaccess ON DATABASE FROM group ",
         "REVOKE connect,createtab ON DATABASE FROM group ", true, "Revoke privileges from group '%s' failed"},
    };
    return administrator_steps(context, kSteps);
}

int db2_maint_login(DbaContext&) {
    driver::dbs_res_load();
    driver::db2_init_settings();
    driver::db2_trace_open({});
    return kDone;
}

int db2_maint_add_user(DbaContext& context) {
    const AccountFunctions* functions = accounts(context);
    if (!functions) return kFailed;
    const char* domain = dba_current_domain();
    if (!functions->user_exists(domain, context.dbms_user.c_str())) {
        const uint32_t error = functions->user_add(domain, context.dbms_user.c_str(), context.user_password.c_str(),
                                                   context.group.c_str(), context.group.c_str());
        if (error != 0) {
            return failure(
                context, static_cast<int32_t>(error), Db2Text::kWithout,
                formatted("Add NT user '%s' failed. %s", context.dbms_user.c_str(), account_error_text(error).c_str()));
        }
    } else if (nt_domain_group_exists(*functions, domain, context.group)) {
        const uint32_t error =
            functions->local_group_add_member(domain, context.group.c_str(), context.dbms_user.c_str());
        if (error != 0) {
            return failure(context, static_cast<int32_t>(error), Db2Text::kWithout,
                           formatted("Add OS user '%s' to OS group %s failed. %s", context.dbms_user.c_str(),
                                     context.group.c_str(), account_error_text(error).c_str()));
        }
    }
    if (db2_maint_try_login(context.group, context.dbms_user, context.user_password) != 0) {
        return failure(context, dbs_errno, Db2Text::kWith,
                       formatted("Login of user '%s' failed", context.dbms_user.c_str()));
    }
    return kDone;
}

int db2_maint_drop_user(DbaContext& context) {
    const AccountFunctions* functions = accounts(context);
    if (!functions) return kFailed;
    const char* domain = dba_current_domain();
    if (functions->user_exists(domain, context.dbms_user.c_str()) &&
        nt_domain_group_exists(*functions, domain, context.group)) {
        const uint32_t error =
            functions->local_group_del_member(domain, context.group.c_str(), context.dbms_user.c_str());
        if (error != 0) {
            return failure(context, static_cast<int32_t>(error), Db2Text::kWithout,
                           formatted("Removal of OS user '%s' from OS group %s failed. %s", context.dbms_user.c_str(),
                                     context.group.c_str(), account_error_text(error).c_str()));
        }
    }
    if (!context.administrator() && context.user_password.empty()) {
        context.native_error = 0;
        return message(context, kWarning, Db2Text::kWithout,
                       "Unable to verify existence of user '%s' at the OS level - No password provided.",
                       context.dbms_user.c_str());
    }
    return kDone;
}

int db2_maint_change_user_password(DbaContext& context) {
    if (context.group.empty()) {
        context.native_error = 0;
        return message(context, context.administrator() ? kWarning : kFailed, Db2Text::kWithout,
                       "Unable to verify password of user '%s' at the OS level - No group provided.",
                       context.dbms_user.c_str());
    }
    if (db2_maint_try_login(context.group, context.dbms_user, context.user_password) == 0) return kDone;
    const bool administrator = context.administrator();
    return warning_or_failure(context, administrator, dbs_errno,
                              formatted(administrator ? "Please CHANGE USER password for user '%s' at the OS level"
                                                      : "Login of user '%s' failed",
                                        context.dbms_user.c_str()));
}

/// The "tarv" entry's account tests the group's database; 0, or 1 with the reason in the context.
int test_group_login(DbaContext& context) {
    const auto tarv = tarv_entry(context);
    if (!tarv) return kFailed;
    if (db2_maint_try_login(context.group, tarv->name, tarv->password) == 0) return kDone;
    return failure(context, dbs_errno, Db2Text::kWith, formatted("Login of group '%s' failed", context.group.c_str()));
}

int db2_maint_change_group_password(DbaContext& context) {
    const auto tarv = tarv_entry(context);
    if (!tarv) return kFailed;
    if (db2_maint_try_login(context.group, tarv->name, tarv->password) == 0) return kDone;
    const bool administrator = context.administrator();
    return warning_or_failure(context, administrator, dbs_errno,
                              formatted(administrator ? "Please CHANGE GROUP password for group '%s' at the OS level"
                                                      : "Login of group '%s' failed",
                                        context.group.c_str()));
}

int db2_maint_check_password(DbaContext& context) {
    if (db2_maint_try_login(context.group, context.dbms_user, context.user_password) == 0) return kDone;
    return failure(context, dbs_errno, Db2Text::kWith,
                   formatted("Login of user '%s' failed", context.dbms_user.c_str()));
}

/// In administrator mode only the administrator's steps decide; else the test login does.
int group_steps(DbaContext& context, int (*administrator_step)(DbaContext&)) {
    const int tested = test_group_login(context);
    if (!context.administrator()) return tested;
    context.native_error = 0;
    context.native_text.clear();
    return administrator_step(context);
}

int db2_maint_add_group(DbaContext& context) {
    const AccountFunctions* functions = accounts(context);
    if (!functions) return kFailed;
    const char* domain = dba_current_domain();
    if (!nt_domain_group_exists(*functions, domain, context.group)) {
        if (const uint32_t error = nt_domain_group_add(*functions, domain, context.group, context.group)) {
            return failure(
                context, static_cast<int32_t>(error), Db2Text::kWithout,
                formatted("Add NT group '%s' failed. %s", context.group.c_str(), account_error_text(error).c_str()));
        }
    }
    return group_steps(context, db2_maint_grant_group);
}

int db2_maint_drop_group(DbaContext& context) {
    const AccountFunctions* functions = accounts(context);
    if (!functions) return kFailed;
    const char* domain = dba_current_domain();
    if (nt_domain_group_exists(*functions, domain, context.group)) {
        if (const uint32_t error = functions->local_group_delete(domain, context.group.c_str())) {
            return failure(
                context, static_cast<int32_t>(error), Db2Text::kWithout,
                formatted("Drop NT group '%s' failed. %s", context.group.c_str(), account_error_text(error).c_str()));
        }
    }
    return group_steps(context, db2_maint_revoke_group);
}

}  // namespace

void db2_maint_init(DbaContext& context) {
    context.operations = {
        .login = db2_maint_login,
        .add_user = db2_maint_add_user,
        .drop_user = db2_maint_drop_user,
        .change_user_password = db2_maint_change_user_password,
        .add_group = db2_maint_add_group,
        .drop_group = db2_maint_drop_group,
        .change_group_password = db2_maint_change_group_password,
        .check_password = db2_maint_check_password,
        .valid_name = is_db2_name,
    };
    driver::initialize_driver_fixed_properties();
    const driver::dbs_server_property& properties = driver::dbs_properties();
    context.driver_info.users_file = properties.users_file;
    context.driver_info.groups_file = properties.groups_file;
}

}  // namespace tarv::haskel
