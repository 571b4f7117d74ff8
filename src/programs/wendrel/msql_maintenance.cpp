#include "programs/wendrel/msql_maintenance.h"

#include <cstdarg>

#include "driver/admin/msql/management.h"
#include "driver/admin/msql/server_host.h"
#include "driver/common/resources.h"
#include "util/strings.h"

namespace tarv::wendrel {
namespace {

using namespace dba;
namespace ms = msql_admin;

constexpr const char* kOwnServer = ".";
constexpr const char* kSystemAdministrator = "sa";

/// The one connection that the run keeps, and what it was made with. The password stays in memory only, to tell
/// whether a later logon may use the connection.
struct KeptConnection {
    std::string server, login, password;
    int uses = 0;
};

struct State {
    KeptConnection kept;
    std::string server = kOwnServer;  // the name that MSQL_SERVERHOST gave last
    std::string dmo_error;            // of the current operation
};

State& state() {
    static State instance;
    return instance;
}

/// Compares every byte, whatever the first difference, so that the time taken tells nothing of the password.
bool same_secret(std::string_view a, std::string_view b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        difference |= x ^ y;
    }
    return difference == 0;
}

/// The module's last error: its message, source and number.
struct LastError {
    std::string message, source, number;
};

LastError last_error() {
    LastError error;
    ms::msqlGetLastError(error.message, error.source, error.number);
    return error;
}

[[gnu::format(printf, 2, 3)]] int message(DbaContext& context, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    context.native_text = vformatted(format, arguments) + " " + state().dmo_error;
    va_end(arguments);
    return kFailed;
}

/// A failure of a management call: its error becomes the operation's, and the native error its number.
std::string failed_call(DbaContext& context) {
    const LastError error = last_error();
    state().dmo_error = error.message;
    context.native_error = parse_integer<int32_t>(error.number).value_or(0);
    return error.message;
}

/// Reads MSQL_SERVERHOST again; without it the name read last stays.
void read_server() {
    if (const char* value = std::getenv("MSQL_SERVERHOST")) state().server = ms::msql_server_host(value);
}

/// The module's name of the server: its own is "(local)".
std::string module_server(const std::string& server) {
    return server.empty() || server == kOwnServer ? std::string("(local)") : server;
}

void release_kept() {
    KeptConnection& kept = state().kept;
    if (kept.uses > 0 && --kept.uses == 0) {
        ms::msqlDisconnect();
        ms::msqlReleaseServer();
        kept = {};
    }
}

int msql_maint_connect(DbaContext& context, const std::string& login, const std::string& password) {
    const std::string& server = state().server;
    KeptConnection& kept = state().kept;
    if (kept.uses > 0 && kept.server == server && kept.login == login && same_secret(kept.password, password))
        return kDone;
    if (kept.uses > 0) {
        kept.uses = 1;
        release_kept();
    }
    if (ms::msqlConnect(module_server(server), login, password) == 0) {
        kept = {server, login, password, 1};
        return kDone;
    }
    kept = {};
    const LastError error = last_error();
    context.native_error = parse_integer<int32_t>(error.number).value_or(0);
    std::string text =
        formatted("MSQL logon failed. Connect error %s from '%s' as '%s' to server '%s'. %s", error.number.c_str(),
                  error.source.c_str(), login.c_str(), server.c_str(), error.message.c_str());
    text = text.substr(0, text.find('\r'));
    context.native_text = text;
    return kFailed;
}

int connect_as_administrator(DbaContext& context) {
    return msql_maint_connect(context, context.admin_user, context.admin_password);
}

/// Every operation begins so.
void begin_operation(DbaContext& context) {
    state().dmo_error.clear();
    context.native_error = 0;
    read_server();
}

std::string database_group(const DbaContext& context) {
    return context.group + "g";
}

int msql_maint_login(DbaContext&) {
    ms::msqlComInitialize();
    return kDone;
}

int msql_maint_logout(DbaContext&) {
    release_kept();
    ms::msqlComUninitialize();
    return kDone;
}

int msql_maint_add_user(DbaContext& context) {
    begin_operation(context);
    if (connect_as_administrator(context) != kDone) return kFailed;
    const std::string& server = state().server;
    const bool login_exists = ms::msqlLoginExists(context.dbms_user) == 0;
    if (login_exists) {
        if (msql_maint_connect(context, context.dbms_user, context.user_password) != kDone) {
            context.native_error = 0;
            return message(context,
                           "Add user failed. Login for user '%s' already exists in '%s' and has a different password! "
                           "Specify the same password and try again",
                           context.dbms_user.c_str(), server.c_str());
        }
        if (connect_as_administrator(context) != kDone) return kFailed;
    }
    if (ms::msqlGroupExists(database_group(context), context.group) != 0) {
        return message(context, "Add user '%s' failed. Group '%s' does not exist in database '%s:%s'",
                       context.dbms_user.c_str(), database_group(context).c_str(), server.c_str(),
                       context.group.c_str());
    }
    if (!login_exists && ms::msqlAddLogin(context.dbms_user, context.user_password, context.group) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Add user failed adding login '%s' to '%s' : error %s", context.tarv_user.c_str(),
                       server.c_str(), error.c_str());
    }
    if (ms::msqlAddUser(context.dbms_user, context.dbms_user, database_group(context), context.group) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Add user '%s' to '%s:%s' failed : error %s", context.dbms_user.c_str(), server.c_str(),
                       context.group.c_str(), error.c_str());
    }
    return kDone;
}

int msql_maint_drop_user(DbaContext& context) {
    begin_operation(context);
    if (connect_as_administrator(context) != kDone) return kFailed;
    const std::string& server = state().server;
    if (ms::msqlLoginExists(context.dbms_user) != 0) {
        return message(context, "Drop user failed. Login '%s' does not exist in server '%s'", context.dbms_user.c_str(),
                       server.c_str());
    }
    // A user already gone, or a login that stays because it is used elsewhere, is no failure; a user that stays is.
    if (ms::msqlDropUser(context.dbms_user, context.group) != 0 &&
        ms::msqlUserExists(context.dbms_user, context.group) == 0) {
        const std::string error = failed_call(context);
        return message(context, "Drop user '%s' in '%s:%s' failed : error %s", context.dbms_user.c_str(),
                       server.c_str(), context.group.c_str(), error.c_str());
    }
    ms::msqlDropLogin(context.dbms_user);
    state().dmo_error.clear();
    context.native_error = 0;
    return kDone;
}

int msql_maint_add_group(DbaContext& context) {
    begin_operation(context);
    if (connect_as_administrator(context) != kDone) return kFailed;
    const std::string& server = state().server;
    const std::string group = database_group(context);
    if (ms::msqlDatabaseExists(context.group) != 0) {
        return message(context, "Add group failed. Database '%s' does not exist in '%s'", context.group.c_str(),
                       server.c_str());
    }
    if (ms::msqlGroupExists(group, context.group) == 0) {
        return message(context, "Add group failed. Group '%s' already exists in '%s'", context.group.c_str(),
                       server.c_str());
    }
    if (ms::msqlAddLogin(context.group, context.group_password, context.group) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Add group failed adding login '%s' to '%s' failed : error %s", context.group.c_str(),
                       server.c_str(), error.c_str());
    }
    if (ms::msqlSetDatabaseOwner(context.group, context.group) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Add group failed setting database '%s' owner to '%s' : error %s",
                       context.group.c_str(), context.group.c_str(), error.c_str());
    }
    if (ms::msqlAddGroup(group, context.group) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Add group failed creating group '%s' in '%s:%s' : error %s", group.c_str(),
                       server.c_str(), context.group.c_str(), error.c_str());
    }
    return kDone;
}

int msql_maint_drop_group(DbaContext& context) {
    begin_operation(context);
    if (connect_as_administrator(context) != kDone) return kFailed;
    const std::string& server = state().server;
    const std::string group = database_group(context);
    if (ms::msqlDatabaseExists(context.group) != 0) {
        return message(context, "Drop group failed. Database '%s' does not exist in '%s'", context.group.c_str(),
                       server.c_str());
    }
    if (ms::msqlGroupExists(group, context.group) != 0) {
        return message(context, "Drop group failed. Group '%s' does not exist in server '%s'", group.c_str(),
                       server.c_str());
    }
    if (ms::msqlDropGroup(group, context.group) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Drop group '%s' in database '%s:%s' failed : error %s", group.c_str(), server.c_str(),
                       context.group.c_str(), error.c_str());
    }
    if (ms::msqlSetDatabaseOwner(context.group, kSystemAdministrator) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Drop group failed setting database '%s' owner to '%s' : error %s",
                       context.group.c_str(), kSystemAdministrator, error.c_str());
    }
    if (ms::msqlDropLogin(context.group) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Drop group failed deleting login '%s' in '%s:%s': error %s", context.group.c_str(),
                       server.c_str(), context.group.c_str(), error.c_str());
    }
    return kDone;
}

int msql_maint_change_password(DbaContext& context) {
    begin_operation(context);
    const bool of_user = context.operation == Operation::kChangeUserPassword;
    const std::string& account = of_user ? context.dbms_user : context.group;
    const std::string& password = of_user ? context.user_password : context.group_password;
    const bool as_administrator = !context.admin_user.empty();
    const int connected = as_administrator ? connect_as_administrator(context)
                                           : msql_maint_connect(context, account, context.current_password);
    if (connected != kDone) return kFailed;
    const std::string& server = state().server;
    if (ms::msqlLoginExists(account) != 0) {
        return message(context, "Change password failed. Login '%s' does not exist in server '%s'", account.c_str(),
                       server.c_str());
    }
    const std::string old_password = as_administrator ? std::string() : context.current_password;
    if (ms::msqlChangeLoginPassword(account, old_password, password) != 0) {
        const std::string error = failed_call(context);
        return message(context, "Change password for '%s' failed in '%s': error %s", account.c_str(), server.c_str(),
                       error.c_str());
    }
    return kDone;
}

int msql_maint_check_password(DbaContext& context) {
    begin_operation(context);
    return msql_maint_connect(context, context.dbms_user, context.user_password);
}

}  // namespace

void msql_maint_init(DbaContext& context) {
    context.operations = {
        .login = msql_maint_login,
        .logout = msql_maint_logout,
        .add_user = msql_maint_add_user,
        .drop_user = msql_maint_drop_user,
        .change_user_password = msql_maint_change_password,
        .add_group = msql_maint_add_group,
        .drop_group = msql_maint_drop_group,
        .change_group_password = msql_maint_change_password,
        .check_password = msql_maint_check_password,
        .valid_name = ms::is_msql_identifier,
    };
    context.driver_info = {.users_file = "lib/msql/msql_users", .groups_file = "lib/msql/msql_groups", .quoting = 0};
    driver::dbs_res_load();
}

}  // namespace tarv::wendrel
