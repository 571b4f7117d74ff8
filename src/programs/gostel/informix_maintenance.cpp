#include "programs/gostel/informix_maintenance.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "driver/admin/users/accounts.h"
#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/informix/library.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::gostel {
namespace {

using namespace dba;
using driver::esql_calls;

constexpr const char* kInformix = "informix";
constexpr const char* kAccountGroup = "Tarv-Informix";
constexpr const char* kAccountComment = "Tarv/Informix database users";
constexpr const char* kTestConnection = "login_test";
constexpr int32_t kNoRow = 100, kIsamNoRecord = -111;
constexpr size_t kLongestIdentifier = 32;
constexpr size_t kLongestErrorText = 1024;

/// The one connection that the steps share, and what it was opened with.
struct OpenConnection {
    bool connected = false;
    std::string database, user, password;
    bool ansi = false;
};

struct State {
    OpenConnection open;
    std::string last_error;
    std::string library = "esql";
};

State& state() {
    static State instance;
    return instance;
}

/// The status of the last check's query, which its clean-up leaves alone.
esql::Status& failed_status() {
    static esql::Status status{};
    return status;
}

int32_t sqlcode() {
    return esql_calls.esql_status ? esql_calls.esql_status()->sqlcode : 0;
}

int32_t isam_error() {
    return esql_calls.esql_status ? esql_calls.esql_status()->diagnostics[esql::kIsamError] : 0;
}

[[gnu::format(printf, 1, 2)]] void set_last_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    state().last_error = vformatted(format, arguments);
    va_end(arguments);
}

[[gnu::format(printf, 2, 3)]] int message(DbaContext& context, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    context.native_text = vformatted(format, arguments) + " " + state().last_error;
    va_end(arguments);
    context.native_error = sqlcode();
    return kFailed;
}

/// An Informix name: a letter or '_' first, then letters, digits, '_' and '$'.
bool is_informix_name(std::string_view name) {
    const auto first = [](char c) { return is_letter(c) || c == '_'; };
    if (name.empty() || name.size() > kLongestIdentifier || !first(name.front())) return false;
    return std::ranges::all_of(name, [&](char c) { return first(c) || is_digit(c) || c == '$'; });
}

std::string quoted(const std::string& name) {
    return formatted("%c%s%c", '"', name.c_str(), '"');
}

std::string role_of(const std::string& group) {
    return formatted("%c%s%c%c", '"', group.c_str(), 'r', '"');
}

int32_t disconnect_all() {
    state().open = {};
    return esql_calls.esql_disconnect("ALL");
}

int dba_esql_exec(const std::string& text) {
    if (esql_calls.esql_execute_immediate(text.c_str()) >= 0) return 0;
    set_last_error("Error while executing command '%s'. SQL %d ISAM %d", text.c_str(), sqlcode(), isam_error());
    return -1;
}

/// In an ANSI database each statement's work ends with it.
int end_ansi_work(bool succeeded) {
    if (!state().open.ansi) return succeeded ? 0 : -1;
    if (!succeeded) {
        const std::string kept = state().last_error;
        esql_calls.esql_execute_immediate("rollback work");
        state().last_error = kept;
        return -1;
    }
    return dba_esql_exec("commit work");
}

/// Runs the statements one after another, the second only when the first succeeded; in an ANSI database their work
/// is committed or rolled back together.
int run_statements(std::initializer_list<std::string> statements) {
    bool succeeded = true;
    for (const std::string& text : statements) {
        if (dba_esql_exec(text) != 0) {
            succeeded = false;
            break;
        }
    }
    return end_ansi_work(succeeded);
}

std::string account_name(const std::string& user) {
    return dba_current_domain_or_computer() + "\\" + user;
}

int dba_esql_connect(const std::string& database, const std::string& user, const std::string& password) {
    OpenConnection& open = state().open;
    if (open.connected && open.database == database && open.user == user && open.password == password) return 0;
    if (open.connected) {
        if (esql_calls.esql_disconnect("CURRENT") < 0) {
            set_last_error("Disconnect current login failed. SQL error %d", sqlcode());
            return -1;
        }
        open = {};
    }
    esql::Credentials* credentials = esql_calls.esql_make_credentials(account_name(user).c_str(), password.c_str());
    const int32_t connected = esql_calls.esql_connect(database.c_str(), nullptr, credentials, 0);
    esql_calls.esql_release_credentials(credentials);
    if (connected < 0) {
        set_last_error("Database login failed. SQL error %d", sqlcode());
        log_mesg("ADM_LOGIN_ERR", kLogFile, "%s", state().last_error.c_str());
        return 1;
    }
    const esql::Status& status = *esql_calls.esql_status();
    const bool ansi = status.warnings[esql::kWarningLogged] == 'W' && status.warnings[esql::kWarningAnsi] == 'W';
    if (esql_calls.esql_execute_immediate("set isolation to committed read") < 0) {
        set_last_error("set isolation failed. SQL error %d", sqlcode());
        log_mesg("SET_ISOLATION_ERR", kLogFile, "%s", state().last_error.c_str());
        disconnect_all();
        return 1;
    }
    open = {true, database, user, password, ansi};
    return 0;
}

/// The logon of the operations: the administrator, or the group with its password.
int connect_for(DbaContext& context) {
    if (context.administrator()) return dba_esql_connect(context.group, context.admin_user, context.admin_password);
    return dba_esql_connect(context.group, context.group, context.group_password);
}

const std::string& logon_account(const DbaContext& context) {
    return context.administrator() ? context.admin_user : context.group;
}

void log_check_failure(const char* what, const std::string& account) {
    const esql::Status& status = failed_status();
    log_mesg("INFORMIX_MAINTAIN", kLogFile, "%s User '%s' SQL %d ISAM %d", what, account.c_str(), status.sqlcode,
             status.diagnostics[esql::kIsamError]);
    char text[kLongestErrorText] = {};
    int32_t length = 0;
    esql_calls.esql_message(status.sqlcode, text, sizeof text, &length);
    log_mesg("INFORMIX_ERROR_MESSAGE", kLogFile, "Message %s\n", text);
}

/// The one value of a query with one parameter, through a cursor; the fetch's SQLCODE.
int32_t query_value(const char* sql, const std::string& parameter, int16_t type, char* value, int32_t length) {
    static constexpr const char* kStatement = "dba_check";
    static constexpr const char* kCursor = "dba_check_cursor";
    failed_status() = {};
    if (esql_calls.esql_prepare(kStatement, sql) < 0) {
        failed_status() = *esql_calls.esql_status();
        return sqlcode();
    }
    esql::Named* statement = esql_calls.esql_locate(kStatement, esql::kLocateDeclaredStatement);
    esql::Named* cursor = statement ? esql_calls.esql_locate(kCursor, esql::kLocateNewCursor) : nullptr;
    if (!cursor || esql_calls.esql_declare(cursor, kCursor, statement, 0) < 0) {
        failed_status() = *esql_calls.esql_status();
        return sqlcode();
    }
    std::string text = parameter;
    esql::DescriptorEntry input{.type = esql::kHostText,
                                .length = static_cast<int32_t>(text.size() + 1),
                                .data = text.data(),
                                .indicator = nullptr,
                                .name = nullptr,
                                .reserved = {}};
    const esql::Descriptor parameters{1, &input, {}};
    esql::DescriptorEntry output{
        .type = type, .length = length, .data = value, .indicator = nullptr, .name = nullptr, .reserved = {}};
    const esql::Descriptor row{1, &output, {}};
    int32_t result = esql_calls.esql_open(cursor, &parameters, 1);
    if (result >= 0) result = esql_calls.esql_fetch(cursor, &row);
    // The status of the open or the fetch is what the caller reports, not that of the clean-up.
    const esql::Status kept = *esql_calls.esql_status();
    esql_calls.esql_close(cursor);
    esql_calls.esql_free(cursor);
    esql_calls.esql_free(statement);
    failed_status() = kept;
    return result;
}

/// Runs a check inside work of its own outside an ANSI database; `check` gives 1, 0 or -1.
/// A failure is logged, and the work is committed once either way.
template <class Check>
int checked(const char* what, const std::string& account, Check check) {
    int answer = -1;
    if (!state().open.ansi && esql_calls.esql_begin_work() < 0) {
        failed_status() = *esql_calls.esql_status();
    } else {
        answer = check();
    }
    if (answer < 0) log_check_failure(what, account);
    esql_calls.esql_commit_work();
    return answer;
}

int dba_esql_has_resource(const std::string& account) {
    return checked("Check to see if user has resource privilege failed.", account, [&] {
        char type[8] = {};
        const int32_t fetched = query_value("select usertype from \"informix\" . sysusers where username = ?", account,
                                            esql::kHostText, type, sizeof type);
        if (fetched == kNoRow || failed_status().diagnostics[esql::kIsamError] == kIsamNoRecord) return 0;
        if (fetched < 0) return -1;
        return type[0] == 'R' || type[0] == 'D' ? 1 : 0;
    });
}

int dba_esql_owns_tables(const std::string& group) {
    return checked("Check to see if user has objects failed.", group, [&] {
        int32_t count = 0;
        const int32_t fetched = query_value("select count ( * ) from \"informix\" . systables where owner = ?", group,
                                            esql::kHostInteger, reinterpret_cast<char*>(&count), sizeof count);
        if (fetched != 0) return -1;
        return count != 0 ? 1 : 0;
    });
}

const AccountFunctions* accounts(DbaContext& context) {
    const AccountFunctions* functions = account_functions();
    if (!functions) {
        state().last_error.clear();
        message(context, "Cannot load the library 'accounts'.");
    }
    return functions;
}

/// The account, made with its password in the group of the database's users when it is missing.
int ensure_account(DbaContext& context, const std::string& account, const std::string& password) {
    const AccountFunctions* functions = accounts(context);
    if (!functions) return kFailed;
    if (functions->user_exists(dba_current_domain(), account.c_str())) return kDone;
    const uint32_t error =
        functions->user_add(dba_current_domain(), account.c_str(), password.c_str(), kAccountGroup, kAccountComment);
    if (error == 0) return kDone;
    state().last_error.clear();
    return message(context, "Add NT user '%s' failed. %s", account.c_str(), account_error_text(error).c_str());
}

/// Loads the runtime, which fails the step when it cannot be had, and hands it the environment that Informix reads.
int dba_esql_login(DbaContext& context) {
    driver::dbs_res_load();
    if (driver::inf_load_library(state().library) != 0) {
        state().last_error.clear();
        context.native_error = driver::dbs_errno;
        context.native_text = "Cannot load the ESQL/C runtime '" + state().library + "'.";
        return kFailed;
    }
    // The runtime keeps the texts that it is given.
    static std::vector<std::string> kept;
    for (const char* name : {"INFORMIXDIR", "INFORMIXSERVER", "INFORMIXSQLHOSTS", "DB_LOCALE", "CLIENT_LOCALE",
                             "DBTEMP", "DBLANG", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        kept.push_back(formatted("%s=%s", name, value));
        esql_calls.esql_putenv(kept.back().c_str());
    }
    return kDone;
}

int dba_esql_logout(DbaContext& context) {
    if (!state().open.connected) return kDone;
    if (disconnect_all() < 0) {
        set_last_error("Disconnect failed. SQL error %d", sqlcode());
        return message(context, "DBMS logout failed. ");
    }
    return kDone;
}

int dba_esql_add_user(DbaContext& context) {
    if (context.dbms_user == kInformix) {
        state().last_error.clear();
        return message(context, "Informix user can not be '%s'. ", context.dbms_user.c_str());
    }
    if (ensure_account(context, context.dbms_user, context.user_password) != kDone) return kFailed;
    if (connect_for(context) != 0) return message(context, "Login failed for '%s'. ", logon_account(context).c_str());
    const int resource = dba_esql_has_resource(context.dbms_user);
    if (resource < 0) {
        state().last_error.clear();
        context.native_text.clear();
        context.native_error = sqlcode();
        return kFailed;
    }
    const std::string user = quoted(context.dbms_user);
    if (resource == 0 && run_statements({"GRANT resource TO " + user + ";", "GRANT connect TO " + user}) != 0)
        return message(context, "Could not add user '%s'. ", context.dbms_user.c_str());
    if (run_statements({"grant " + role_of(context.group) + " to " + user}) != 0)
        return message(context, "Could not grant role to user '%s'. ", context.dbms_user.c_str());
    return kDone;
}

int dba_esql_drop_user(DbaContext& context) {
    if (connect_for(context) != 0) return message(context, "Login failed for '%s'. ", logon_account(context).c_str());
    const std::string user = quoted(context.dbms_user);
    if (run_statements({"revoke " + role_of(context.group) + " from " + user}) != 0)
        return message(context, "Could not revoke role from user '%s'. ", context.dbms_user.c_str());
    if (run_statements({"REVOKE resource FROM " + user + ";", "REVOKE connect FROM " + user + ";"}) != 0)
        return message(context, "Could not drop user '%s'. ", context.dbms_user.c_str());
    return kDone;
}

int dba_esql_add_group(DbaContext& context) {
    if (context.group == kInformix) {
        state().last_error.clear();
        return message(context, "Informix group can not be '%s'. ", context.group.c_str());
    }
    if (ensure_account(context, context.group, context.group_password) != kDone) return kFailed;
    if (connect_for(context) != 0) return message(context, "Login failed for '%s'. ", logon_account(context).c_str());
    const int resource = dba_esql_has_resource(context.group);
    if (resource < 0) {
        state().last_error.clear();
        context.native_text.clear();
        context.native_error = sqlcode();
        return kFailed;
    }
    if (resource == 0 && run_statements({"GRANT dba TO " + quoted(context.group) + ";"}) != 0)
        return message(context, "Could not add group '%s'. ", context.group.c_str());
    if (run_statements({"create role " + role_of(context.group)}) != 0)
        return message(context, "Could not create role for group '%s'. ", context.group.c_str());
    return kDone;
}

int dba_esql_drop_group(DbaContext& context) {
    if (connect_for(context) != 0) return message(context, "Login failed for '%s'. ", logon_account(context).c_str());
    // Only tables that the group is known to own stop the drop: a check that fails is in the log, and the drop goes
    // on.
    if (dba_esql_owns_tables(context.group) == 1) {
        state().last_error.clear();
        return message(context, "Group '%s' still has objects in the database. ", context.group.c_str());
    }
    if (run_statements({"drop role " + role_of(context.group)}) != 0)
        return message(context, "Could not drop role from group '%s'. ", context.group.c_str());
    const std::string group = quoted(context.group);
    if (run_statements({"REVOKE dba FROM " + group + ";", "REVOKE connect FROM " + group + ";"}) != 0)
        return message(context, "Could not drop group '%s'. ", context.group.c_str());
    return kDone;
}

/// A test connection as the account, which leaves no connection open. 0, or 1 with the reason in the last error.
int test_login(const std::string& database, const std::string& account, const std::string& password) {
    if (state().open.connected) {
        if (disconnect_all() < 0) {
            set_last_error("Disconnect current login failed. SQL error %d", sqlcode());
            return 1;
        }
    }
    esql::Credentials* credentials = esql_calls.esql_make_credentials(account_name(account).c_str(), password.c_str());
    const int32_t connected = esql_calls.esql_connect(database.c_str(), kTestConnection, credentials, 0);
    esql_calls.esql_release_credentials(credentials);
    if (connected < 0) {
        set_last_error("DBMS user %s could not login to database %s. SQL error %d", account.c_str(), database.c_str(),
                       sqlcode());
        log_mesg("TEST_DBMS_LOGIN", kLogFile, "%s", state().last_error.c_str());
        return 1;
    }
    esql_calls.esql_disconnect(kTestConnection);
    set_last_error("DBMS user %s login to %s OK\n", account.c_str(), database.c_str());
    return 0;
}

int dba_esql_check_password(DbaContext& context) {
    if (test_login(context.group, context.dbms_user, context.user_password) == 0) return kDone;
    return message(context, "Login failed for %s. ", context.dbms_user.c_str());
}

int dba_esql_change_password(DbaContext& context) {
    const bool of_user = context.operation == Operation::kChangeUserPassword;
    const std::string& account = of_user ? context.dbms_user : context.group;
    const std::string& password = of_user ? context.user_password : context.group_password;
    if (context.administrator()) {
        const AccountFunctions* functions = accounts(context);
        if (!functions) return kFailed;
        const char* old_password = context.current_password.empty() ? nullptr : context.current_password.c_str();
        const uint32_t error =
            functions->user_change_password(dba_current_domain(), account.c_str(), old_password, password.c_str());
        if (error != 0) {
            state().last_error.clear();
            return message(context, "Change NT user password failed for user '%s'. %s", account.c_str(),
                           account_error_text(error).c_str());
        }
        return kDone;
    }
    // Without administrator mode nothing is changed here: the account must log on with the new password already.
    if (test_login(context.group, account, password) == 0) return kDone;
    return message(context, "Login failed for %s. ", account.c_str());
}

}  // namespace

void dba_esql_init(DbaContext& context) {
    context.operations = {
        .login = dba_esql_login,
        .logout = dba_esql_logout,
        .add_user = dba_esql_add_user,
        .drop_user = dba_esql_drop_user,
        .change_user_password = dba_esql_change_password,
        .add_group = dba_esql_add_group,
        .drop_group = dba_esql_drop_group,
        .change_group_password = dba_esql_change_password,
        .check_password = dba_esql_check_password,
        .valid_name = is_informix_name,
    };
    context.driver_info = {
        .users_file = "lib/informix/inf_users", .groups_file = "lib/informix/inf_groups", .quoting = '"'};
    driver::dbs_res_add(
        {.name = "inf_esql_library", .value = &state().library, .default_text = "esql", .flags = kResourceFromEnv});
}

}  // namespace tarv::gostel
