#include "driver/oracle/native_statement.h"

#include <cstring>
#include <limits>

#include "db/common/errors.h"
#include "driver/agent/native_values.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/server/session.h"
#include "driver/oracle/cursors.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/values.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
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

using namespace oci;

constexpr int16_t kNullIndicator = -1;

bool unicode_store() {
    return TSSis_utft();
}

bool national_strings() {
    return unicode_store() && ora_resources().ora_use_nchar != 0;
}

/// The SQLSTATE that the engine expects of the driver's number.
[[noreturn]] void throw_error(int32_t error) {
    const char* state = nullptr;
    switch (error) {
        case E_QDM_DIVISION_BY_ZERO: state = "22012"; break;
        case E_QDM_TRUNCATION: state = "22001"; break;
        case E_QDM_SUBSTRING: state = "22011"; break;
        case E_QDM_CARDINALITY: state = "21000"; break;
        case E_QDM_TRIM: state = "22027"; break;
        case E_QDM_ESCAPE_CHARACTER: state = "22019"; break;
        case E_QDM_ESCAPE_SEQUENCE: state = "22025"; break;
        default: throw SQLExQDMError(error);
    }
    throw SQLException(state, error, formatted("Oracle error, driver error %d", error));
}

bool client_is_utf8() {
    const std::string charset = ora_client_charset();
    return charset == "AL32UTF8" || charset == "UTF8";
}

}  // namespace

std::array<unsigned char, 7> ora_timestamp_date(int64_t seconds) {
    nat_check_timestamp(seconds);
    const std::tm fields = tz_gmtime(seconds);
    const int year = fields.tm_year + 1900;
    return {static_cast<unsigned char>(year / 100 + 100),   static_cast<unsigned char>(year % 100 + 100),
            static_cast<unsigned char>(fields.tm_mon + 1),  static_cast<unsigned char>(fields.tm_mday),
            static_cast<unsigned char>(fields.tm_hour + 1), static_cast<unsigned char>(fields.tm_min + 1),
            static_cast<unsigned char>(fields.tm_sec + 1)};
}

namespace {

int64_t fetched_seconds(const unsigned char* date) {
    const int year = (date[0] - 100) * 100 + (date[1] - 100);
    const int month = date[2], day = date[3], hour = date[4] - 1, minute = date[5] - 1, second = date[6] - 1;
    if (year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month)) {
        const int64_t days = al_date_to_days(year, month, day) - kUnixEpochDay;
        const int64_t seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
        if (seconds <= kNatLargestTime) return seconds;
        return -1;
    }
    throw nat_value_error(
        formatted("Timestamp '%d/%d/%d %d:%d:%d' is out of range", year, month, day, hour, minute, second));
}

/// A fetched integer of eight bytes, or of four. One beyond the engine's 32 bits is out of range, as the engine's
/// own arithmetic would have found it.
int32_t fetched_integer(const SQLNatBindEntry& entry) {
    if (entry.size == 8) {
        int64_t number = 0;
        std::memcpy(&number, entry.data, sizeof number);
        if (number < INT32_MIN || number > INT32_MAX) throw SQLExDENumericValueOutOfRange();
        return static_cast<int32_t>(number);
    }
    int32_t number = 0;
    std::memcpy(&number, entry.data, sizeof number);
    return number;
}

int32_t type_without_mark(int32_t type) {
    return type & 0x0FFF;
}

}  // namespace

SQLRSOracleStmt::SQLRSOracleStmt(ora_session& session) : session(session), statement(ora_get_statement(session)) {
    if (!statement) throw SQLExQDMError(dbs_errno);
}

SQLRSOracleStmt::~SQLRSOracleStmt() {
    if (intervals > 0) {
        FreeIntervals(parameterBinds);
        FreeIntervals(columnBinds);
    }
    if (statement && ora_release_statement(*statement, session) < 0 && dbs_errno > kNativeErrorBase) {
        dbs_mesg_flush();
    }
}

void SQLRSOracleStmt::Fail(int32_t error) const {
    dbs_errno = error;
    throw_error(error);
}

void SQLRSOracleStmt::Prepare(const char* text) {
    if (const int32_t error = ora_parse(*statement, session, text); error != 0) Fail(error);
}

int32_t SQLRSOracleStmt::Exec() {
    if (parameters) {
        while (!PutParameterValues()) {
            FreeIntervals(parameterBinds);
            DropParameterBinds();
            BindParameters(*parameters);
        }
    }
    int32_t rows = 0;
    if (const int32_t error = ora_multi_execute(*statement, session, 0, 0, 0, 0, rows); error != 0) Fail(error);
    return 0;
}

int32_t SQLRSOracleStmt::Fetch() {
    int32_t rows = 1;
    const int32_t result = ora_multi_fetch(*statement, session, 0, rows);
    if (result == kOraEndOfFetch && rows == 0) return 0;
    if (result != 0 && result != kOraEndOfFetch) Fail(result);
    GetColumnValues();
    return 1;
}

void SQLRSOracleStmt::Close() {
    const int32_t result = ora_cancel_cursor(*statement, session);
    if (result != 0 && result != kOraEndOfFetch) Fail(result);
}

void SQLRSOracleStmt::GetBindType(const ColumnDescriptor& descriptor, int32_t direction, int32_t& type, int32_t& size) {
    switch (descriptor.type) {
        // A result is fetched in eight bytes, so that one beyond the engine's 32 bits is the engine's error and not
        // ORA-01455.
        case QUARL_INTEGER:
        case QUARL_INTERVAL_DAYS: type = SQLT_INT, size = direction == kBindColumn ? 8 : 4; return;
        case QUARL_REAL: type = SQLT_FLT, size = 8; return;
        case QUARL_DATE:
        case QUARL_TIMESTAMP: type = SQLT_DAT, size = 7; return;
        case QUARL_INTERVAL_SECONDS: type = SQLT_INTERVAL_DS, size = sizeof(void*); return;
        case QUARL_RAW:
            type = SQLT_BIN, size = descriptor.length > 0 ? descriptor.length : dbs_properties().max_raw_column_size;
            return;
        case QUARL_STRING: {
            const int32_t length = descriptor.length > 0 ? descriptor.length : dbs_properties().max_column_size;
            if (descriptor.multibyte && unicode_store()) {
                type = kOraNationalText, size = 2 * length;
            } else if (descriptor.multibyte) {
                type = SQLT_AFC, size = length * nat_locale_factor(true);
            } else if (national_strings()) {
                type = kOraNationalText, size = 2 * length;
            } else {
                type = SQLT_AFC, size = length;
            }
            return;
        }
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", descriptor.type);
    }
}

void SQLRSOracleStmt::AllocateIntervals(std::span<SQLNatBindEntry> entries) {
    for (SQLNatBindEntry& entry : entries) {
        if (entry.type != SQLT_INTERVAL_DS) continue;
        void* interval = nullptr;
        if (oci_calls.OCIDescriptorAlloc(ora_env().env, &interval, OCI_DTYPE_INTERVAL_DS, 0, nullptr) != OCI_SUCCESS) {
            throw std::bad_alloc();
        }
        dbs_log_trace("\nAllocated OCIInterval %p", interval);
        std::memcpy(entry.data, &interval, sizeof interval);
        ++intervals;
    }
}

void SQLRSOracleStmt::FreeIntervals(std::span<SQLNatBindEntry> entries) {
    for (SQLNatBindEntry& entry : entries) {
        if (entry.type != SQLT_INTERVAL_DS) continue;
        void* interval = nullptr;
        std::memcpy(&interval, entry.data, sizeof interval);
        if (!interval) continue;
        oci_calls.OCIDescriptorFree(interval, OCI_DTYPE_INTERVAL_DS);
        dbs_log_trace("\nFreed OCIInterval %p", interval);
        std::memset(entry.data, 0, sizeof interval);
        --intervals;
    }
}

void SQLRSOracleStmt::BindInput(std::span<SQLNatBindEntry> entries) {
    AllocateIntervals(entries);
    parameterCells.assign(entries.size(), {});
    for (size_t i = 0; i < entries.size(); ++i) {
        SQLNatBindEntry& entry = entries[i];
        void* address = entry.type == SQLT_INTERVAL_DS ? *reinterpret_cast<void**>(entry.data) : entry.data;
        Cells& cells = parameterCells[i];
        if (const int32_t error = ora_bind(*statement, session, static_cast<int>(i) + 1, address, entry.size,
                                           static_cast<uint16_t>(entry.type), false, &cells.indicator, &cells.length);
            error != 0) {
            Fail(error);
        }
    }
}

void SQLRSOracleStmt::BindOutputColumns(std::span<SQLNatBindEntry> entries) {
    AllocateIntervals(entries);
    columnCells.assign(entries.size(), {});
    for (size_t i = 0; i < entries.size(); ++i) {
        SQLNatBindEntry& entry = entries[i];
        void* address = entry.type == SQLT_INTERVAL_DS ? *reinterpret_cast<void**>(entry.data) : entry.data;
        Cells& cells = columnCells[i];
        if (const int32_t error = ora_define(*statement, session, static_cast<int>(i) + 1, address, entry.size,
                                             static_cast<uint16_t>(entry.type), &cells.length, &cells.code);
            error != 0) {
            Fail(error);
        }
    }
}

bool SQLRSOracleStmt::PutParameterValues() {
    const std::vector<SQLParameter*>& list = *parameters;
    if (parameterBinds.size() != list.size()) return false;
    for (size_t i = 0; i < list.size(); ++i) {
        const SQLValueStore& value = list[i]->GetValueStore();
        const SQLNatBindEntry& entry = parameterBinds[i];
        Cells& cells = parameterCells[i];
        if (value.IsNullValue()) {
            cells.indicator = kNullIndicator;
            continue;
        }
        cells.indicator = 0;
        int32_t wanted_type = 0, wanted_size = 0;
        GetBindType(ColumnDescriptor("", value.GetType(), value.GetLength(), false, kLengthFixed, kColumnNullable, 1),
                    kBindParameter, wanted_type, wanted_size);
        switch (value.GetType()) {
            case QUARL_INTEGER:
            case QUARL_INTERVAL_DAYS: {
                if (entry.type != SQLT_INT) return false;
                const int32_t number = value.GetInteger();
                std::memcpy(entry.data, &number, sizeof number);
                cells.length = sizeof number;
                break;
            }
            case QUARL_REAL: {
                if (entry.type != SQLT_FLT) return false;
                const double number = value.GetReal();
                std::memcpy(entry.data, &number, sizeof number);
                cells.length = sizeof number;
                break;
            }
            case QUARL_STRING: {
                std::string_view text = value.GetBytes();
                if (text.empty()) text = " ";
                const bool national = type_without_mark(entry.type) != entry.type;
                if (unicode_store() && !national) return false;
                if (text.find(static_cast<char>(kNatMultibyteLead)) != std::string_view::npos) {
                    ConversionControl control{.source_length = static_cast<int32_t>(text.size()),
                                              .capacity = entry.size,
                                              .options = kConvertStopAtNul | kConvertNoTerminator};
                    const int32_t converted = national ? CirvantTssToUtf16Bytes(text.data(), entry.data, &control)
                                              : client_is_utf8()
                                                  ? CirvantTssToUtf8(text.data(), entry.data, &control)
                                                  : CirvantTssToNative(text.data(), entry.data, &control);
                    if (converted == kBufferOverflow) return false;
                    if (converted < 0) {
                        throw nat_value_error(std::string("Conversion to ") + (national ? "Unicode" : "native RDBMS") +
                                              " failed" + nat_conversion_cause(converted));
                    }
                    cells.length = static_cast<uint16_t>(control.written);
                } else if (national) {
                    if (static_cast<int32_t>(text.size() * 2) > entry.size) return false;
                    for (size_t k = 0; k < text.size(); ++k) {
                        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(text[k]));
                        std::memcpy(entry.data + 2 * k, &unit, sizeof unit);
                    }
                    cells.length = static_cast<uint16_t>(text.size() * 2);
                } else {
                    if (static_cast<int32_t>(text.size()) > entry.size) return false;
                    std::memcpy(entry.data, text.data(), text.size());
                    cells.length = static_cast<uint16_t>(text.size());
                }
                break;
            }
            case QUARL_DATE: {
                if (entry.type != SQLT_DAT) return false;
                const std::array<unsigned char, 7> date = *ora_date_bytes(value.GetDate());
                std::memcpy(entry.data, date.data(), date.size());
                cells.length = 7;
                break;
            }
            case QUARL_TIMESTAMP: {
                if (entry.type != SQLT_DAT) return false;
                const std::array<unsigned char, 7> date = ora_timestamp_date(value.GetTimestamp());
                std::memcpy(entry.data, date.data(), date.size());
                cells.length = 7;
                break;
            }
            case QUARL_INTERVAL_SECONDS: {
                if (entry.type != SQLT_INTERVAL_DS) return false;
                const int64_t s = value.GetIntervalSeconds();
                const int64_t days = s / 86400, hours = s / 3600 - days * 24, minutes = s / 60 - s / 3600 * 60,
                              seconds = s % 60;
                OCIInterval* interval = *reinterpret_cast<OCIInterval**>(entry.data);
                if (oci_calls.OCIIntervalSetDaySecond(ora_env().env, ora_env().error, static_cast<int32_t>(days),
                                                      static_cast<int32_t>(hours), static_cast<int32_t>(minutes),
                                                      static_cast<int32_t>(seconds), 0, interval) != OCI_SUCCESS) {
                    throw nat_value_error(
                        formatted("Call OCIIntervalSetDaySecond failed to convert interval day to "
                                  "second '%lld %lld:%lld:%lld'",
                                  static_cast<long long>(days), static_cast<long long>(hours),
                                  static_cast<long long>(minutes), static_cast<long long>(seconds)));
                }
                cells.length = sizeof(void*);
                break;
            }
            case QUARL_RAW:
                // The binding holds at least the declared length, so a shorter value must fit it, its own length in
                // the length cell: bound again at that same size, it would never fit.
                if (entry.type != SQLT_BIN || value.GetLength() > entry.size) return false;
                std::memcpy(entry.data, value.GetData(), static_cast<size_t>(value.GetLength()));
                cells.length = static_cast<uint16_t>(value.GetLength());
                break;
            default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", value.GetType());
        }
    }
    return true;
}

void SQLRSOracleStmt::GetColumnValues() {
    ForEachColumnEntry([&](size_t j, const ColumnDescriptor& descriptor, SQLValueStore& value) {
        const SQLNatBindEntry& entry = columnBinds.at(j);
        const Cells& cells = columnCells.at(j);
        if (cells.code == kColumnNull) {
            value.SetNull();
            return;
        }
        if (cells.code == kColumnTruncated) {
            throw SQLException("22001", E_QDM_DD_CORRUPT,
                               formatted("Oracle error %d: Output column %zu is truncated", 1406, j + 1));
        }
        const int32_t n = cells.length;
        switch (descriptor.type) {
            case QUARL_INTEGER: value.SetInteger(fetched_integer(entry)); break;
            case QUARL_INTERVAL_DAYS: value.SetIntervalDays(fetched_integer(entry)); break;
            case QUARL_REAL: {
                double number = 0;
                std::memcpy(&number, entry.data, sizeof number);
                value.SetReal(number);
                break;
            }
            case QUARL_STRING:
                if (type_without_mark(entry.type) != entry.type) {
                    value.UTF16ToTSS(entry.data, n);
                } else if (descriptor.multibyte && client_is_utf8()) {
                    std::string tss(static_cast<size_t>(n) * 4 + 4, '\0');
                    ConversionControl control{.source_length = n,
                                              .capacity = static_cast<int32_t>(tss.size()),
                                              .options = kConvertNoTerminator};
                    CirvantUtf8ToTss(entry.data, tss.data(), &control);
                    value.SetString(tss.data(), control.written);
                } else if (descriptor.multibyte) {
                    value.NativeToTSS(entry.data, n, descriptor.length * nat_locale_factor(true));
                } else {
                    value.SetString(entry.data, n);
                }
                break;
            case QUARL_RAW: value.SetRaw(entry.data, n); break;
            case QUARL_DATE: value.SetDate(ora_day_of_date(reinterpret_cast<const unsigned char*>(entry.data))); break;
            case QUARL_TIMESTAMP:
                value.SetTimestamp(fetched_seconds(reinterpret_cast<const unsigned char*>(entry.data)));
                break;
            case QUARL_INTERVAL_SECONDS: {
                int32_t days = 0, hours = 0, minutes = 0, seconds = 0, fractions = 0;
                const OCIInterval* interval = *reinterpret_cast<OCIInterval* const*>(entry.data);
                if (oci_calls.OCIIntervalGetDaySecond(ora_env().env, ora_env().error, &days, &hours, &minutes, &seconds,
                                                      &fractions, interval) != OCI_SUCCESS) {
                    throw nat_value_error("Call OCIIntervalGetDaySecond failed");
                }
                value.SetIntervalSeconds(int64_t{days} * 86400 + int64_t{hours} * 3600 + minutes * 60 + seconds);
                break;
            }
            // The fetch's own words, as the engine's log has always shown them.
            default: sql_internal_error(__FILE__, __LINE__, "Unexpecte type %d", descriptor.type);
        }
    });
}

std::unique_ptr<SQLRSNatStmt> ora_new_native_stmt(dbs_session& session) {
    return std::make_unique<SQLRSOracleStmt>(static_cast<ora_session&>(*session.layer_data));
}

}  // namespace tarv::driver
