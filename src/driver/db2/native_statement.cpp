/*
 * Runs a native SQL text on one DB2 statement handle. BindInput and BindOutputColumns hand the
 * addresses of data and length fields to the library. Exec writes the parameter values into those
 * fields before executing, and Fetch turns the fetched fields into value stores, so the buffers
 * must stay in place while they are bound. A value that does not suit its binding ends in
 * SQLExReprepareRequested, and a failed library call goes through Check. With tracing on, the
 * copies also write C-like lines that repeat the assignments and the expected row.
 */
#include "driver/db2/native_statement.h"

#include <cinttypes>
#include <cstring>
#include <limits>

#include "db/common/errors.h"
#include "driver/agent/native_values.h"
#include "driver/common/errors.h"
#include "driver/db2/calls/diagnostics.h"
#include "driver/db2/calls/trace.h"
#include "driver/db2/session.h"
#include "driver/db2/values.h"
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

using namespace cli;

bool unicode_store() {
    return TSSis_utft();
}

/// The shape of the binding no longer fits the value.
[[noreturn]] void reprepare() {
    throw SQLExReprepareRequested("SQLRSDb2Stmt::Exec: change in length or type of parameter detected");
}

// Derives the SQL type from the C type that GetBindType chose, so a new C type there needs a case
// here as well, or BindInput throws before binding it.
SQLSMALLINT sql_type_of(int32_t c_type) {
    switch (c_type) {
        case SQL_C_CHAR: return SQL_VARCHAR;
        case SQL_C_LONG: return SQL_INTEGER;
        case SQL_C_DOUBLE: return SQL_DOUBLE;
        case SQL_C_DATE: return SQL_DATE;
        case SQL_C_TIMESTAMP: return SQL_TIMESTAMP;
        case SQL_C_WCHAR: return SQL_VARGRAPHIC;
        case SQL_C_BINARY: return SQL_BINARY;
        default:
            throw SQLException("OOPSY", 42,
                               "SQLRSDb2Stmt::BindInput not implemented; type = " + std::to_string(c_type));
    }
}

std::string data_var(const SQLNatBindEntry& entry) {
    return db2_trace_var(kDataVariable, entry.data);
}

std::string length_var(const SQLNatBindEntry& entry) {
    return db2_trace_var(kLengthVariable, entry.length);
}

// Must run after the copy, because it prints the bytes found in the binding.
void trace_copied_bytes(const SQLNatBindEntry& entry, int32_t count) {
    if (!db2_trace_on()) return;
    db2_trace_printf("memcpy( %s, %s, %d );", data_var(entry).c_str(),
                     db2_trace_string_literal({entry.data, static_cast<size_t>(count)}).c_str(), count);
    db2_trace_printf("%s = %d;", length_var(entry).c_str(), count);
}

/// The C type that GetBindType gives values of `type`, asked once.
int32_t bound_c_type(SQLRSNatStmt& statement, int32_t type, int32_t& cache) {
    // -1 means not asked yet. Only types whose C type does not depend on the descriptor can be
    // kept this way; that of a string follows the store mode, which copy_string asks each time.
    if (cache == -1) {
        int32_t size = 0;
        statement.GetBindType(ColumnDescriptor("", type, kColumnNullable), kBindParameter, cache, size);
    }
    return cache;
}

int32_t integer_c_type = -1;
int32_t real_c_type = -1;

void copy_string(const SQLValueStore& value, const SQLNatBindEntry& entry) {
    const std::string_view text = value.GetBytes();
    const auto n = static_cast<int32_t>(text.size());
    const bool unicode = unicode_store();
    // The store mode decides the C type, so a binding made for the other mode is refused before
    // its size is compared.
    if (entry.type != (unicode ? SQL_C_WCHAR : SQL_C_CHAR)) reprepare();
    // A binding is laid out for at least the parameter's declared length, so a shorter text must fit it in UTF-16
    // too: asking for a new preparation would lay out the same size again, and the statement would fail.
    if ((unicode ? 2 * n : n) > entry.size) reprepare();
    // A text without a lead byte has one byte per character and needs no conversion; the copies
    // below rely on that.
    if (text.find(static_cast<char>(kNatMultibyteLead)) != std::string_view::npos) {
        ConversionControl control{.source_length = n, .capacity = entry.size, .options = kConvertStopAtNul};
        const int32_t converted = unicode ? CirvantTssToUtf16Bytes(text.data(), entry.data, &control)
                                          : CirvantTssToNative(text.data(), entry.data, &control);
        if (converted < 0) {
            throw nat_value_error(std::string("Conversion to ") + (unicode ? "Unicode" : "native RDBMS") + " failed" +
                                  nat_conversion_cause(converted));
        }
        *entry.length = converted;
        trace_copied_bytes(entry, converted);
        return;
    }
    // Here the size was checked above, so the bytes can be copied as they are.
    if (!unicode) {
        std::memcpy(entry.data, text.data(), text.size());
        *entry.length = n;
        trace_copied_bytes(entry, n);
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, where
        // a signed char would give 0xFFE9.
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(text[static_cast<size_t>(i)]));
        std::memcpy(entry.data + 2 * i, &unit, sizeof unit);
    }
    *entry.length = 2 * n;
}

void copy_date(int32_t day, const SQLNatBindEntry& entry) {
    const DATE_STRUCT date = *db2_bind_date(day, true, DateMode::kFirstDayAsSecond);
    nat_store(entry, date);
    if (db2_trace_on()) {
        db2_trace_printf("date.year = %d; date.month = %d; date.day = %d;", date.year, date.month, date.day);
        db2_trace_printf("*((DATE_STRUCT*)&%s) = date;", data_var(entry).c_str());
    }
}

void copy_timestamp(int64_t seconds, const SQLNatBindEntry& entry) {
    // The check comes before the conversion, since the fields below are narrowed to 16 bits.
    nat_check_timestamp(seconds);
    const std::tm fields = tz_gmtime(seconds);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The last
    // field is the fraction of a second, which the value does not carry.
    const TIMESTAMP_STRUCT time{static_cast<int16_t>(fields.tm_year + 1900),
                                static_cast<uint16_t>(fields.tm_mon + 1),
                                static_cast<uint16_t>(fields.tm_mday),
                                static_cast<uint16_t>(fields.tm_hour),
                                static_cast<uint16_t>(fields.tm_min),
                                static_cast<uint16_t>(fields.tm_sec),
                                0};
    nat_store(entry, time);
}

/// The C type of a value type whose binding has one size; 0 for the others, whose C type is checked on its own.
int32_t fixed_c_type(int32_t type) {
    // INTEGER and REAL yield 0 because CopyParameters compares them through bound_c_type, and
    // STRING because copy_string checks it.
    switch (type) {
        case QUARL_DATE: return SQL_C_DATE;
        case QUARL_TIMESTAMP: return SQL_C_TIMESTAMP;
        case QUARL_INTERVAL_DAYS:
        case QUARL_INTERVAL_SECONDS: return SQL_C_LONG;
        case QUARL_RAW: return SQL_C_BINARY;
        default: return 0;
    }
}

al_daynum fetched_day(const DATE_STRUCT& date) {
    // This date is a valid one, so it must be caught before the range test and the conversion to
    // make it mean no day.
    if (date.year == 1 && date.month == 1 && date.day == 1) return kNoDay;
    // The month is tested first so that days_in_month gets only 1 to 12. For 2023-02-29 the day 29
    // exceeds 28 and the result is kInvalidDay.
    if (date.month < 1 || date.month > 12 || date.day < 1 ||
        date.day > static_cast<uint16_t>(days_in_month(date.year, date.month))) {
        return kInvalidDay;
    }
    return al_date_to_days(date.year, date.month, date.day);
}

int64_t fetched_seconds(const TIMESTAMP_STRUCT& time) {
    // The fraction of the fetched timestamp is dropped.
    return nat_fetched_seconds(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

}  // namespace

SQLRSDb2Stmt::SQLRSDb2Stmt(db2_session& session) : session(session), statement(session.connection) {
    // If this throws, the destructor does not run, so db2_free_hstmt is not called after a failed
    // allocation.
    Check(db2_alloc_hstmt(statement, CursorHold::kOn));
}

SQLRSDb2Stmt::~SQLRSDb2Stmt() {
    // Check is not used here, since an exception that leaves a destructor ends the program.
    db2_free_hstmt(statement);
}

void SQLRSDb2Stmt::Check(int result) const {
    if (result == 0) return;
    // Reads the error number and the message as they stand now, so Check must directly follow the
    // call it judges.
    throw SQLException("QP999", dbs_errno, db2_last_error().text);
}

void SQLRSDb2Stmt::Prepare(const char* text) {
    Check(db2_prepare(statement, text));
}

int32_t SQLRSDb2Stmt::Exec() {
    // The values must be in the bound buffers before db2_execute reads them. Without a parameter
    // list the step is skipped.
    if (parameters) CopyParameters();
    Check(db2_execute(statement));
    return 0;
}

int32_t SQLRSDb2Stmt::Fetch() {
    if (db2_fetch(statement) != 0) {
        // The end of the rows is no error, and leaves no number for the request to answer.
        if (dbs_errno == E_QDM_END_OF_FILE) return dbs_errno = 0;
        // The fixed -1 makes Check throw whatever db2_fetch returned, so CopyColumns does not see
        // the buffers of a failed fetch.
        Check(-1);
    }
    CopyColumns();
    return 1;
}

void SQLRSDb2Stmt::Close() {
    // Only the cursor is closed; the handle stays allocated until the destructor, so the statement
    // can be executed again.
    Check(db2_close_stmt(statement));
}

// The direction is ignored, so parameters and columns of the same descriptor get the same layout.
// Sizes are in bytes.
void SQLRSDb2Stmt::GetBindType(const ColumnDescriptor& descriptor, int32_t, int32_t& type, int32_t& size) {
    switch (descriptor.type) {
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS:
        case QUARL_INTERVAL_SECONDS: type = SQL_C_LONG, size = 4; return;
        case QUARL_STRING:
            if (unicode_store()) {
                // Two bytes for each unit of the declared length: length 10 gives 20.
                type = SQL_C_WCHAR, size = 2 * descriptor.length;
            } else {
                // The factor leaves room for characters that take several bytes in the native
                // character set. CopyColumns passes the same product to NativeToTSS, so both must
                // change together.
                type = SQL_C_CHAR, size = descriptor.length * nat_locale_factor(descriptor.multibyte);
            }
            return;
        case QUARL_REAL: type = SQL_C_DOUBLE, size = 8; return;
        case QUARL_DATE: type = SQL_C_DATE, size = sizeof(DATE_STRUCT); return;
        case QUARL_TIMESTAMP: type = SQL_C_TIMESTAMP, size = sizeof(TIMESTAMP_STRUCT); return;
        case QUARL_RAW: type = SQL_C_BINARY, size = descriptor.length; return;
        default:
            sql_internal_error(__FILE__, __LINE__, "Unexpected type %s",
                               std::string(sql_type_name(descriptor.type)).c_str());
    }
}

void SQLRSDb2Stmt::BindOutputColumns(std::span<SQLNatBindEntry> entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const SQLNatBindEntry& entry = entries[i];
        // Columns are numbered from 1 in the call-level interface, while entries count from 0.
        // Each fetch writes the data and its byte count, or SQL_NULL_DATA, to these addresses.
        Check(db2_bind_col(statement, static_cast<int>(i + 1),
                           {static_cast<SQLSMALLINT>(entry.type), entry.data, entry.size, entry.length}));
    }
}

void SQLRSDb2Stmt::BindInput(std::span<SQLNatBindEntry> entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const SQLNatBindEntry& entry = entries[i];
        const SQLSMALLINT sql_type = sql_type_of(entry.type);
        // Only the addresses are handed over here; CopyParameters fills in the values at each
        // Exec, so one binding serves many executions.
        Check(db2_bind_parameter(statement, static_cast<int>(i + 1), sql_type,
                                 {static_cast<SQLSMALLINT>(entry.type), entry.data, entry.size, entry.length}));
    }
}

void SQLRSDb2Stmt::CopyParameters() {
    const std::vector<SQLParameter*>& list = *parameters;
    // Values and bindings are matched by position, so the counts must agree before
    // `parameterBinds` is indexed.
    if (parameterBinds.size() != list.size()) reprepare();
    try {
        for (size_t i = 0; i < list.size(); ++i) {
            const SQLValueStore& value = list[i]->GetValueStore();
            const SQLNatBindEntry& entry = parameterBinds[i];
            // A null is sent by the length field alone. The data is left as it was, and the type
            // of the value is not compared with the binding.
            if (value.IsNullValue()) {
                *entry.length = SQL_NULL_DATA;
                if (db2_trace_on()) db2_trace_printf("%s = SQL_NULL_DATA;", length_var(entry).c_str());
                continue;
            }
            *entry.length = 0;
            // The 0 also clears an SQL_NULL_DATA left by an earlier execution. Strings and raw
            // values replace it with their byte count; types of fixed size keep it.
            if (db2_trace_on()) db2_trace_printf("%s = %d;", length_var(entry).c_str(), 0);
            // A value written in the shape of another type would run past its place in the buffer.
            if (fixed_c_type(value.GetType()) != 0 && fixed_c_type(value.GetType()) != entry.type) reprepare();
            switch (value.GetType()) {
                case QUARL_INTEGER:
                    if (bound_c_type(*this, QUARL_INTEGER, integer_c_type) != entry.type) reprepare();
                    nat_store(entry, value.GetInteger());
                    if (db2_trace_on()) {
                        db2_trace_printf("*((bs4*)(&%s)) = %d;", data_var(entry).c_str(), value.GetInteger());
                    }
                    break;
                case QUARL_STRING: copy_string(value, entry); break;
                case QUARL_REAL:
                    // A double takes 8 bytes, so writing one into a binding laid out for a 4-byte
                    // integer would overwrite what follows.
                    if (bound_c_type(*this, QUARL_REAL, real_c_type) != entry.type) reprepare();
                    nat_store(entry, value.GetReal());
                    if (db2_trace_on()) {
                        const std::string bytes = db2_trace_string_literal({entry.data, sizeof(double)});
                        db2_trace_printf("*((double*)(&%s)) = %lf; // memcpy(%s,%s,%d);", data_var(entry).c_str(),
                                         value.GetReal(), data_var(entry).c_str(), bytes.c_str(), 8);
                    }
                    break;
                case QUARL_DATE: copy_date(value.GetDate(), entry); break;
                case QUARL_TIMESTAMP: copy_timestamp(value.GetTimestamp(), entry); break;
                case QUARL_INTERVAL_DAYS: nat_store(entry, value.GetIntervalDays()); break;
                case QUARL_INTERVAL_SECONDS: {
                    const int64_t seconds = value.GetIntervalSeconds();
                    // Tested in 64 bits before the cast, which would otherwise wrap: -2147483649
                    // would turn into 2147483647.
                    if (seconds < std::numeric_limits<int32_t>::min() || seconds > kNatLargestTime) {
                        throw nat_value_error("Interval value " + std::to_string(seconds) +
                                              " not in valid range -2147483648 - 2147483647");
                    }
                    nat_store(entry, static_cast<int32_t>(seconds));
                    break;
                }
                case QUARL_RAW:
                    // As a text: the binding holds at least the declared length, so a shorter value must fit it.
                    if (value.GetLength() > entry.size) reprepare();
                    std::memcpy(entry.data, value.GetData(), static_cast<size_t>(value.GetLength()));
                    *entry.length = value.GetLength();
                    break;
                default:
                    // This is no request for a new preparation, so it passes the handler below and
                    // leaves the bindings in place.
                    throw SQLException(
                        "Errrr", 215,
                        "CopyParameters: type " + std::string(sql_type_name(value.GetType())) + " not implemented");
            }
        }
    } catch (const SQLExReprepareRequested&) {
        // The old layout is dropped before the exception goes on, so that it is not used for the
        // next attempt.
        DropParameterBinds();
        throw;
    }
}

void SQLRSDb2Stmt::CopyColumns() {
    std::string expected;
    ForEachColumnEntry([&](size_t j, const ColumnDescriptor& descriptor, SQLValueStore& value) {
        // Column j belongs to binding j; at() throws when there are fewer bindings than columns.
        const SQLNatBindEntry& entry = columnBinds.at(j);
        const int32_t n = *entry.length;
        if (db2_trace_on() && j > 0) expected += "+";
        // Tested first, because the data of a null column is not meaningful and the negative mark
        // must not be used as a byte count. The return leaves only this column.
        if (n == SQL_NULL_DATA) {
            value.SetNull();
            if (db2_trace_on()) expected += "N()";
            return;
        }
        switch (descriptor.type) {
            case QUARL_INTEGER: value.SetInteger(nat_load<int32_t>(entry)); break;
            case QUARL_INTERVAL_DAYS: value.SetIntervalDays(nat_load<int32_t>(entry)); break;
            case QUARL_INTERVAL_SECONDS: value.SetIntervalSeconds(nat_load<int32_t>(entry)); break;
            case QUARL_STRING:
                if (unicode_store()) {
                    value.UTF16ToTSS(entry.data, n);
                } else if (!descriptor.multibyte) {
                    // A column not marked multibyte is taken byte for byte, without conversion.
                    value.SetString(entry.data, n);
                } else {
                    value.NativeToTSS(entry.data, n, descriptor.length * nat_locale_factor(descriptor.multibyte));
                }
                if (db2_trace_on()) {
                    expected += "S(" + db2_trace_string_literal({entry.data, static_cast<size_t>(n)}) + ")";
                }
                break;
            case QUARL_REAL: value.SetReal(nat_load<double>(entry)); break;
            case QUARL_DATE: value.SetDate(fetched_day(nat_load<DATE_STRUCT>(entry))); break;
            case QUARL_TIMESTAMP: value.SetTimestamp(fetched_seconds(nat_load<TIMESTAMP_STRUCT>(entry))); break;
            case QUARL_RAW:
                value.SetRaw(entry.data, n);
                if (db2_trace_on()) {
                    expected += formatted("S(%s,%d)",
                                          db2_trace_string_literal({entry.data, static_cast<size_t>(n)}).c_str(), n);
                }
                break;
            default:
                sql_internal_error(__FILE__, __LINE__, "Unexpected type %s",
                                   std::string(sql_type_name(descriptor.type)).c_str());
        }
        // Strings and raw values were added to the trace above, where their byte count was at
        // hand; the others follow here. A row of 7 and a null reads I(7)+N().
        if (!db2_trace_on()) return;
        switch (descriptor.type) {
            case QUARL_INTEGER:
            case QUARL_INTERVAL_DAYS:
            case QUARL_INTERVAL_SECONDS: expected += formatted("I(%d)", nat_load<int32_t>(entry)); break;
            case QUARL_REAL: expected += formatted("D(%.15lg)", nat_load<double>(entry)); break;
            case QUARL_DATE: {
                const auto date = nat_load<DATE_STRUCT>(entry);
                expected += formatted("T(%d,%d,%d,0,0,0)", date.year, date.month, date.day);
                break;
            }
            case QUARL_TIMESTAMP: {
                const auto time = nat_load<TIMESTAMP_STRUCT>(entry);
                expected += formatted("T(%d,%d,%d,%d,%d,%d)", time.year, time.month, time.day, time.hour, time.minute,
                                      time.second);
                break;
            }
            default: break;
        }
    });
    if (db2_trace_on()) db2_trace_printf("m_expect = %s;", expected.c_str());
}

std::unique_ptr<SQLRSNatStmt> db2_make_native_statement(dbs_session& session) {
    // The statement keeps a reference to the session, so it must be destroyed before the session
    // is.
    return std::make_unique<SQLRSDb2Stmt>(db2_session_of(session));
}

}  // namespace tarv::driver
