#include "programs/sudrel/msql_module.h"

#include <cstdarg>
#include <cstdio>

#include "driver/admin/dbadm.h"
#include "driver/admin/environment_files.h"
#include "driver/admin/msql/management.h"
#include "util/strings.h"

namespace tarv::sudrel {
namespace {

using namespace dbadm;
using namespace msql_admin;

constexpr std::string_view kDbaKey = "ttmorv.msql.sa", kGroupKey = "ttmorv.msql.grp", kUserKey = "ttmorv.msql.user",
                           kServerKey = "ttmorv.msql.server", kTruncateKey = "ttmorv.msql.tlogchk",
                           kGrowKey = "ttmorv.msql.autogrow", kDataKey = "ttmorv.dba.data", kLogKey = "ttmorv.dba.log";
constexpr std::string_view kTruncateAttribute = "TRUNCATELOGONCHECKPOINT";
constexpr int32_t kOldestVersion = 9;
constexpr std::string_view kDirectory = "msql";

/// A message whose code is its number, with a formatted text.
[[gnu::format(printf, 2, 3)]] int message(int number, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    dbadmMessagePut(3, std::to_string(number).c_str(), text.c_str());
    return 1;
}

int numbered(int number) {
    dbadmMessageNumberPut(number);
    return 1;
}

/// The last error of the server's operations, as three log records: its message, source and number.
void log_last_error() {
    std::string text, source, number;
    msqlGetLastError(text, source, number);
    for (const std::string& record : {text, source, number}) dbadmMessageLog(3, record);
}

/// A failure of the server after its message: the last error logged, the connection closed.
int server_failed() {
    log_last_error();
    msqlDisconnect();
    return 1;
}

bool unicode_enabled() {
    std::string enabled;
    return dbadmAttributeGet("UNICODE_ENABLED", enabled) == 0 && enabled == "TRUE";
}

std::string version_text() {
    int32_t major = 0, minor = 0;
    msqlGetVersionMajor(major);
    msqlGetVersionMinor(minor);
    return formatted("MSQL %ld.%ld", static_cast<long>(major), static_cast<long>(minor));
}

/// The file of a storage parameter, traced with `trace`, which names its key, index, file, size and status.
std::optional<DatabaseFile> storage_file(std::string_view key, const char* trace) {
    DatabaseFile file;
    int size = 0, protect = 0;
    if (dbadmStorageParamGet(key, 0, file.path, &size, nullptr, &protect) != 0) return std::nullopt;
    std::printf(trace, std::string(key).c_str(), 0, file.path.c_str(), size, protect);
    file.size = size;
    // The logical name is the file's name without its directory.
    const size_t slash = file.path.find_last_of("/\\");
    file.logical_name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    return file;
}

/// The server as the driver names it: "." for this computer, a host's instance with its backslash doubled.
std::string driver_host(const std::string& server_name) {
    if (server_name.empty() || server_name == "(local)" || server_name == "(LOCAL)") return ".";
    std::string host = server_name;
    if (const size_t slash = host.find('\\'); slash != std::string::npos) host.insert(slash, "\\");
    return host;
}

/// A line of a driver parameter file, or the message that it could not be written.
int write_list_line(std::string_view mode, std::string_view file, std::string_view first, std::string_view last) {
    if (dbadmListLineWrite(mode, file, first, last) == 0) return 0;
    const std::string name(file);
    if (mode == kReplace) {
        return message(1300, "Could not open or write to file $QRV/lib/%s/%s", std::string(kDirectory).c_str(),
                       name.c_str());
    }
    return message(1300, "Could not append to file $QRV/lib/%s/%s", std::string(kDirectory).c_str(), name.c_str());
}

int initialize() {
    return 0;
}

/// Adds the server parameter to the option set, with the list as its choices when there is one.
int add_server_parameter(int option_set, const std::optional<NameList>& list) {
    if (!list) return dbadmConnectParamAdd(option_set, kServerKey, "");
    std::vector<std::string_view> choices(list->begin(), list->end());
    return dbadmConnectParamAddDropdown(option_set, kServerKey, choices);
}

int discovery(const char* environment) {
    if (dbadmAttributeSet() != 0) return numbered(5000);
    if (dbadmOptionSetCreate(kLocalOptionSet) != 0 || dbadmOptionSetCreate(kRemoteOptionSet) != 0)
        return numbered(5000);
    const std::string group = environment ? std::string(environment) + "db" : "";
    if (dbadmAuthParamAdd(kAllOptionSets, kDbaKey, "sa", "", kDba, 0, 1) != 0 ||
        dbadmAuthParamAdd(kAllOptionSets, kGroupKey, group.c_str(), "", dbadm::kGroup, 0, 0) != 0 ||
        dbadmAuthParamAdd(kAllOptionSets, kUserKey, "", "", kCurrentUser, 0, 0) != 0) {
        return numbered(5001);
    }
    constexpr std::pair<int, int> kHelpIds[] = {
        {kOptionSetHelp, 5101}, {kAuthenticationHelp, 5102}, {kConnectHelp, 5103},     {kConfigurationHelp, 5104},
        {kStorageHelp, 5106},   {kResourceHelp, 5107},       {kStorageFileHelp, 5105}, {kParamFileHelp, 5108},
    };
    for (const auto& [kind, help] : kHelpIds) {
        if (dbadmHelpIdPutValue(kind, help) != 0) return numbered(5005);
    }
    const auto local = msqlListInstalledInstances();
    const auto network = msqlListAvailableServers();
    if (add_server_parameter(kLocalOptionSet, local) != 0 || add_server_parameter(kRemoteOptionSet, network) != 0) {
        return numbered(5002);
    }
    if (!local && !network) return numbered(5012);
    return 0;
}

int validate_connect(int option_set) {
    InstallationAccounts accounts;
    if (msqlConnectFromInput(option_set, accounts) != 0) return 1;
    const auto refuse_group = [](const char* text) {
        message(5112, "%s", text);
        msqlDisconnect();
        return 1;
    };
    if (accounts.group == "tarv") return refuse_group("Tarv database group cannot be 'tarv'");
    if (std::ranges::any_of(accounts.group, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return refuse_group("Uppercase characters are not allowed in Tarv database group name");
    }
    // The group names the database, its owner and its group in statements, where it must stand as a name.
    if (!is_msql_identifier(accounts.group)) {
        dbadmSetAuthParamValid(kGroupKey);
        return refuse_group("Tarv database group must be a SQL Server name");
    }
    int32_t major = 0;
    msqlGetVersionMajor(major);
    const std::string version = version_text();
    if (major < kOldestVersion) {
        message(5013, "Wrong or erroneous version of MSQL: %s", version.c_str());
        msqlDisconnect();
        return 1;
    }
    dbadmRdbmsPutValue(version.c_str());
    if (!unicode_enabled() && msqlSortOrderIsNotBinary() != 0) {
        std::string sort_order;
        msqlGetSortOrder(sort_order);
        message(5100, "Sort order should be binary. Wrong sort order configured: %s", sort_order.c_str());
        msqlDisconnect();
        return 1;
    }
    dbadmDatabaseExists(msqlDatabaseExists(accounts.group) == 0 ? 1 : 0);
    std::string root;
    msqlGetDataRoot(root);
    msqlDisconnect();
    if (dbadmConfigParamAddYeno(option_set, kTruncateKey) != 0 || dbadmConfigParamAddYeno(option_set, kGrowKey) != 0) {
        return numbered(5003);
    }
    const std::string data = formatted("%s/data/%s.mdf", root.c_str(), accounts.group.c_str());
    const std::string log = formatted("%s/data/%s.ldf", root.c_str(), accounts.group.c_str());
    if (dbadmStorageParamAdd(option_set, kDataKey, 1, data.c_str(), 1000, 800, 0, nullptr) != 0 ||
        dbadmStorageParamAdd(option_set, kLogKey, 1, log.c_str(), 400, 100, 0, nullptr) != 0) {
        return numbered(5004);
    }
    return 0;
}

int validate_conf(int) {
    return 1;
}

int validate_input(int) {
    std::string server_name;
    if (dbadmConnectParamGet(kServerKey, server_name) != 0) return numbered(5008);
    if (server_name.empty() || server_name == ".") server_name = "(local)";
    constexpr const char* kTrace = "\tfile info: %s number %d at %s with size %d, status %d\n";
    for (const auto& [key, text] : {std::pair(kDataKey, "data"), std::pair(kLogKey, "log")}) {
        const auto file = storage_file(key, kTrace);
        if (!file || file->path.empty()) return message(5014, "%s", text);
    }
    if (dbadmDriverStringPutValue(("MSQL_SERVERHOST=" + driver_host(server_name)).c_str()) != 0) return numbered(5006);
    return 0;
}

int generate_storage(int) {
    if (const int failed = write_list_line(kReplace, "msql_storage_param", "*", "T:")) return failed;
    if (const int failed = write_list_line(kAppend, "msql_storage_param", "*", "I:")) return failed;
    if (dbadmStorageFilePutValue(kDirectory, "msql_storage_param") != 0) return numbered(5011);
    constexpr std::tuple<std::string_view, std::string_view, std::string_view, std::string_view> kLines[] = {
        {kReplace, "msql_driver_param", "*", "T:group:0400:5"}, {kAppend, "msql_driver_param", "*", "I:group:0400:5"},
        {kReplace, "msql_binarycolumns", "ttadv304", "layo"},   {kAppend, "msql_binarycolumns", "ttadv335", "layo"},
        {kAppend, "msql_binarycolumns", "ttadv364", "layo"},    {kAppend, "msql_binarycolumns", "tttxt010", "text"},
    };
    for (const auto& [mode, file, first, last] : kLines) {
        if (const int failed = write_list_line(mode, file, first, last)) return failed;
    }
    return 0;
}

/// The database with its files and options, when the server has none of the group's name.
int create_database(const InstallationAccounts& accounts) {
    std::string truncate, grow;
    if (dbadmConfigParamGet(kTruncateKey, truncate, nullptr, nullptr, nullptr, nullptr) != 0) return numbered(5009);
    std::printf("\tConfig param: %s gets value %s\n", std::string(kTruncateKey).c_str(), truncate.c_str());
    if (dbadmConfigParamGet(kGrowKey, grow, nullptr, nullptr, nullptr, nullptr) != 0) return numbered(5009);
    std::printf("\tConfig param: %s gets value %s\n", std::string(kGrowKey).c_str(), grow.c_str());
    constexpr const char* kTrace = "\tfile info: %s file number %d at %s with size %d, status %d\n";
    const auto data = storage_file(kDataKey, kTrace);
    const auto log = data ? storage_file(kLogKey, kTrace) : std::nullopt;
    if (!log) return numbered(5010);
    if (msqlCreateDatabase(accounts.group, *data, *log, grow != "FALSE") != 0) {
        message(5101, "Create database %s failed", accounts.group.c_str());
        return server_failed();
    }
    const bool truncates = truncate != "FALSE";
    if (msqlSetTruncateLog(accounts.group, truncates) != 0) {
        message(5104, "Setting truncate log on checkpoint to %s failed", truncates ? "true" : "false");
        return server_failed();
    }
    return 0;
}

/// The group's login owning the database, the database's group, and the installation user in it.
int add_accounts(const InstallationAccounts& accounts) {
    const char* group = accounts.group.c_str();
    const char* server_name = accounts.server.c_str();
    if (msqlLoginExists(accounts.group) != 0 &&
        msqlAddLogin(accounts.group, accounts.group_password, accounts.group) != 0) {
        message(5103, "Add failed for login %s in database %s on server %s \n", group, group, server_name);
        return server_failed();
    }
    std::string owner;
    if (msqlGetDatabaseOwner(accounts.group, owner) != 0) {
        message(5109, "Get owner failed for database %s on server %s \n", group, server_name);
        return server_failed();
    }
    if (owner != accounts.group && msqlSetDatabaseOwner(accounts.group, accounts.group) != 0) {
        message(5105, "Set owner %s failed for database %s on server %s \n", group, group, server_name);
        return server_failed();
    }
    const std::string database_group = accounts.group + "g";
    if (msqlGroupExists(database_group, accounts.group) != 0 && msqlAddGroup(database_group, accounts.group) != 0) {
        message(5108, "Add failed for group %s in database %s on server %s \n", database_group.c_str(), group,
                server_name);
        return server_failed();
    }
    const char* user = accounts.user.c_str();
    if (msqlLoginExists(accounts.user) != 0 && msqlAddLogin(accounts.user, accounts.user_password, "master") != 0) {
        message(5103, "Add failed for login %s in database %s on server %s \n", user, "master", server_name);
        return server_failed();
    }
    if (msqlUserExists(accounts.user, accounts.group) != 0 &&
        msqlAddUser(accounts.user, accounts.user, database_group, accounts.group) != 0) {
        message(5106, "Add failed for user %s in database %s on server %s \n", user, group, server_name);
        return server_failed();
    }
    return 0;
}

/// The driver's account files, with the passwords as the file stores them.
int write_account_files() {
    std::string group, group_password, user, user_password;
    if (dbadmAuthParamGet(kGroupKey, &group, nullptr, &group_password) != 0 ||
        dbadmAuthParamGet(kUserKey, &user, nullptr, &user_password) != 0) {
        return numbered(5007);
    }
    // The driver logs on with these: a database it cannot reach must not count as installed.
    if (dbadmGroupLineWrite(kReplace, kDirectory, "msql_groups", group, group_password) != 0) {
        return message(1300, "Could not open or write to file $QRV/lib/%s/%s", "msql", "msql_groups");
    }
    if (dbadmUserLineWrite(kReplace, kDirectory, "msql_users", user, user, user_password, group) != 0) {
        return message(1300, "Could not open or write to file $QRV/lib/%s/%s", "msql", "msql_users");
    }
    return 0;
}

int database_remove(int option_set);

int database_add(int option_set) {
    std::string exists;
    if (dbadmAttributeGet("DATABASE_EXISTS", exists) == 0 && exists == "DROP" && database_remove(option_set) != 0) {
        return 1;
    }
    InstallationAccounts accounts;
    if (msqlConnectFromInput(option_set, accounts) != 0) return 1;
    if (msqlDatabaseExists(accounts.group) != 0) {
        if (const int failed = create_database(accounts)) {
            msqlDisconnect();
            return failed;
        }
    }
    if (const int failed = add_accounts(accounts)) return failed;
    const int written = write_account_files();
    msqlDisconnect();
    return written;
}

int database_remove(int option_set) {
    InstallationAccounts accounts;
    if (msqlConnectFromInput(option_set, accounts) != 0) return 1;
    const char* group = accounts.group.c_str();
    const char* server_name = accounts.server.c_str();
    if (msqlDatabaseExists(accounts.group) == 0 && msqlDropDatabase(accounts.group) != 0) {
        message(5102, "Drop failed for database %s on server %s\n", group, server_name);
        return server_failed();
    }
    if (msqlLoginExists(accounts.group) == 0 && msqlDropLogin(accounts.group) != 0) {
        message(5107, "Drop failed for login %s in database %s on server %s\n", group, group, server_name);
        return server_failed();
    }
    msqlDisconnect();
    return 0;
}

int set_truncate_log(const std::string& database, bool on) {
    if (msqlSetTruncateLog(database, on) == 0) return 0;
    message(5104, "Setting truncate log on checkpoint to %s failed", on ? "true" : "false");
    return server_failed();
}

int load_start(int option_set) {
    InstallationAccounts accounts;
    if (msqlConnectFromInput(option_set, accounts) != 0) return 1;
    std::string recorded;
    if (dbadmPrivateAttributeGet(kTruncateAttribute, recorded) != 0) {
        bool on = false;
        if (msqlGetTruncateLog(accounts.group, on) != 0) {
            message(5104, "Getting truncate log on checkpoint to true failed");
            return server_failed();
        }
        if (dbadmPrivateAttributePut(kTruncateAttribute, on ? "TRUE" : "FALSE") != 0) {
            msqlDisconnect();
            return numbered(5015);
        }
        if (!on && set_truncate_log(accounts.group, true) != 0) return 1;
    }
    if (msqlSetBulkCopy(accounts.group, true) != 0) {
        msqlDisconnect();
        return numbered(5110);
    }
    msqlDisconnect();
    return 0;
}

int load_complete(int option_set) {
    InstallationAccounts accounts;
    if (msqlConnectFromInput(option_set, accounts) != 0) return 1;
    std::string recorded;
    if (dbadmPrivateAttributeGet(kTruncateAttribute, recorded) == 0) {
        if (set_truncate_log(accounts.group, recorded != "FALSE") != 0) return 1;
        (void)dbadmPrivateAttributeDelete(kTruncateAttribute);
    }
    if (msqlSetBulkCopy(accounts.group, false) != 0) {
        msqlDisconnect();
        return numbered(5111);
    }
    msqlDisconnect();
    return 0;
}

}  // namespace

dbadm::DatabaseModule msql_module() {
    return {.word = "msql",
            .initialize = initialize,
            .discovery = discovery,
            .validate_connect = validate_connect,
            .validate_conf = validate_conf,
            .validate_input = validate_input,
            .generate_storage = generate_storage,
            .database_add = database_add,
            .database_remove = database_remove,
            .load_start = load_start,
            .load_complete = load_complete};
}

}  // namespace tarv::sudrel
