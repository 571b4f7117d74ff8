#pragma once

#include <sql.h>

#include <optional>

#include <cstdint>
#include <string>
#include <string_view>

// What a failed ODBC call becomes: the driver's error number, the diagnostics in the driver log, and the dump file
// that MSQL_DUMP_MESG names, which keeps failed statements and warnings.

namespace tarv::driver {

struct msql_connection;

/// The calls that diagnostics and traces name; the numbers index the table of descriptions.
enum class MsqlCall : uint8_t {
    kIllegal = 0,
    kAllocEnv = 1,
    kFreeEnv = 2,
    kAllocDbc = 3,
    kFreeDbc = 4,
    kConnect = 5,
    kDisconnect = 6,
    kAllocStmt = 7,
    kFreeStmt = 8,
    kCommit = 9,
    kRollback = 10,
    kPrepare = 11,
    kBindParameter = 12,
    kBindColumn = 13,
    kExecute = 14,
    kExecDirect = 15,
    kFetch = 16,
    kParamSetSize = 18,
    kAutocommit = 22,
    kTxnIsolation = 23,
    kUseProcForPrepare = 24,
    kRowArraySize = 27,
    kNoScan = 29,
    kMaxRows = 30,
    kConcurrency = 33,
    kCursorType = 34,
    kQueryTimeout = 35,
    kResetParams = 36,
    kUnbind = 37,
    kClose = 38,
    kRowCount = 41,
    kRowsFetchedPtr = 42,
    kPreserveCursors = 43,
    kGetData = 44,
};

const char* msql_call_description(MsqlCall call);

/// The SQL Server error numbers that the layer tells apart.
enum MsqlNative : int32_t {
    kMsqlDeadlockVictim = 1205,
    kMsqlLockTimeout = 1222,
};

/// What a DDL statement gets for an object that is not there.
inline constexpr int32_t kMsqlMissingObject = 109;

/// The log kind of warnings in the pending message.
inline constexpr uint32_t kMsqlWarningLog = 128;

/// What one diagnostic record decides.
struct DiagnosticVerdict {
    int32_t error = 0;
    bool report = false;   // every record is logged as an error
    bool warning = false;  // the records are logged as warnings
    bool quiet = false;    // the error stands without any logging
};

/// The first record of a call's diagnostics, by its native error number and then by its SQLSTATE.
DiagnosticVerdict msql_map_diagnostic(int32_t native, std::string_view sqlstate, SQLRETURN returned, MsqlCall call);

/// Reads the diagnostics of the most specific handle given and sets `dbs_errno` from them. 0 when only warnings came,
/// -1 with `dbs_errno` set otherwise. After a deadlock the connection is marked rolled back.
int msql_error(MsqlCall call, SQLRETURN returned, SQLHENV environment, msql_connection* connection, SQLHSTMT statement);

/// Opens the pending message unless the layer has one open. `dbs_mesg_printf` adds to it.
void msql_mesg_begin(std::string_view title = "MSQL Error");
void msql_mesg_begin_flags(std::string_view title, uint32_t log_flags);

/// Writes the pending message, if there is one, and returns -1; 0 when there is none.
int msql_mesg_end();

/// Ends the pending message, if there is one, and returns -1.
int msql_fail();

/// A statement that failed with an error the layer does not know: appended to the dump file, which the pending
/// message then names, or else put in the pending message. The message is left for the caller to flush.
void msql_log_fatal_sql(std::string_view sql);

void msql_log_warning(std::string_view text);

/// Whether the dump file is named and can be appended to; the first failure is reported and the file given up.
bool msql_dump_mesg();

}  // namespace tarv::driver
