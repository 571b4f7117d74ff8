#pragma once

// The one place where SQL Server's administration programs talk to SQL Server: one connection a process, in T-SQL
// through ODBC, and the error of the last failed operation. Each operation answers 0 for success and 1 for failure
// unless it says otherwise; a failure is reported as an event and recorded as the last error unless it says so.
//
// Names reach the statements only as identifiers of SQL Server, in brackets, and values only as literals with their
// quotes doubled; a name that is no identifier, or a password that holds a double quote, fails the operation as a
// failed statement does. No statement that holds a password is ever shown.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::msql_admin {

/// What msqlConnectFromInput reads of the active option set: the names and clear passwords, and the server.
struct InstallationAccounts {
    std::string dba, dba_password;
    std::string group, group_password;
    std::string user, user_password;
    std::string server;
};

// The connection.
int msqlConnectFromInput(int option_set, InstallationAccounts& accounts);
/// The connection parameter ttmorv.msql.server of the active option set; "(local)" for an empty one or ".".
int msqlGetServerName(std::string& server);
/// Clears the last error. No component needs starting here, so it cannot fail.
int msqlComInitialize();
void msqlComUninitialize();
/// Connects as `login`, within 10 seconds; "(local)" is this computer's server.
int msqlConnect(std::string_view server, std::string_view login, std::string_view password);
/// Disconnects, if connected, and forgets the connection.
int msqlDisconnect();
/// The same; always 0.
int msqlReleaseServer();
/// Asks the server to shut down; on success the connection is forgotten. 1 without a connection.
int msqlShutdownServer();
/// Whether a connection is open.
bool msqlIsConnected();

// The server, as the connection found it. Each answers 0.
int msqlGetVersionMajor(int32_t& major);
int msqlGetVersionMinor(int32_t& minor);
/// The server's collation; 1 when it gives none.
int msqlGetSortOrder(std::string& text);
/// 0 only for a connected server of version 8 or later whose sort order is binary: a collation ending in _BIN or
/// _BIN2.
int msqlSortOrderIsNotBinary();
/// The directory above the server's data directory.
int msqlGetDataRoot(std::string& root);
/// The server's major version as decimal text; answers 1, as it always has.
int msqlGetRegistryNumber(std::string& text);

/// Names of at most 127 bytes; a longer one is left out.
using NameList = std::vector<std::string>;
/// The data sources of the driver manager that lead to SQL Server; nothing on failure.
std::optional<NameList> msqlListAvailableServers();
/// The instances on this computer: its one server, "(local)".
std::optional<NameList> msqlListInstalledInstances();

/// The last error: its message (at most 1023 bytes), its source and its number as decimal text. Answers 0.
int msqlGetLastError(std::string& message, std::string& source, std::string& number);

// Databases. An operation on a named database first looks it up; a failed look-up is reported and gives 1.
/// 0 when the server has the database, 1 otherwise; nothing is reported.
int msqlDatabaseExists(std::string_view name);
/// 0 when it is there; a failed look-up is reported only when `report`.
int msqlGetDatabase(std::string_view name, bool report);

/// A file of a new database: sizes in megabytes.
struct DatabaseFile {
    std::string logical_name, path;
    int32_t size = 0;
};
/// Creates the database with its data and log file, growing unless `grows` is false, and truncating its log on
/// checkpoint.
int msqlCreateDatabase(std::string_view name, const DatabaseFile& data, const DatabaseFile& log, bool grows);
int msqlDropDatabase(std::string_view name);
/// Drops the database, then its owner's login unless that is "sa" (whose result counts for nothing).
int msqlDropDatabaseAndOwner(std::string_view name);
int msqlGetDatabaseOwner(std::string_view name, std::string& owner);
/// The login becomes the owner; a login that is a user of the database is refused.
int msqlSetDatabaseOwner(std::string_view database, std::string_view login);

enum class DatabaseFigure { kDataSize, kLogSize };
/// The size in megabytes as decimal text; "0" when it cannot be read. Answers 0.
int msqlGetDatabaseFigure(std::string_view name, DatabaseFigure figure, std::string& text);

/// Truncate log on checkpoint and select into/bulk copy, as the recovery model holds them: SIMPLE truncates and
/// allows bulk copies, BULK_LOGGED allows them, FULL neither.
int msqlGetTruncateLog(std::string_view name, bool& on);
int msqlSetTruncateLog(std::string_view name, bool on);
int msqlSetBulkCopy(std::string_view name, bool on);
int msqlCheckDatabase(std::string_view name);
/// A failed look-up is reported, but answers 0.
int msqlDumpTransactionNoLog(std::string_view name);

// Logins, database groups and database users.
/// 0 when the server has the login, 1 otherwise; nothing is reported.
int msqlLoginExists(std::string_view name);
/// `default_database` empty: the server's default.
int msqlAddLogin(std::string_view name, std::string_view password, std::string_view default_database);
int msqlDropLogin(std::string_view name);
/// An empty `old_password` is an administrator's change. A failure is recorded, not reported.
int msqlChangeLoginPassword(std::string_view login, std::string_view old_password, std::string_view new_password);
/// 0 when the database has the group, 1 otherwise; nothing is reported.
int msqlGroupExists(std::string_view group, std::string_view database);
/// The group, which may create tables and procedures in the database.
int msqlAddGroup(std::string_view group, std::string_view database);
int msqlDropGroup(std::string_view group, std::string_view database);
int msqlUserExists(std::string_view user, std::string_view database);
/// The user (named after the login when `user` is empty) of the login, a member of the group; a membership that
/// fails fails the operation.
int msqlAddUser(std::string_view user, std::string_view login, std::string_view group, std::string_view database);
int msqlDropUser(std::string_view user, std::string_view database);
/// SELECT, INSERT, UPDATE and DELETE on the table, one at a time, stopping at the first failure; a table that is not
/// there gives 1 without a report.
int msqlGrantTablePrivileges(std::string_view database, std::string_view table, std::string_view grantee);
/// The same on every table of the database that is not the system's.
int msqlGrantAllTablesPrivileges(std::string_view database, std::string_view grantee);

// The server's configuration, its service and processes.
enum class ConfigMode { kSet = 0, kRaiseOnly = 1, kLowerOnly = 2 };
/// Identifier 104 changes nothing and succeeds; a value outside the configuration's limits is refused.
int msqlSetConfigValue(int32_t identifier, int64_t value, ConfigMode mode);
/// The environment's database server, there with its data: 0 when it exists.
int MSSQLServerDoesExist();
/// 0 when it answers, 1 otherwise.
int MSSQLServerIsRunning();
/// Starts it and waits until it answers: 0 when it runs.
int MSSQLServerStart();
/// Starts the command line, its words split at blanks, without a shell. `keep` remembers the process, and waits for
/// it unless `no_wait`.
int msqlStartProcess(std::string_view command_line, bool keep, bool no_wait);
/// Waits for the kept process: 1 when it ended, 0 when there is none to wait for.
int msqlWaitProcess();
/// 1 when the file is empty, made (for its owner alone) when missing; 0 when it holds bytes or cannot be opened.
int msqlFileIsEmpty(const std::string& path);

/// Records a failure of this module as the last error, with the program as its source and number 0, and reports it.
[[gnu::format(printf, 1, 2)]] void msqlReportError(const char* format, ...);

/// A SQL Server identifier: a letter, _, @ or # first, then those, digits or $, of at most 128 bytes.
bool is_msql_identifier(std::string_view name);

}  // namespace tarv::msql_admin
