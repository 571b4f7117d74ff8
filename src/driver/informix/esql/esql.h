#pragma once

// The part of Informix's embedded-SQL runtime that the driver uses. The driver links none of these functions: it
// looks them up by name in the library that the environment names, and keeps them in a table of pointers of these
// types.
//
// The runtime has one current connection; statements and cursors are known by name within the connection that
// prepared or declared them. Every call that talks to the database returns the SQLCODE, which is also in the status
// record: 0 for success, 100 when no row was found, a negative number for an error. Texts end with a NUL.

#include <cstddef>
#include <cstdint>

#include "platform/export.h"

namespace tarv::esql {

// SQLCODEs that callers test.
constexpr int32_t kSuccess = 0, kNotFound = 100;
constexpr int32_t kStatementInterrupted = -213;
constexpr int32_t kCursorNotOpen = -259;
constexpr int32_t kRequestInProgress = -439;  // the busy test's answer while a call runs

/// The status of the last call of this process, which the next call replaces.
struct Status {
    int32_t sqlcode;
    /// The place of the message text, filled as text; empty when the message has none.
    char parameter[72];
    /// By the indices below; the others are 0.
    int32_t diagnostics[6];
    /// 'W' where set, else a blank; the first is set whenever another is.
    char warnings[8];
    char sqlstate[6];  // five characters and a NUL
};

// Indices of the diagnostics.
constexpr int kIsamError = 1, kRowsProcessed = 2, kErrorOffset = 4, kLastRowId = 5;

// Warnings of a connect: 1 and 2 both set for an ANSI database with logging; 7 when its locale differs from the
// client's DB_LOCALE.
constexpr int kWarningAny = 0, kWarningLogged = 1, kWarningAnsi = 2, kWarningLocale = 7;

// Host-variable types.
constexpr int16_t kHostShort = 101;        // int16_t
constexpr int16_t kHostInteger = 102;      // int32_t
constexpr int16_t kHostFloat = 104;        // float
constexpr int16_t kHostDouble = 105;       // double
constexpr int16_t kHostFixedText = 108;    // blank-padded to its length, no NUL
constexpr int16_t kHostText = 109;         // ends with a NUL within its length
constexpr int16_t kHostDateTime = 112;     // a DateTime
constexpr int16_t kHostVaryingText = 114;  // ends with a NUL within its length, trailing blanks kept
constexpr int16_t kHostInterval = 115;     // an Interval
constexpr int16_t kHostFixedBinary = 120;  // a LargeObjectLocator

/// One variable of a descriptor. On input `data` holds the value and `indicator` (when there is one) -1 for NULL;
/// a fetch writes at most `length` bytes into `data` and 0 or -1 into `indicator`.
struct DescriptorEntry {
    int16_t type;
    int32_t length;
    char* data;
    int16_t* indicator;
    char* name;  // the column's, of a described statement; owned by its descriptor
    char reserved[88];
};
static_assert(sizeof(DescriptorEntry) == 120);

/// A list of variables, parameters or the columns of a row.
struct Descriptor {
    int32_t count;
    DescriptorEntry* entries;
    char reserved[40];
};
static_assert(sizeof(Descriptor) == 56);

// Qualifiers of DATETIME and INTERVAL values: the digits of the leading field above the first field and the last.
constexpr int16_t kFieldYear = 0, kFieldMonth = 2, kFieldDay = 4, kFieldHour = 6, kFieldMinute = 8, kFieldSecond = 10;
constexpr int16_t qualifier(int digits, int16_t first, int16_t last) {
    return static_cast<int16_t>(digits << 8 | first << 4 | last);
}
constexpr int16_t kYearToSecond = qualifier(14, kFieldYear, kFieldSecond);  // 3594
constexpr int16_t kDay9ToSecond = qualifier(15, kFieldDay, kFieldSecond);   // 3914

/// A DATETIME value. A fetch into one whose qualifier is 0 gives it its column's qualifier.
struct DateTime {
    int16_t qualifier;
    int16_t year;
    uint8_t month, day, hour, minute, second;
    int32_t microseconds;
    char reserved[8];
};
static_assert(sizeof(DateTime) == 24);

/// An INTERVAL value: its whole length in `months` or in `seconds`, by its qualifier.
struct Interval {
    int16_t qualifier;
    int64_t months_or_seconds;
    int32_t microseconds;  // of the seconds, with their sign
    char reserved[4];
};
static_assert(sizeof(Interval) == 24);

/// Where a smart large object lies; a column holds it as its value, fixed binary of this size.
struct LargeObjectLocator {
    uint32_t object;
    char reserved[68];
};
static_assert(sizeof(LargeObjectLocator) == 72);

struct Named;            // a statement or a cursor of the current connection
struct Credentials;      // a user and password for a connect
struct CreateSpec;       // how a smart large object is made
struct LargeObjectStat;  // what is known of an open smart large object

// What a name is looked up for.
constexpr int32_t kLocateNewCursor = 0;          // the cursor of a DECLARE, made when it is new
constexpr int32_t kLocateDeclaredStatement = 1;  // the statement of a DECLARE
constexpr int32_t kLocateCursor = 256;           // a cursor to open, fetch, put, flush or close
constexpr int32_t kLocateStatement = 257;        // a statement to describe or execute
constexpr int32_t kLocateToFree = 258;           // a statement or cursor to free

constexpr int32_t kDeclareWithHold = 4096;
constexpr int32_t kConnectWithConcurrentTransactions = 1;

// Modes of a smart large object.
constexpr int32_t kObjectReadOnly = 4, kObjectReadWrite = 8, kObjectUnbuffered = 0x400;
constexpr int32_t kSeekFromStart = 0, kSeekFromHere = 1, kSeekFromEnd = 2;
constexpr int32_t kObjectLogged = 1;  // the create flags

extern "C" {

/// The status of the last call, valid until the next one.
TARV_EXPORT const Status* esql_status();
/// Writes the message of an SQLCODE into `buffer`, with "%s" where its parameter goes; returns 0, or -1 when the
/// buffer is too small for it.
TARV_EXPORT int32_t esql_message(int32_t sqlcode, char* buffer, int32_t capacity, int32_t* length);

/// The bytes of a host variable of a type, of which text takes `length`.
TARV_EXPORT int32_t esql_type_size(int16_t type, int32_t length);
/// `offset` raised to where a host variable of the type may lie.
TARV_EXPORT int32_t esql_type_align(int32_t offset, int16_t type);

/// The runtime's own environment, which it reads before the process's. `assignment` is NAME=VALUE and is kept.
TARV_EXPORT const char* esql_getenv(const char* name);
TARV_EXPORT int32_t esql_putenv(const char* assignment);

/// Settings of the runtime, to read and set: whether fetches take rows in arrays; the switch raised around a CLOSE;
/// whether a statement's answer may come with the next one.
TARV_EXPORT int16_t* esql_fetch_array_setting();
TARV_EXPORT int32_t* esql_close_switch();
TARV_EXPORT int32_t* esql_optimized_messages();

/// A user and password for esql_connect; each made is released.
TARV_EXPORT Credentials* esql_make_credentials(const char* user, const char* password);
TARV_EXPORT void esql_release_credentials(Credentials* credentials);
/// Connects to `database` as `connection`, which becomes current; without credentials as the process's user. With
/// them, the user is an account, which may be written "host\\account" for one of this host.
TARV_EXPORT int32_t esql_connect(const char* database, const char* connection, const Credentials* credentials,
                                 int32_t options);
/// Ends the connection and frees its statements and cursors; no connection is current if it was. "CURRENT" ends the
/// current connection, "ALL" every one.
TARV_EXPORT int32_t esql_disconnect(const char* connection);
TARV_EXPORT int32_t esql_set_connection(const char* connection);

/// Whether prepares from now on wait for the statement's OPEN or EXECUTE before the server sees them.
TARV_EXPORT int32_t esql_set_deferred_prepare(int32_t on);
/// Prepares `text` under `name`, in place of what the name stood for; one statement, an ending ";" allowed.
TARV_EXPORT int32_t esql_prepare(const char* name, const char* text);
/// The statement or cursor of that name, for the use given; none, with the status set, when there is no such one.
TARV_EXPORT Named* esql_locate(const char* name, int32_t usage);
/// Declares `cursor`, found as kLocateNewCursor, for a prepared statement.
TARV_EXPORT int32_t esql_declare(Named* cursor, const char* name, Named* statement, int32_t options);
/// Opens the cursor of a query or of an INSERT; `parameters` is read only when `using_descriptor`.
TARV_EXPORT int32_t esql_open(Named* cursor, const Descriptor* parameters, int32_t using_descriptor);
/// Makes a descriptor of the statement's columns, with type, length and name of each and no data; the caller frees
/// it with esql_free_descriptor. A statement without columns gives none.
TARV_EXPORT int32_t esql_describe(Named* statement, Descriptor** columns);
TARV_EXPORT void esql_free_descriptor(Descriptor* descriptor);
/// The next row into the variables of `row`; 100 after the last.
TARV_EXPORT int32_t esql_fetch(Named* cursor, const Descriptor* row);
TARV_EXPORT int32_t esql_execute(Named* statement, const Descriptor* parameters);
/// Adds a row to the insert cursor's buffer, which is sent when full, at FLUSH and at CLOSE. After a row fails, the
/// earlier ones stay inserted and are counted in kRowsProcessed, and the buffer is empty.
TARV_EXPORT int32_t esql_put(Named* cursor, const Descriptor* row);
TARV_EXPORT int32_t esql_flush(Named* cursor);
TARV_EXPORT int32_t esql_close(Named* cursor);
/// A freed statement's cursor stays declared until it is freed itself.
TARV_EXPORT int32_t esql_free(Named* named);
TARV_EXPORT int32_t esql_execute_immediate(const char* text);
TARV_EXPORT int32_t esql_begin_work();
TARV_EXPORT int32_t esql_commit_work();
TARV_EXPORT int32_t esql_rollback_work();

/// kRequestInProgress while a call of the current connection runs, else 0; from any thread.
TARV_EXPORT int32_t esql_busy();
/// Makes the call in progress fail with kStatementInterrupted; 0, or the error that kept it from the server.
TARV_EXPORT int32_t esql_interrupt();

// Dates count days from 31 December 1899; mdy is month, day and year.
TARV_EXPORT int32_t esql_mdy_to_date(const int16_t mdy[3], int32_t* date);
TARV_EXPORT int32_t esql_date_to_mdy(int32_t date, int16_t mdy[3]);
TARV_EXPORT int32_t esql_is_leap_year(int32_t year);

/// Reads "YYYY-MM-DD HH:MM:SS" and its shorter forms into `value` by its qualifier.
TARV_EXPORT int32_t esql_text_to_datetime(const char* text, DateTime* value);
TARV_EXPORT int32_t esql_datetime_to_text(const DateTime* value, char* buffer, int32_t capacity);
/// Reads "[-]D H:M:S" and its shorter forms into `value` by its qualifier; the minus negates the whole interval.
TARV_EXPORT int32_t esql_text_to_interval(const char* text, Interval* value);
TARV_EXPORT int32_t esql_interval_to_text(const Interval* value, char* buffer, int32_t capacity);

// Smart large objects. A call that gives a descriptor or a count gives -1 on failure, with the SQLCODE in `error`
// and in the status. An object is open from create or open to close, in a transaction of its own when none runs.
TARV_EXPORT int32_t esql_lo_default_spec(CreateSpec** spec);
TARV_EXPORT int32_t esql_lo_spec_set_space(CreateSpec* spec, const char* space);
TARV_EXPORT int32_t esql_lo_spec_set_flags(CreateSpec* spec, int32_t flags);
TARV_EXPORT int32_t esql_lo_spec_free(CreateSpec* spec);
/// Makes an empty object, writes its locator and opens it in `mode`.
TARV_EXPORT int32_t esql_lo_create(const CreateSpec* spec, int32_t mode, LargeObjectLocator* locator, int32_t* error);
TARV_EXPORT int32_t esql_lo_open(const LargeObjectLocator* locator, int32_t mode, int32_t* error);
TARV_EXPORT int32_t esql_lo_close(int32_t object);
TARV_EXPORT int32_t esql_lo_write(int32_t object, const char* data, int32_t count, int32_t* error);
TARV_EXPORT int32_t esql_lo_write_with_seek(int32_t object, const char* data, int32_t count, int64_t offset,
                                            int32_t whence, int32_t* error);
TARV_EXPORT int32_t esql_lo_read_with_seek(int32_t object, char* buffer, int32_t count, int64_t offset, int32_t whence,
                                           int32_t* error);
TARV_EXPORT int32_t esql_lo_truncate(int32_t object, int64_t length);
/// The caller frees the record with esql_lo_stat_free.
TARV_EXPORT int32_t esql_lo_stat(int32_t object, LargeObjectStat** stat);
TARV_EXPORT int32_t esql_lo_stat_size(const LargeObjectStat* stat, int64_t* size);
TARV_EXPORT int32_t esql_lo_stat_free(LargeObjectStat* stat);
}

}  // namespace tarv::esql
