// The connection of the process, and what it finds out about its server.
#include "driver/admin/dbadm.h"
#include "driver/admin/msql/management.h"
#include "driver/admin/msql/session.h"
#include "util/strings.h"

namespace tarv::msql_admin {
namespace {

constexpr SQLULEN kLoginTimeout = 10;
constexpr int32_t kShowAdvancedOptions = 518;
constexpr std::string_view kLocalServer = "(local)";
constexpr std::string_view kDriverName = "SQL Server";

/// A connection text's value in braces, each closing brace doubled.
std::string braced(std::string_view value) {
    std::string text = "{";
    for (const char c : value) {
        text += c;
        if (c == '}') text += '}';
    }
    return text + "}";
}

void free_handles() {
    ServerState& state = server();
    if (state.connection) SQLFreeHandle(SQL_HANDLE_DBC, state.connection);
    if (state.environment) SQLFreeHandle(SQL_HANDLE_ENV, state.environment);
    state = {};
}

/// The data sources of the driver manager whose driver is SQL Server's. A name longer than the driver manager's
/// limit comes cut, with a warning, and SQLConnect would refuse it: it is left out, and with it every name longer
/// than the list's entries of 127 bytes.
std::optional<NameList> data_sources() {
    SQLHENV environment = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment) != SQL_SUCCESS) return std::nullopt;
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    NameList names;
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1], driver[256];
    SQLSMALLINT name_length = 0, driver_length = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    SQLRETURN result;
    while ((result = SQLDataSources(environment, direction, name, sizeof name, &name_length, driver, sizeof driver,
                                    &driver_length)) == SQL_SUCCESS ||
           result == SQL_SUCCESS_WITH_INFO) {
        direction = SQL_FETCH_NEXT;
        const std::string_view source(reinterpret_cast<const char*>(name));
        if (result == SQL_SUCCESS_WITH_INFO) continue;
        if (std::string_view(reinterpret_cast<const char*>(driver)) == kDriverName) names.emplace_back(source);
    }
    const bool complete = result == SQL_NO_DATA;
    if (!complete) record_odbc_failure(SQL_HANDLE_ENV, environment, result, Failure::kReported);
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return complete ? std::optional(names) : std::nullopt;
}

bool is_data_source(std::string_view server_name) {
    const auto sources = data_sources();
    return sources && std::ranges::find(*sources, server_name) != sources->end();
}

/// "15.0.2000.5" into its major and minor number.
void read_version(std::string_view text) {
    std::string_view rest = text;
    server().major = parse_integer<int32_t>(take_field(rest, '.')).value_or(0);
    server().minor = parse_integer<int32_t>(take_field(rest, '.')).value_or(0);
}

/// The directory above the data directory that the server reports, "/" or "\" after it or not.
std::string root_above(std::string path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    const size_t last = path.find_last_of("/\\");
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

/// The advanced options shown, the data root, the version and the collation.
bool read_server() {
    const auto shown = query_value(
        formatted("SELECT value_in_use FROM sys.configurations WHERE configuration_id = %d", kShowAdvancedOptions));
    if (!shown) return false;
    if (*shown == "0" &&
        (!run_statement("EXEC sp_configure N'show advanced options', 1") || !run_statement("RECONFIGURE"))) {
        return false;
    }
    const auto properties = run_query(
        "SELECT CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128)), CAST(SERVERPROPERTY('Collation') AS "
        "NVARCHAR(128)), CAST(SERVERPROPERTY('InstanceDefaultDataPath') AS NVARCHAR(260))",
        3);
    if (!properties || properties->empty()) return false;
    const Row& row = properties->front();
    read_version(row[0]);
    server().collation = row[1];
    server().data_root = root_above(row[2]);
    return true;
}

}  // namespace

int msqlGetServerName(std::string& server_name) {
    if (dbadm::dbadmConnectParamGet("ttmorv.msql.server", server_name) != 0) return 1;
    if (server_name.empty() || server_name == ".") server_name = kLocalServer;
    return 0;
}

int msqlConnectFromInput(int, InstallationAccounts& accounts) {
    using namespace dbadm;
    if (dbadmAuthParamGet("ttmorv.msql.sa", &accounts.dba, &accounts.dba_password, nullptr) != 0 ||
        dbadmAuthParamGet("ttmorv.msql.grp", &accounts.group, &accounts.group_password, nullptr) != 0 ||
        dbadmAuthParamGet("ttmorv.msql.user", &accounts.user, &accounts.user_password, nullptr) != 0) {
        dbadmMessageNumberPut(5007);
        return 1;
    }
    if (msqlGetServerName(accounts.server) != 0) {
        dbadmMessageNumberPut(5008);
        return 1;
    }
    msqlComInitialize();
    if (msqlConnect(accounts.server, accounts.dba, accounts.dba_password) == 0) return 0;
    dbadmMessagePut(3, "5012", formatted("Connect to database server %s failed", accounts.server.c_str()).c_str());
    std::string message, source, number;
    msqlGetLastError(message, source, number);
    for (const std::string& record : {message, source, number}) dbadmMessageLog(3, record);
    dbadmSetAuthParamValid("ttmorv.msql.sa");
    dbadmSetConnectParamValid("ttmorv.msql.server");
    msqlDisconnect();
    return 1;
}

int msqlConnect(std::string_view server_name, std::string_view login, std::string_view password) {
    msqlDisconnect();
    ServerState& state = server();
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &state.environment) != SQL_SUCCESS ||
        SQLSetEnvAttr(state.environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) !=
            SQL_SUCCESS ||
        SQLAllocHandle(SQL_HANDLE_DBC, state.environment, &state.connection) != SQL_SUCCESS) {
        msqlReportError("The server's connection could not be made ready");
        free_handles();
        return 1;
    }
    SQLSetConnectAttr(state.connection, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginTimeout), 0);
    const std::string user(login), secret(password), name(server_name);
    SQLRETURN result;
    if (name != kLocalServer && is_data_source(name)) {
        result = SQLConnect(state.connection, reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())), SQL_NTS,
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(user.c_str())), SQL_NTS,
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(secret.c_str())), SQL_NTS);
    } else {
        // "(local)" is this computer's server, which a connection text without a server names.
        std::string text = "Driver={SQL Server};";
        if (name != kLocalServer) text += "SERVER=" + braced(name) + ";";
        text += "UID=" + braced(user) + ";PWD=" + braced(secret) + ";";
        result = SQLDriverConnect(state.connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr,
                                  0, nullptr, SQL_DRIVER_NOPROMPT);
    }
    if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) {
        record_odbc_failure(SQL_HANDLE_DBC, state.connection, result, Failure::kReported);
        return 1;
    }
    state.connected = true;
    if (!read_server()) return 1;
    return 0;
}

int msqlDisconnect() {
    if (server().connected) SQLDisconnect(server().connection);
    free_handles();
    msqlComUninitialize();
    return 0;
}

int msqlReleaseServer() {
    if (server().connected) SQLDisconnect(server().connection);
    free_handles();
    return 0;
}

bool msqlIsConnected() {
    return server().connected;
}

int msqlShutdownServer() {
    if (!server().connected) return 1;
    if (!run_statement("SHUTDOWN")) return 1;
    return msqlReleaseServer();
}

int msqlGetVersionMajor(int32_t& major) {
    major = server().major;
    return 0;
}

int msqlGetVersionMinor(int32_t& minor) {
    minor = server().minor;
    return 0;
}

int msqlGetSortOrder(std::string& text) {
    text = server().collation;
    return text.empty() ? 1 : 0;
}

int msqlSortOrderIsNotBinary() {
    const ServerState& state = server();
    if (!state.connected || state.major < 8) return 1;
    const std::string upper = to_upper(state.collation);
    return upper.ends_with("_BIN") || upper.ends_with("_BIN2") ? 0 : 1;
}

int msqlGetDataRoot(std::string& root) {
    root = server().data_root;
    return 0;
}

int msqlGetRegistryNumber(std::string& text) {
    text = std::to_string(server().major);
    return 1;
}

std::optional<NameList> msqlListAvailableServers() {
    return data_sources();
}

std::optional<NameList> msqlListInstalledInstances() {
    return NameList{std::string(kLocalServer)};
}

}  // namespace tarv::msql_admin
