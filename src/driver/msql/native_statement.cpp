/*
 * Runs a prepared statement through ODBC for the SQL engine, moving values between its value
 * stores and buffers bound to the statement handle. Prepare comes first; Exec copies the
 * parameters into their buffers, binding them anew when they do not fit, and executes; Fetch then
 * brings one row at a time into the column buffers and converts it. ODBC keeps the addresses of
 * the buffers and of the two length arrays, so these must stay where they are while bound. Most
 * failures become SQLExQDMError carrying dbs_errno, while values that cannot be represented raise
 * errors of their own.
 */
#include "driver/msql/native_statement.h"

#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "driver/agent/native_values.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/msql/diagnostics.h"
#include "driver/msql/session.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr SQLULEN kFastForwardOnly = 1;
// Bytes in one UTF-16 unit, by which text lengths are turned into buffer sizes.
constexpr int32_t kWideUnit = 2;
// The first of these stands for "no date" in the database, which is why the day after it is needed
// as the smallest real date.
constexpr SQL_DATE_STRUCT kSmallestDate{1753, 1, 1}, kSecondDate{1753, 1, 2}, kLargestDate{9999, 12, 31};

bool unicode_store() {
    return TSSis_utft();
}

// Gives the SQL type to declare for a parameter from the C type chosen by GetBindType. Dates are
// declared as timestamps too, although their buffer holds a date structure.
SQLSMALLINT sql_type_of(int32_t c_type) {
    switch (c_type) {
        case SQL_C_CHAR: return SQL_VARCHAR;
        case SQL_C_LONG: return SQL_INTEGER;
        case SQL_C_DOUBLE: return SQL_DOUBLE;
        case SQL_C_TYPE_DATE:
        case SQL_C_TYPE_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
        case SQL_C_WCHAR: return SQL_WVARCHAR;
        case SQL_C_BINARY: return SQL_BINARY;
        default:
            throw SQLException("OOPSY", 42,
                               "SQLRSMSQLStmt::BindInput not implemented; type = " + std::to_string(c_type));
    }
}

/// A TSS sequence that the conversion to UTF-16 reads as another character than SQL Server's.
std::string for_utf16(std::string_view text) {
    return replace_all(text, "\x9B\xBF\xFF\xF8", "\x9B\xBF\xFE\xF0");
}

/// False when the text needs more room than its binding has.
bool copy_string(std::string_view given, const SQLNatBindEntry& entry, SQLLEN& indicator) {
    // An empty text is sent as a single blank.
    const std::string_view text = given.empty() ? std::string_view(" ") : given;
    const bool unicode = unicode_store();
    const bool multibyte = text.find(static_cast<char>(kNatMultibyteLead)) != std::string_view::npos;
    // Room is judged by the worst case before anything is converted: in Unicode mode 10 source
    // bytes ask for 20, even if the result turns out shorter.
    const int64_t needed = unicode ? kWideUnit * std::ssize(text) : std::ssize(text) * nat_locale_factor(multibyte);
    // A binding of the wrong type is answered like one that is too small, so the caller makes a
    // new one in both cases.
    if (entry.type != (unicode ? SQL_C_WCHAR : SQL_C_CHAR) || needed > entry.size) return false;
    if (!unicode && !multibyte) {
        // Single-byte text needs no conversion. No terminator is added, as the indicator carries
        // the length.
        std::memcpy(entry.data, text.data(), text.size());
        indicator = std::ssize(text);
        return true;
    }
    const std::string source = unicode ? for_utf16(text) : std::string(text);
    // Without a terminator the whole capacity is available to the text, which matches the sizes
    // GetBindType gives to parameters.
    ConversionControl control{
        .source_length = static_cast<int32_t>(source.size()), .capacity = entry.size, .options = kConvertNoTerminator};
    const int32_t converted = unicode ? CirvantTssToUtf16Bytes(source.data(), entry.data, &control)
                                      : CirvantTssToNative(source.data(), entry.data, &control);
    // A negative result is an error code, and anything else is the number of bytes written. A
    // failed conversion is thrown, not returned as false, because a larger binding would not cure
    // it.
    if (converted < 0) {
        throw SQLException("22001", E_QDM_OUT_OF_RANGE,
                           std::string("Conversion to ") + (unicode ? "Unicode" : "native RDBMS") + " failed" +
                               nat_conversion_cause(converted));
    }
    indicator = converted;
    return true;
}

SQL_DATE_STRUCT bound_date(al_daynum day) {
    static const al_daynum smallest = al_date_to_days(1753, 1, 1);
    // The smallest date is reserved for an empty one, and fetched_day reads it back as kNoDay. A
    // real date of 1753-01-01 or earlier therefore goes out as 1753-01-02, so that it does not
    // come back empty, and days past kLastDay become 9999-12-31.
    if (day <= kNoDay) return kSmallestDate;
    if (day <= smallest) return kSecondDate;
    if (day > kLastDay) return kLargestDate;
    // The result is used without a test, relying on the limits above to leave only days that have
    // a calendar date.
    const CalendarDate date = *al_days_to_date(day);
    return {static_cast<SQLSMALLINT>(date.year), static_cast<SQLUSMALLINT>(date.month),
            static_cast<SQLUSMALLINT>(date.day)};
}

SQL_TIMESTAMP_STRUCT bound_timestamp(int64_t seconds) {
    if (seconds < 0 || seconds > kNatLargestTime) {
        throw nat_value_error("Timestamp value " + std::to_string(seconds) + " out of range");
    }
    if (seconds == 0) return {1970, 1, 1, 0, 0, 0, 0};
    const std::tm fields = tz_gmtime(seconds);
    const auto field = [](int value) { return static_cast<SQLUSMALLINT>(value); };
    // The tm fields count years from 1900 and months from 0, so 124 and 0 become January 2024. The
    // fraction is always zero, since the value counts whole seconds.
    return {static_cast<SQLSMALLINT>(fields.tm_year + 1900),
            field(fields.tm_mon + 1),
            field(fields.tm_mday),
            field(fields.tm_hour),
            field(fields.tm_min),
            field(fields.tm_sec),
            0};
}

al_daynum fetched_day(const SQL_DATE_STRUCT& date) {
    // The counterpart of bound_date: the reserved date means that there is none.
    if (date.year == 1753 && date.month == 1 && date.day == 1) return kNoDay;
    // The month is tested before days_in_month is called with it, so that call sees only months 1
    // to 12. An impossible date gives kInvalidDay instead of an error.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month)) {
        return kInvalidDay;
    }
    return al_date_to_days(date.year, date.month, date.day);
}

int64_t fetched_seconds(const SQL_TIMESTAMP_STRUCT& time) {
    // The fraction of a second is dropped.
    return nat_fetched_seconds(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

/// The bytes of a fetched text or binary value that its buffer holds: a value cut off to fit leaves room for the
/// terminator of a text.
int32_t held_bytes(const SQLNatBindEntry& entry, SQLLEN length) {
    const int32_t terminator = entry.type == SQL_C_WCHAR ? kWideUnit : entry.type == SQL_C_CHAR ? 1 : 0;
    // The driver may not know the full length; the buffer is then taken as full, less its
    // terminator.
    if (length < 0 || length == SQL_NO_TOTAL) return std::max(entry.size - terminator, 0);
    // A text buffer of 11 bytes holds all of an 8-byte value, but only 10 bytes of one of 11 or
    // 25, because the terminator takes the last. A binary value may fill its buffer completely.
    if (length < entry.size) return static_cast<int32_t>(length);
    return std::max(entry.size - terminator, 0);
}

}  // namespace

SQLRSMSQLStmt::SQLRSMSQLStmt(msql_session_data& session) : session(session) {
    // No destructor runs after a throw here: a handle allocated before the failure is freed on the spot.
    if (msql_alloc_hstmt(session.connection, statement) < 0) {
        // Saved before the handle is freed, as that call may change dbs_errno.
        const int32_t error = dbs_errno;
        msql_free_hstmt(statement);
        throw SQLExQDMError(error);
    }
    // Set on the fresh handle, before a statement is prepared on it. The number travels in the
    // pointer argument, as ODBC does for integer attributes.
    if (msql_set_stmt_attr(statement, kMsqlCursorOptions, reinterpret_cast<SQLPOINTER>(kFastForwardOnly)) < 0) {
        msql_free_hstmt(statement);
        throw SQLExQDMError(-1);
    }
}

SQLRSMSQLStmt::~SQLRSMSQLStmt() {
    msql_free_hstmt(statement);
}

// Takes the error from dbs_errno, so it must follow the failed call directly, before another call
// can change that number.
void SQLRSMSQLStmt::Check(int result) {
    if (result != 0) throw SQLExQDMError(dbs_errno);
}

void SQLRSMSQLStmt::Prepare(const char* text) {
    Check(msql_parse(statement, text));
}

int32_t SQLRSMSQLStmt::Exec() {
    // The buffers are read during SQLExecute, so the current values have to be in them by then.
    if (parameters) CopyParameters();
    const SQLRETURN returned = SQLExecute(statement.hstmt);
    // SQL_NO_DATA is no failure: ODBC returns it for an update or delete that touched no rows, and
    // it is handed on so that the caller can tell.
    if (returned == SQL_SUCCESS || returned == SQL_NO_DATA) return returned;
    // Other returns, such as success with information, are judged by msql_error; when it answers 0
    // the execution counts as successful.
    if (msql_error(MsqlCall::kExecute, returned, nullptr, statement.connection, statement.hstmt) == 0) return 0;
    throw SQLExQDMError(dbs_errno);
}

// Returns 1 with a row in the value stores and 0 after the last row; other failures are thrown.
int32_t SQLRSMSQLStmt::Fetch() {
    if (msql_fetch(statement) != 0) {
        // The end of the rows is no error, and leaves no number for the request to answer.
        if (dbs_errno == E_QDM_END_OF_FILE) return dbs_errno = 0;
        Check(-1);
    }
    // The next fetch overwrites the bound buffers, so the row is converted out of them now.
    CopyColumns();
    return 1;
}

void SQLRSMSQLStmt::Close() {
    msql_close_hstmt(statement);
}

// Chooses the C type and buffer size for a column or a parameter. Only fetched text needs room for
// a terminator, because ODBC writes one; parameters carry their length in the indicator.
void SQLRSMSQLStmt::GetBindType(const ColumnDescriptor& descriptor, int32_t direction, int32_t& type, int32_t& size) {
    const bool terminated = direction == kBindColumn;
    switch (descriptor.type) {
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS:
        case QUARL_INTERVAL_SECONDS: type = SQL_C_LONG, size = 4; return;
        case QUARL_STRING:
            if (unicode_store()) {
                // With a length of 10 a column gets 22 bytes, ten units and a terminator, and a
                // parameter gets 20.
                type = SQL_C_WCHAR, size = (terminated ? descriptor.length : descriptor.length - 1) * kWideUnit + 2;
            } else {
                // The flag adds one byte for a column and none for a parameter.
                type = SQL_C_CHAR, size = descriptor.length * nat_locale_factor(descriptor.multibyte) + terminated;
            }
            return;
        case QUARL_REAL: type = SQL_C_DOUBLE, size = 8; return;
        case QUARL_DATE: type = SQL_C_TYPE_DATE, size = sizeof(SQL_DATE_STRUCT); return;
        case QUARL_TIMESTAMP: type = SQL_C_TYPE_TIMESTAMP, size = sizeof(SQL_TIMESTAMP_STRUCT); return;
        case QUARL_RAW: type = SQL_C_BINARY, size = descriptor.length; return;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", descriptor.type);
    }
}

void SQLRSMSQLStmt::BindOutputColumns(std::span<SQLNatBindEntry> entries) {
    // Sized in full before the loop, because the address of each element is given to ODBC;
    // resizing the vector while the columns are bound would leave those addresses dangling.
    columnLengths.assign(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SQLNatBindEntry& entry = entries[i];
        // ODBC numbers columns and parameters from 1.
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        dbs_log_trace("\nmsql_bind_col( %p nr=%d", static_cast<void*>(statement.hstmt), number);
        const int result = msql_odbc_bind_col(
            statement, number, {static_cast<SQLSMALLINT>(entry.type), entry.data, entry.size, &columnLengths[i]});
        dbs_log_trace(") return %d", result);
        Check(result);
    }
}

void SQLRSMSQLStmt::BindInput(std::span<SQLNatBindEntry> entries) {
    // As with columns, the elements are bound by address, here to be read at execution, so the
    // vector must keep its size afterwards.
    parameterLengths.assign(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SQLNatBindEntry& entry = entries[i];
        const SQLSMALLINT sql_type = sql_type_of(entry.type);
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        // The size of the entry serves both as the declared size of the parameter and as the
        // length of its buffer.
        const int result = msql_odbc_bind_parameter(
            statement, number, sql_type, static_cast<SQLULEN>(entry.size),
            {static_cast<SQLSMALLINT>(entry.type), entry.data, entry.size, &parameterLengths[i]});
        dbs_log_trace(
            "\nmsql_bind_parameter( %p, nr=%d c_type=%d db_type=%d db_size=%d data=%p, ae_size=%d, ind=%p) returns %d",
            static_cast<void*>(statement.hstmt), number, entry.type, sql_type, entry.size,
            static_cast<void*>(entry.data), entry.size, static_cast<void*>(&parameterLengths[i]), result);
        Check(result);
    }
}

// False means that the value does not suit the type or size of its binding, and CopyParameters
// answers by binding again. A value that no binding could carry is thrown instead.
bool SQLRSMSQLStmt::CopyParameter(const SQLValueStore& value, const SQLNatBindEntry& entry, SQLLEN& indicator) {
    // Clears an SQL_NULL_DATA left by an earlier execution. Text and raw values put their length
    // here below, while ODBC ignores it for the fixed-size types.
    indicator = 0;
    switch (value.GetType()) {
        case QUARL_INTEGER:
            if (entry.type != SQL_C_LONG) return false;
            nat_store(entry, value.GetInteger());
            return true;
        case QUARL_STRING: return copy_string(value.GetBytes(), entry, indicator);
        case QUARL_REAL:
            if (entry.type != SQL_C_DOUBLE) return false;
            nat_store(entry, value.GetReal());
            return true;
        case QUARL_DATE:
            if (entry.type != SQL_C_TYPE_DATE) return false;
            nat_store(entry, bound_date(value.GetDate()));
            return true;
        case QUARL_TIMESTAMP:
            if (entry.type != SQL_C_TYPE_TIMESTAMP) return false;
            nat_store(entry, bound_timestamp(value.GetTimestamp()));
            return true;
        case QUARL_INTERVAL_DAYS:
            if (entry.type != SQL_C_LONG) return false;
            nat_store(entry, value.GetIntervalDays());
            return true;
        case QUARL_INTERVAL_SECONDS: {
            if (entry.type != SQL_C_LONG) return false;
            const int64_t seconds = value.GetIntervalSeconds();
            // Compared in 64 bits before the value is narrowed to the 32-bit integer of its
            // binding.
            if (seconds < std::numeric_limits<int32_t>::min() || seconds > kNatLargestTime) {
                throw nat_value_error("Interval seconds value " + std::to_string(seconds) + " out of range");
            }
            nat_store(entry, static_cast<int32_t>(seconds));
            return true;
        }
        case QUARL_RAW:
            // The binding holds at least the declared length, so a shorter value must fit it, its own length in the
            // indicator: bound again at that same size, it would never fit.
            if (entry.type != SQL_C_BINARY || value.GetLength() > entry.size) return false;
            std::memcpy(entry.data, value.GetData(), static_cast<size_t>(value.GetLength()));
            indicator = value.GetLength();
            return true;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", value.GetType());
    }
}

void SQLRSMSQLStmt::CopyParameters() {
    const std::vector<SQLParameter*>& list = *parameters;
    // A binding is made from the values it is to take, so a second one always fits.
    for (bool rebound = false;; rebound = true) {
        // Before the first execution there are no bindings, so a non-empty list fails here, and
        // the first ones are made by the same path as later replacements.
        bool fits = parameterBinds.size() == list.size();
        for (size_t i = 0; fits && i < list.size(); ++i) {
            const SQLValueStore& value = list[i]->GetValueStore();
            if (value.IsNullValue()) {
                // A null needs only its indicator; the buffer keeps its old contents and the
                // binding fits whatever its type.
                parameterLengths[i] = SQL_NULL_DATA;
                continue;
            }
            // The first misfit ends the loop. After rebinding all values are copied again from the
            // start, since the new buffers hold none of them.
            fits = CopyParameter(value, parameterBinds[i], parameterLengths[i]);
        }
        if (fits) return;
        // Keeps a value that fits no binding from repeating the loop for ever.
        if (rebound) sql_internal_error(__FILE__, __LINE__, "A parameter does not fit the binding made for it");
        DropParameterBinds();
        BindParameters(list);
    }
}

void SQLRSMSQLStmt::CopyColumns() {
    ForEachColumnEntry([&](size_t j, const ColumnDescriptor& descriptor, SQLValueStore& value) {
        // Bindings and lengths share the index j, and at() throws if a column has no entry in
        // either.
        const SQLNatBindEntry& entry = columnBinds.at(j);
        const SQLLEN length = columnLengths.at(j);
        // Tested before the buffer is read, because ODBC leaves it untouched for a null.
        if (length == SQL_NULL_DATA) {
            value.SetNull();
            return;
        }
        switch (descriptor.type) {
            case QUARL_INTEGER: value.SetInteger(nat_load<int32_t>(entry)); break;
            case QUARL_INTERVAL_DAYS: value.SetIntervalDays(nat_load<int32_t>(entry)); break;
            case QUARL_INTERVAL_SECONDS: value.SetIntervalSeconds(nat_load<int32_t>(entry)); break;
            case QUARL_REAL: value.SetReal(nat_load<double>(entry)); break;
            case QUARL_STRING: {
                const int32_t held = held_bytes(entry, length);
                if (unicode_store()) {
                    value.UTF16ToTSS(entry.data, held);
                } else if (!descriptor.multibyte) {
                    value.SetString(entry.data, held);
                } else {
                    // Native multibyte text ends at its first zero byte, or at the bytes held if
                    // there is none, so the search cannot run past the buffer.
                    const auto text = static_cast<int32_t>(strnlen(entry.data, static_cast<size_t>(held)));
                    value.NativeToTSS(entry.data, text, descriptor.length * nat_locale_factor(true));
                }
                break;
            }
            case QUARL_DATE: value.SetDate(fetched_day(nat_load<SQL_DATE_STRUCT>(entry))); break;
            case QUARL_TIMESTAMP: value.SetTimestamp(fetched_seconds(nat_load<SQL_TIMESTAMP_STRUCT>(entry))); break;
            // The length may exceed the buffer when the value was cut off, so held_bytes limits
            // what is copied.
            case QUARL_RAW: value.SetRaw(entry.data, held_bytes(entry, length)); break;
            default: sql_internal_error(__FILE__, __LINE__, "Unexpecte type %d", descriptor.type);
        }
    });
}

std::unique_ptr<SQLRSNatStmt> msql_make_native_statement(dbs_session& session) {
    return std::make_unique<SQLRSMSQLStmt>(msql_session_of(session));
}

}  // namespace tarv::driver
