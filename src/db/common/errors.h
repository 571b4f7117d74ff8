#pragma once

#include <cstdint>

namespace tarv {

/// The error numbers of the database layer: the values of `qdm_errno` in a client, of `dbs_errno` in a driver, and of
/// an answer's return value. 4GL programs test them by number. Numbers above 1000 are a database's own, plus 1000.
enum DbError : int32_t {
    E_QDM_DUPLICATE = 100,
    E_QDM_NOT_OPEN = 101,
    E_QDM_BAD_ARGUMENT = 102,
    E_QDM_BAD_KEY = 103,
    E_QDM_NOT_EXCLUSIVE = 106,
    E_QDM_LOCKED = 107,
    E_QDM_KEY_EXISTS = 108,
    E_QDM_END_OF_FILE = 110,
    E_QDM_NO_RECORD = 111,
    E_QDM_NO_CURRENT = 112,
    E_QDM_TABLE_LOCKED = 113,

    E_QDM_ROW_CHANGED = 201,
    E_QDM_DATABASE_LOCKED = 202,
    E_QDM_IN_TRANSACTION = 203,
    E_QDM_READ_ONLY = 204,
    E_QDM_OUT_OF_RANGE = 205,
    E_QDM_NOT_LOCKED = 206,
    E_QDM_AUDIT = 207,
    E_QDM_PERMISSION = 208,
    E_QDM_NOT_UPDATED = 213,
    E_QDM_MAPPED_COMPNR = 214,
    E_QDM_ILLEGAL_STATE = 215,
    E_QDM_ROLE_CORRUPT = 217,
    E_QDM_AUDIT_SETUP = 251,
    E_QDM_AUDIT_CORRUPT = 252,
    E_QDM_AUDIT_LOCKED = 253,
    E_QDM_AUDIT_COMMIT = 254,

    E_QDM_BAD_QUERY = 301,
    E_QDM_SQL_SYNTAX = 302,
    E_QDM_QUERY_REFERENCE = 303,
    E_QDM_SQL = 304,
    E_QDM_WRONG_ROW = 305,
    E_QDM_DIVISION_BY_ZERO = 306,
    E_QDM_TRUNCATION = 307,
    E_QDM_ARRAY_INDEX = 308,
    E_QDM_SUBSTRING = 309,
    E_QDM_CARDINALITY = 310,
    E_QDM_FILE_IO = 311,
    E_QDM_PARAMETER_TYPE = 312,
    E_QDM_QUERY_TIMEOUT = 313,
    E_QDM_LENGTH_MISMATCH = 315,
    E_QDM_EMPTY_RAW = 316,
    E_QDM_TRIM = 317,
    E_QDM_ESCAPE_CHARACTER = 319,
    E_QDM_ESCAPE_SEQUENCE = 325,
    E_QDM_NUMERIC_RANGE = 326,  // the database's arithmetic left the range of its type, as the engine's "22003"

    E_QDM_CONFIG_CORRUPT = 401,
    E_QDM_CONFIG = 402,

    E_QDM_MEMORY = 501,
    E_QDM_LOGGED_ON = 502,
    E_QDM_BAD_ADDRESS = 503,
    E_QDM_BAD_COLUMN = 504,
    E_QDM_NO_SERVER = 505,
    E_QDM_NO_TABLE = 506,
    E_QDM_TABLE_EXIST = 507,
    E_QDM_NOT_LOGGED_ON = 508,
    E_QDM_BAD_CURSOR = 509,
    E_QDM_DATABASE_OFF = 510,
    E_QDM_WRONG_VERSION = 511,
    E_QDM_DD_CORRUPT = 512,
    E_QDM_NO_DD = 513,
    E_QDM_SECURITY = 514,
    E_QDM_ROLLBACK_SEGMENT = 516,
    E_QDM_DELAYED_LOCK = 517,
    E_QDM_BAD_SESSION = 518,
    E_QDM_BAD_COMPNR = 519,
    E_QDM_BUFFERED_UPDATE = 520,
    E_QDM_NO_SHARED_MEMORY = 521,
    E_QDM_CONNECTION_LOST = 522,
    E_QDM_DATABASE_FULL = 523,
    E_QDM_DATABASE_DETAIL = 524,  // a driver keeps the database layer's own number beside it
    E_QDM_NO_RESOURCE = 525,
    E_QDM_BAD_BLOB = 526,
    E_QDM_LOGON_DENIED = 540,

    E_QDM_REFERENCE_START = 600,
    E_QDM_REFERENCE = 600,
    E_QDM_REF_LOCKED = 601,
    E_QDM_REF_UNDEFINED = 602,
    E_QDM_REF_UPDATE = 604,
    E_QDM_REF_EXISTS = 605,
    E_QDM_REF_MISSING = 606,
    E_QDM_REF_NO_TABLE = 607,
    E_QDM_REF_NO_COUNTER = 608,
    E_QDM_REF_COUNTER = 609,
    E_QDM_REFERENCE_END = 649,

    E_QDM_LOCALE = 700,

    E_QDM_FATAL_START = 850,
    E_QDM_TRANSACTION_ABORTED = 850,
    E_QDM_FATAL_END = 899,
};

/// Added to a database's own error number.
inline constexpr int32_t kNativeErrorBase = 1000;

}  // namespace tarv
