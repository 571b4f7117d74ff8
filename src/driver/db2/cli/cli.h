#pragma once

// The part of DB2's call-level interface that the driver uses. The driver links none of these functions: it looks
// them up by name in the library that the environment names. Lengths, indicators and counts are 4 bytes wide.

#include <cstdint>

#include "platform/export.h"

namespace tarv::cli {

using SQLRETURN = int16_t;
using SQLSMALLINT = int16_t;
using SQLUSMALLINT = uint16_t;
using SQLINTEGER = int32_t;
using SQLUINTEGER = uint32_t;
using SQLPOINTER = void*;
using SQLHANDLE = void*;

constexpr SQLRETURN SQL_SUCCESS = 0, SQL_SUCCESS_WITH_INFO = 1, SQL_NEED_DATA = 99, SQL_NO_DATA = 100;
constexpr SQLRETURN SQL_ERROR = -1, SQL_INVALID_HANDLE = -2;

constexpr SQLSMALLINT SQL_HANDLE_ENV = 1, SQL_HANDLE_DBC = 2, SQL_HANDLE_STMT = 3;
constexpr SQLSMALLINT SQL_COMMIT = 0, SQL_ROLLBACK = 1;
constexpr SQLUSMALLINT SQL_CLOSE = 0, SQL_UNBIND = 2, SQL_RESET_PARAMS = 3;
constexpr SQLSMALLINT SQL_PARAM_INPUT = 1, SQL_FETCH_NEXT = 1;
constexpr SQLSMALLINT SQL_MAX_MESSAGE_LENGTH = 1024;

// In place of a length.
constexpr SQLINTEGER SQL_NULL_DATA = -1, SQL_DATA_AT_EXEC = -2, SQL_NTS = -3;

// Types of columns.
constexpr SQLSMALLINT SQL_CHAR = 1, SQL_INTEGER = 4, SQL_SMALLINT = 5, SQL_FLOAT = 6, SQL_REAL = 7, SQL_DOUBLE = 8;
constexpr SQLSMALLINT SQL_DATE = 9, SQL_TIMESTAMP = 11, SQL_VARCHAR = 12, SQL_BINARY = -2, SQL_BLOB_LOCATOR = 31;
constexpr SQLSMALLINT SQL_GRAPHIC = -95, SQL_VARGRAPHIC = -96, SQL_BLOB = -98;

// Types of the caller's buffers. Wide text is UTF-16 in the machine's byte order.
constexpr SQLSMALLINT SQL_C_CHAR = 1, SQL_C_LONG = 4, SQL_C_SHORT = 5, SQL_C_FLOAT = 7, SQL_C_DOUBLE = 8;
constexpr SQLSMALLINT SQL_C_DATE = 9, SQL_C_TIMESTAMP = 11, SQL_C_BINARY = -2, SQL_C_WCHAR = -8,
                      SQL_C_BLOB_LOCATOR = 31;

// Attributes of environments, of connections and of statements.
constexpr SQLINTEGER SQL_ATTR_PROCESSCTL = 1278, SQL_ATTR_OUTPUT_NTS = 10001;
constexpr SQLINTEGER SQL_ATTR_AUTOCOMMIT = 102, SQL_ATTR_TXN_ISOLATION = 108, SQL_ATTR_DB2EXPLAIN = 1258;
constexpr SQLINTEGER SQL_ATTR_PARAMOPT_ATOMIC = 1260, SQL_ATTR_MINMEMORY_USAGE = 1263, SQL_ATTR_DB2_SQLERRP = 2451;
constexpr SQLINTEGER SQL_ATTR_MAX_ROWS = 1, SQL_ATTR_NOSCAN = 2, SQL_ATTR_PARAMS_PROCESSED_PTR = 21;
constexpr SQLINTEGER SQL_ATTR_PARAMSET_SIZE = 22, SQL_ATTR_ROWS_FETCHED_PTR = 26, SQL_ATTR_ROW_ARRAY_SIZE = 27;
constexpr SQLINTEGER SQL_ATTR_CURSOR_HOLD = 1250, SQL_ATTR_STMTTXN_ISOLATION = 1261;

constexpr SQLINTEGER SQL_TXN_READ_UNCOMMITTED = 1, SQL_TXN_READ_COMMITTED = 2, SQL_TXN_REPEATABLE_READ = 4;
constexpr SQLUSMALLINT SQL_DATABASE_CODEPAGE = 2519;

struct DATE_STRUCT {
    int16_t year;
    uint16_t month, day;
};

struct TIMESTAMP_STRUCT {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;  // nanoseconds
};

/// The outcome of an administrative function.
struct sqlca {
    char sqlcaid[8];
    int32_t sqlcabc;
    int32_t sqlcode;
    int16_t sqlerrml;
    char sqlerrmc[70];
    char sqlerrp[8];
    int32_t sqlerrd[6];
    char sqlwarn[11];
    char sqlstate[5];
};

extern "C" {

TARV_EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* handle);
TARV_EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle);
TARV_EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, char* sqlstate,
                                    SQLINTEGER* sqlcode, char* message, SQLSMALLINT capacity, SQLSMALLINT* length);
TARV_EXPORT SQLRETURN SQLSetEnvAttr(SQLHANDLE environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);

TARV_EXPORT SQLRETURN SQLConnect(SQLHANDLE connection, const char* database, SQLSMALLINT database_length,
                                 const char* user, SQLSMALLINT user_length, const char* password,
                                 SQLSMALLINT password_length);
TARV_EXPORT SQLRETURN SQLDisconnect(SQLHANDLE connection);
TARV_EXPORT SQLRETURN SQLSetConnectAttr(SQLHANDLE connection, SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER length);
TARV_EXPORT SQLRETURN SQLGetConnectAttr(SQLHANDLE connection, SQLINTEGER attribute, SQLPOINTER value,
                                        SQLINTEGER capacity, SQLINTEGER* length);
TARV_EXPORT SQLRETURN SQLGetInfo(SQLHANDLE connection, SQLUSMALLINT kind, SQLPOINTER value, SQLSMALLINT capacity,
                                 SQLSMALLINT* length);
TARV_EXPORT SQLRETURN SQLEndTran(SQLSMALLINT type, SQLHANDLE connection, SQLSMALLINT completion);

TARV_EXPORT SQLRETURN SQLSetStmtAttr(SQLHANDLE statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
TARV_EXPORT SQLRETURN SQLPrepare(SQLHANDLE statement, const char* text, SQLINTEGER length);
TARV_EXPORT SQLRETURN SQLExecute(SQLHANDLE statement);
TARV_EXPORT SQLRETURN SQLExecDirect(SQLHANDLE statement, const char* text, SQLINTEGER length);
TARV_EXPORT SQLRETURN SQLRowCount(SQLHANDLE statement, SQLINTEGER* count);
TARV_EXPORT SQLRETURN SQLFetchScroll(SQLHANDLE statement, SQLSMALLINT orientation, SQLINTEGER offset);
TARV_EXPORT SQLRETURN SQLFreeStmt(SQLHANDLE statement, SQLUSMALLINT option);

// For several rows at once, `data` and `indicator` are arrays with an element for each row.
TARV_EXPORT SQLRETURN SQLBindParameter(SQLHANDLE statement, SQLUSMALLINT number, SQLSMALLINT direction,
                                       SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLUINTEGER column_size,
                                       SQLSMALLINT decimals, SQLPOINTER data, SQLINTEGER capacity,
                                       SQLINTEGER* indicator);
TARV_EXPORT SQLRETURN SQLSetParam(SQLHANDLE statement, SQLUSMALLINT number, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                  SQLUINTEGER column_size, SQLSMALLINT decimals, SQLPOINTER data,
                                  SQLINTEGER* indicator);
TARV_EXPORT SQLRETURN SQLBindCol(SQLHANDLE statement, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER data,
                                 SQLINTEGER capacity, SQLINTEGER* indicator);

TARV_EXPORT SQLRETURN SQLParamData(SQLHANDLE statement, SQLPOINTER* token);
TARV_EXPORT SQLRETURN SQLPutData(SQLHANDLE statement, const void* data, SQLINTEGER length);
TARV_EXPORT SQLRETURN SQLGetLength(SQLHANDLE statement, SQLSMALLINT locator_type, SQLINTEGER locator,
                                   SQLINTEGER* length, SQLINTEGER* indicator);
TARV_EXPORT SQLRETURN SQLGetSubString(SQLHANDLE statement, SQLSMALLINT locator_type, SQLINTEGER locator,
                                      SQLUINTEGER position, SQLUINTEGER count, SQLSMALLINT c_type, SQLPOINTER data,
                                      SQLINTEGER capacity, SQLINTEGER* length, SQLINTEGER* indicator);

/// Chooses the connection on which the administrative functions work.
TARV_EXPORT SQLRETURN SQLSetConnection(SQLHANDLE connection);
/// Updates a table's statistics.
TARV_EXPORT int sqlustat_api(const char* table, uint16_t index_count, char** indexes, unsigned char option,
                             unsigned char share_level, sqlca* outcome);
/// The text of an outcome; returns its length.
TARV_EXPORT int sqlaintp_api(char* text, int16_t capacity, int16_t line_width, const char* message_file,
                             sqlca* outcome);
}

}  // namespace tarv::cli
