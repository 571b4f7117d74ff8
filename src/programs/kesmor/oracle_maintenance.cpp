#include "programs/kesmor/oracle_maintenance.h"

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <new>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/common/user_files.h"
#include "driver/framework/driver_ops.h"
#include "driver/oracle/layer.h"
#include "driver/oracle/library.h"
#include "driver/oracle/records.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "util/strings.h"

namespace tarv::kesmor {
namespace {

using namespace dba;
using driver::dbs_errno;
using driver::ora_session;

constexpr const char* kRolePrefix = "R_";
constexpr int32_t kNativeBase = 1000;
constexpr int32_t kRoleMissing = 2917, kUserMissing = 2918, kRoleUnknown = 2919, kRoleTaken = 2921;
constexpr int32_t kNoMemory = 501;
// The layer's configuration error, also that of a client character set other than the server's.
constexpr int32_t kConfigurationError = 402;
constexpr size_t kLongestIdentifier = 30;
constexpr size_t kLongestErrorText = 4096;

struct State {
    std::unique_ptr<driver::dbs_driver_ops> layer;
    bool started = false;
    std::unique_ptr<ora_session> admin;  // from the first administrator step to the logout step
};

State& state() {
    static State instance;
    return instance;
}

/// The Oracle text of the error handle's first record, without its last line end.
std::string oracle_error_text() {
    const driver::ora_environment* environment = driver::ora_env_slot().get();
    if (!environment || !environment->error || !driver::oci_calls.OCIErrorGet) return {};
    std::string text(kLongestErrorText, '\0');
    int32_t code = 0;
    driver::oci_calls.OCIErrorGet(environment->error, 1, nullptr, &code, reinterpret_cast<oci::OraText*>(text.data()),
                                  kLongestErrorText, oci::OCI_HTYPE_ERROR);
    text.resize(std::min(text.find('\0'), text.size()));
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

[[gnu::format(printf, 2, 3)]] int message(DbaContext& context, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    context.native_text = vformatted(format, arguments);
    va_end(arguments);
    context.native_error = dbs_errno;
    if (dbs_errno > kNativeBase) context.native_text += " " + oracle_error_text();
    return kFailed;
}

/// An Oracle name: a letter first, then letters, digits, '_', '$' and '#'.
bool is_oracle_name(std::string_view name) {
    if (name.empty() || name.size() > kLongestIdentifier || !is_letter(name.front())) return false;
    return std::ranges::all_of(name,
                               [](char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '$' || c == '#'; });
}

/// A password stands between double quotes, which it may not hold itself.
bool refuses_password(DbaContext& context, const std::string& account, const std::string& password) {
    if (password.find('"') == std::string::npos) return false;
    dbs_errno = 0;
    message(context, "Password of Oracle user '%s' may not hold a double quote", account.c_str());
    return true;
}

int32_t run(ora_session& session, const std::string& sql) {
    dbs_errno = driver::ora_exec_immediate(session, sql);
    return dbs_errno;
}

/// A statement with a password, which the traces and the log of failed statements show with it hidden.
int32_t run_secret(ora_session& session, const std::string& sql, const std::string& shown) {
    dbs_errno = driver::ora_exec_secret(session, sql, shown);
    return dbs_errno;
}

/// A logon succeeds with 0, and with 402, the configuration error of a character set that differs from the server's,
/// when it began a session all the same; a 402 that began none is a failure, as no session could run a statement.
std::unique_ptr<ora_session> logon(const std::string& user, const std::string& password) {
    auto session = std::make_unique<ora_session>();
    dbs_errno = driver::ora_logon({user, password}, *session);
    if (dbs_errno == 0 || (dbs_errno == kConfigurationError && session->service)) return session;
    return nullptr;
}

void logoff(std::unique_ptr<ora_session>& session) {
    if (!session) return;
    driver::ora_logoff(*session);
    session.reset();
}

/// Whether the account logs on with the password; the session ends at once.
bool logs_on(const std::string& user, const std::string& password) {
    auto session = logon(user, password);
    const bool logged_on = session != nullptr;
    logoff(session);
    return logged_on;
}

ora_session* administrator(DbaContext& context) {
    if (state().admin) return state().admin.get();
    state().admin = logon(context.admin_user, context.admin_password);
    if (!state().admin) message(context, "Login failed for user '%s'", context.admin_user.c_str());
    return state().admin.get();
}

std::string role_of(const std::string& group) {
    return kRolePrefix + group;
}

/// The statements of the tablespaces that the resources name, for the account.
int set_tablespaces(DbaContext& context, ora_session& session, const std::string& account) {
    const driver::OraResources& resources = driver::ora_resources();
    if (!resources.ora_default_tablespace.empty() &&
        run(session, formatted("ALTER USER %s DEFAULT TABLESPACE %s", account.c_str(),
                               resources.ora_default_tablespace.c_str())) != 0) {
        return message(context, "Could not set default tablespace for Oracle user '%s'", account.c_str());
    }
    if (!resources.ora_temporary_tablespace.empty() &&
        run(session, formatted("ALTER USER %s TEMPORARY TABLESPACE %s", account.c_str(),
                               resources.ora_temporary_tablespace.c_str())) != 0) {
        return message(context, "Could not set temporary tablespace for Oracle user '%s'", account.c_str());
    }
    return kDone;
}

/// Creates the account, which stands nowhere with its password; 0 or the failure.
int32_t create_user(ora_session& session, const std::string& account, const std::string& password) {
    return run_secret(session, formatted("CREATE USER %s IDENTIFIED BY \"%s\"", account.c_str(), password.c_str()),
                      formatted("CREATE USER %s IDENTIFIED BY \"<<HIDDEN>>\"", account.c_str()));
}

int ora_maint_login(DbaContext& context) {
    dbs_errno = 0;
    State& current = state();
    if (!current.layer) current.layer = driver::ora_init_driver_ops();
    try {
        driver::ora_env_slot() = std::make_unique<driver::ora_environment>();
    } catch (const std::bad_alloc&) {
        dbs_errno = kNoMemory;
        return message(context, "Cannot allocate the Oracle layer's connection record");
    }
    driver::dbs_res_load();
    // The layer's trace, when the resources ask for one.
    (void)driver::dbs_log_start();
    (void)driver::ora_set_environment();
    if (driver::ora_initialize(driver::ora_env()) != 0)
        return message(context, "Cannot load the Oracle client library or create its environment");
    current.started = true;
    return kDone;
}

int ora_maint_logout(DbaContext&) {
    State& current = state();
    logoff(current.admin);
    if (current.started) driver::ora_terminate(driver::ora_env());
    current.started = false;
    return kDone;
}

int ora_maint_add_user(DbaContext& context) {
    dbs_errno = 0;
    if (refuses_password(context, context.dbms_user, context.user_password)) return kFailed;
    std::unique_ptr<ora_session> own;
    ora_session* session = nullptr;
    if (context.administrator()) {
        session = administrator(context);
    } else {
        own = logon(context.group, context.group_password);
        if (!own) message(context, "Login failed for user '%s'", context.group.c_str());
        session = own.get();
    }
    if (!session) return kFailed;
    const std::string& user = context.dbms_user;
    bool created = false;
    if (!logs_on(user, context.user_password)) {
        if (create_user(*session, user, context.user_password) != 0) {
            const int failed = message(context, "Could not create Oracle user '%s'", user.c_str());
            logoff(own);
            return failed;
        }
        created = true;
    }
    int result = kDone;
    if (run(*session, formatted("GRANT connect, %s TO %s", role_of(context.group).c_str(), user.c_str())) != 0) {
        result = message(context, "Could not grant priviliges to user '%s'", user.c_str());
        if (created) {
            const driver::KeepErrno keep;
            run(*session, formatted("DROP USER %s", user.c_str()));
        }
    } else if (run(*session, formatted("GRANT query rewrite TO %s", user.c_str())) != 0) {
        result = message(context, "Could not grant priviliges to user '%s'", user.c_str());
    } else {
        result = set_tablespaces(context, *session, user);
    }
    logoff(own);
    return result;
}

int ora_maint_drop_user(DbaContext& context) {
    dbs_errno = 0;
    ora_session* session = administrator(context);
    if (!session) return kFailed;
    const int32_t result = run(*session, formatted("DROP USER %s", context.dbms_user.c_str()));
    if (result == 0 || result == kUserMissing) return kDone;
    return message(context, "Could not drop Oracle login for user '%s'", context.dbms_user.c_str());
}

int ora_maint_add_group(DbaContext& context) {
    dbs_errno = 0;
    if (refuses_password(context, context.group, context.group_password)) return kFailed;
    ora_session* session = administrator(context);
    if (!session) return kFailed;
    const std::string& group = context.group;
    if (!logs_on(group, context.group_password) && create_user(*session, group, context.group_password) != 0)
        return message(context, "Could not create Oracle user for group '%s'", group.c_str());
    if (set_tablespaces(context, *session, group) != kDone) return kFailed;
    const std::string role = role_of(group);
    const int32_t made = run(*session, "CREATE ROLE " + role);
    if (made != 0 && made != kRoleTaken)
        return message(context, "Could not create role '%s%s'", kRolePrefix, group.c_str());
    if (run(*session, formatted("GRANT connect, resource, %s TO %s", role.c_str(), group.c_str())) != 0 ||
        run(*session, formatted("GRANT query rewrite TO %s", group.c_str())) != 0) {
        return message(context, "Could not grant priviliges to user '%s'", group.c_str());
    }
    return kDone;
}

bool role_dropped(int32_t result) {
    return result == 0 || result == kRoleMissing || result == kRoleUnknown;
}

int ora_maint_drop_group(DbaContext& context) {
    dbs_errno = 0;
    const std::string& group = context.group;
    const std::string role = role_of(group);
    if (!context.administrator()) {
        auto own = logon(group, context.group_password);
        if (!own) {
            context.native_error = dbs_errno;
            return kFailed;
        }
        const int32_t result = run(*own, "DROP ROLE " + role);
        logoff(own);
        if (!role_dropped(result))
            return message(context, "Could not drop Oracle role '%s%s'", kRolePrefix, group.c_str());
        return kDone;
    }
    ora_session* session = administrator(context);
    if (!session) return kFailed;
    if (!role_dropped(run(*session, "DROP ROLE " + role)))
        return message(context, "Could not drop Oracle role '%s%s'", kRolePrefix, group.c_str());
    const int32_t result = run(*session, formatted("DROP USER %s CASCADE", group.c_str()));
    if (result != 0 && result != kRoleMissing && result != kUserMissing)
        return message(context, "Could not drop Oracle user '%s'", group.c_str());
    return kDone;
}

int ora_maint_change_password(DbaContext& context) {
    dbs_errno = 0;
    const bool of_user = context.operation == Operation::kChangeUserPassword;
    const std::string& account = of_user ? context.dbms_user : context.group;
    const std::string& password = of_user ? context.user_password : context.group_password;
    if (refuses_password(context, account, password)) return kFailed;
    if (!context.administrator()) {
        // Nothing is changed without administrator mode: the account must log on with the new password already. A
        // failed logon is an error without a text of its own.
        if (logs_on(account, password)) return kDone;
        context.native_error = dbs_errno;
        return kFailed;
    }
    const bool with_administrator = !context.admin_user.empty();
    std::unique_ptr<ora_session> own;
    ora_session* session = nullptr;
    if (with_administrator) {
        session = administrator(context);
    } else {
        own = logon(account, context.current_password);
        if (!own) message(context, "Login failed for user '%s'", account.c_str());
        session = own.get();
    }
    if (!session) return kFailed;
    int result = kDone;
    if (run_secret(*session, formatted("ALTER USER %s IDENTIFIED BY \"%s\"", account.c_str(), password.c_str()),
                   formatted("ALTER USER %s IDENTIFIED BY \"<<HIDDEN>>\"", account.c_str())) != 0) {
        result = message(context, "Could not change Oracle password for user '%s'", account.c_str());
    }
    logoff(own);
    return result;
}

int ora_maint_check_password(DbaContext& context) {
    dbs_errno = 0;
    if (logs_on(context.dbms_user, context.user_password)) return kDone;
    return message(context, "Login failed for user '%s'", context.dbms_user.c_str());
}

}  // namespace

void ora_maint_init(DbaContext& context) {
    context.operations = {
        .login = ora_maint_login,
        .logout = ora_maint_logout,
        .add_user = ora_maint_add_user,
        .drop_user = ora_maint_drop_user,
        .change_user_password = ora_maint_change_password,
        .add_group = ora_maint_add_group,
        .drop_group = ora_maint_drop_group,
        .change_group_password = ora_maint_change_password,
        .check_password = ora_maint_check_password,
        .valid_name = is_oracle_name,
    };
    context.driver_info = {.users_file = "lib/ora/ora_users", .groups_file = "lib/ora/ora_groups", .quoting = 0};
}

}  // namespace tarv::kesmor
