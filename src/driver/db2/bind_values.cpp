/*
 * Turns program values into the bytes and indicators that DB2 reads from bound parameter buffers.
 * db2_bind_values walks the variables of one row and either copies an equal value already placed
 * or calls db2_bind_value, which settles NULLs and BLOBs and leaves the rest to db2_fill_column.
 * That dispatches by type through fill, whose helpers return the number of bytes written, or -1
 * after reporting a value DB2 cannot hold. A variable may also stand for the lowest or highest
 * value of its column, as range conditions need. The trace is written from the filled buffer, so
 * it shows what DB2 receives.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/common/log.h"
#include "driver/common/timestamp_fields.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/trace.h"
#include "driver/db2/multibyte.h"
#include "driver/db2/types.h"
#include "driver/db2/values.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/sql/bind_numbers.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace cli;

constexpr double kLargestFloat = 9.999999999999e+31;
constexpr double kLargestDouble = 9.999999999999e+75;

/// Day 1 has no date of its own, since 1 January 0001 stands for the empty date.
constexpr al_daynum kFirstDay = 1, kFirstStoredDay = 2;

bool has(const qdb_var& variable, uint32_t flag) {
    return (variable.flags & flag) != 0;
}

template <class T>
int32_t store(std::span<char> buffer, T value) {
    store_native(buffer.data(), value);
    return sizeof value;
}

/// Opens the report of a date or time that DB2 cannot hold; the caller adds its text.
void refuse_date(const char* title) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    dbs_mesg_begin(title);
}

int32_t fill_date(const qdb_var& variable, std::span<char> buffer, DateMode mode) {
    const al_daynum day = qdb_bind_integer(variable, kNoDay, kLastDay);
    if (const std::optional<DATE_STRUCT> date = db2_bind_date(day, has(variable, kBindClamped), mode)) {
        return store(buffer, *date);
    }
    // A day outside the calendar has no date to format, so the message shows its bare number
    // instead.
    const std::string text = al_days_to_date(day) ? al_format_date(day, "MM/DD/YYYY") : std::to_string(day);
    refuse_date("Date conversion(mm/dd/yyyy)");
    dbs_mesg_printf("\nvekta date %s is not supported. The valid supported range of dates are from %s to %s.",
                    text.c_str(), "01/02/0001", "12/31/9999");
    return -1;
}

int32_t fill_time(const qdb_var& variable, std::span<char> buffer) {
    const int32_t seconds = qdb_bind_integer(variable, 0, INT32_MAX);
    const TIMESTAMP_STRUCT time = db2_timestamp(seconds);
    // Only negative seconds need refusing: 0 is the first moment of 1970, and the largest 32-bit
    // value, 2147483647, is the upper end that the message names.
    if (seconds >= 0) return store(buffer, time);
    refuse_date("Timestamp conversion(mm/dd/yyyy)");
    const std::string text =
        formatted("%02d/%02d/%04d:%d.%d.%d", time.month, time.day, time.year, time.hour, time.minute, time.second);
    dbs_mesg_printf("\nvekta date %s is not supported.The valid supported range of dates are from %s to %s.",
                    text.c_str(), "01/01/1970 00.00.00", "01/19/2038 03.14.07");
    return -1;
}

std::string_view given_text(const qdb_var& variable) {
    // Without a length, or with a native value, the text runs to its NUL, so such a value must be
    // terminated. Otherwise exactly size() bytes are taken, and a NUL among them does not end the
    // text.
    if (has(variable, kBindNative) || variable.size() == 0) return variable.value;
    return {variable.value, static_cast<size_t>(variable.size())};
}

int32_t fill_bytes(const qdb_var& variable, std::string_view bytes, std::span<char> buffer) {
    if (variable.range == BindRange::kRecord) {
        // The copy stops at the end of the buffer, so longer values are cut; shorter ones are
        // padded. For example, "abc" in a buffer of 5 bytes gets 2 blanks.
        std::ranges::fill(buffer.subspan(bytes.copy(buffer.data(), buffer.size())), ' ');
    } else {
        std::ranges::fill(buffer, variable.range == BindRange::kLow ? '\0' : '\xFF');
    }
    return static_cast<int32_t>(buffer.size());
}

int32_t fill_string(const qdb_var& variable, std::span<char> buffer) {
    const bool is_limit = variable.range != BindRange::kRecord;
    std::string_view text = is_limit ? "" : up_to_nul(given_text(variable));
    if (!TSSis_utft()) return fill_bytes(variable, text, buffer);

    const size_t units = buffer.size() / sizeof(char16_t);
    std::string limit;
    if (is_limit) {
        limit.resize(units);
        const bool low = variable.range == BindRange::kLow;
        TssStringSetUltim(limit, low ? LimitKind::kSingleByteDatabaseMin : LimitKind::kSingleByteDatabaseMax);
        // What follows a NUL in the limit is dropped here and becomes blanks in the loop below.
        text = up_to_nul(limit);
    }
    for (size_t i = 0; i < units; ++i) {
        // One byte becomes one UTF-16 unit, so a 20-byte buffer holds 10 characters. The cast
        // through uint8_t stops sign extension: byte 0xE9 must become 0x00E9, not 0xFFE9.
        store_native<char16_t>(&buffer[i * sizeof(char16_t)], i < text.size() ? static_cast<uint8_t>(text[i]) : u' ');
    }
    return static_cast<int32_t>(buffer.size());
}

int32_t fill_multibyte(const qdb_var& variable, std::span<char> buffer) {
    const auto convert = TSSis_utft() ? db2_tss_to_utf16 : db2TssToNative;
    if (variable.range == BindRange::kRecord) {
        return convert({variable.column, !has(variable, kBindNative)}, given_text(variable), buffer);
    }
    std::string limit(buffer.size(), '\0');
    dbs_fill_ultimate(variable.range == BindRange::kLow, limit);
    // A limit without a lead byte has one byte per character, and each grows to two in UTF-16.
    // Halving it makes the result fit: for a buffer of 40 bytes, 20 characters are kept.
    if (TSSis_utft() && !starts_with_lead(limit)) limit.resize(buffer.size() / sizeof(char16_t));
    return convert({variable.column, false}, limit, buffer);
}

int32_t fill(const qdb_var& variable, std::span<char> buffer, DateMode mode) {
    switch (variable.type()) {
        // DB2 has no one-byte integer, so a char travels as a two-byte one, though its limits stay
        // 0 and 255. trace_value reads it back in the same width.
        case ValueType::kChar: return store(buffer, static_cast<int16_t>(qdb_bind_integer(variable, 0, UINT8_MAX)));
        case ValueType::kShort:
            return store(buffer, static_cast<int16_t>(qdb_bind_integer(variable, INT16_MIN, INT16_MAX)));
        case ValueType::kLong: return store(buffer, qdb_bind_integer(variable, INT32_MIN, INT32_MAX));
        case ValueType::kFloat: return store(buffer, qdb_bind_number(variable, -kLargestFloat, kLargestFloat));
        case ValueType::kDouble: return store(buffer, qdb_bind_number(variable, -kLargestDouble, kLargestDouble));
        case ValueType::kString: return fill_string(variable, buffer);
        case ValueType::kDate: return fill_date(variable, buffer, mode);
        // A raw value must supply as many bytes as the buffer holds, since that many are read. A
        // null pointer gives no bytes, which leaves a record value all blanks.
        case ValueType::kRaw: return fill_bytes(variable, {variable.value, variable.value ? buffer.size() : 0}, buffer);
        case ValueType::kTstring: return fill_multibyte(variable, buffer);
        case ValueType::kTime: return fill_time(variable, buffer);
        case ValueType::kBlob: return 0;
        default:
            return dbs_internal_error(Condition::kIllegal, {TextColumn{variable.column, false}.name(),
                                                            static_cast<int64_t>(variable.type())});
    }
}

/// `size` is the length that a copy names: the value's, or a raw column's size.
void trace_value(ValueType type, std::string_view value, int32_t size) {
    // The types read back here must match those that fill stored, or the trace would replay other
    // values than the ones bound.
    const std::string variable = db2_trace_var(kDataVariable, value.data());
    const char* name = variable.c_str();
    if (type == ValueType::kChar || type == ValueType::kShort) {
        db2_trace_printf("*((short*)(&%s)) = %d;", name, load_native<int16_t>(value.data()));
    } else if (type == ValueType::kLong) {
        db2_trace_printf("*((bs4*)(&%s)) = %d;", name, load_native<int32_t>(value.data()));
    } else if (is_floating(type)) {
        db2_trace_printf("*((double*)(&%s)) = %lf;", name, load_native<double>(value.data()));
    } else if (type == ValueType::kDate) {
        const auto date = load_native<DATE_STRUCT>(value.data());
        db2_trace_printf("date_set( %d, %d, %d);", date.year, date.month, date.day);
        db2_trace_printf("memcpy(&%s,&date,sizeof(date));", name);
    } else if (type == ValueType::kTime) {
        const auto time = load_native<TIMESTAMP_STRUCT>(value.data());
        db2_trace_printf("timestamp_set( %d,%d,%d, %d,%d,%d );", time.year, time.month, time.day, time.hour,
                         time.minute, time.second);
        db2_trace_printf("memcpy(&%s,&timestamp,sizeof(timestamp));", name);
    } else {
        db2_trace_printf("memcpy(%s%s,%s,%d);", type == ValueType::kString ? "" : "&", name,
                         db2_trace_string_literal(value).c_str(), size);
    }
}

int db2_bind_value(const qdb_var& variable, const qdb_buffer& buffer, int32_t row, DateMode mode) {
    // BLOB columns get neither a value nor an indicator here.
    if (variable.column && variable.column->c_type == QDM_BLOB) return 0;
    SQLINTEGER& indicator = db2_indicators(buffer)[row];
    if (has(variable, kBindNull)) {
        // The indicator alone makes the value NULL, so the buffer keeps whatever it held before.
        indicator = SQL_NULL_DATA;
        if (db2_trace_on()) db2_trace_printf("%s = SQL_NULL_DATA;", db2_trace_var(kLengthVariable, &indicator).c_str());
        return 0;
    }
    const int32_t length = db2_fill_column(variable, {buffer.value(row), static_cast<size_t>(buffer.db.size)}, mode);
    if (length < 0) return -1;
    // Types without a length of their own get 0, which still overwrites an SQL_NULL_DATA left in
    // this row by an earlier bind.
    indicator = db2_has_length(buffer.db.type) ? length : 0;
    if (db2_trace_on()) db2_trace_printf("%s = %d;", db2_trace_var(kLengthVariable, &indicator).c_str(), indicator);
    return 0;
}

}  // namespace

TIMESTAMP_STRUCT db2_timestamp(int32_t seconds) {
    return dbs_timestamp<TIMESTAMP_STRUCT>(seconds);
}

std::optional<DATE_STRUCT> db2_bind_date(al_daynum day, bool clamped, DateMode mode) {
    // Clamping comes first, so a clamped day below kNoDay ends up as the empty date, and one
    // beyond kLastDay as the last date, instead of being refused.
    if (clamped) day = std::clamp(day, kNoDay, kLastDay);
    if (day == kNoDay) return db2_min_date;
    // In this mode day 1 becomes day 2 and is stored as 2 January 0001. In the other modes it
    // falls below kFirstStoredDay and gives no date.
    if (day == kFirstDay && mode == DateMode::kFirstDayAsSecond) day = kFirstStoredDay;
    const std::optional<CalendarDate> date = day < kFirstStoredDay ? std::nullopt : al_days_to_date(day);
    if (!date) return std::nullopt;
    return DATE_STRUCT{static_cast<int16_t>(date->year), static_cast<uint16_t>(date->month),
                       static_cast<uint16_t>(date->day)};
}

int32_t db2_fill_column(const qdb_var& variable, std::span<char> buffer, DateMode mode) {
    // Indexed by the numeric value of BindRange, so the order must follow that enumeration.
    constexpr const char* kRangeNames[] = {"BIND_RECORD", "BIND_LOW", "BIND_HIGH"};
    const bool logging = dbs_logging(kDbsLogDebug);
    if (logging) {
        dbs_log_printf("\n>>db2_fill_column('%s', %s)", TextColumn{variable.column, false}.name(),
                       kRangeNames[static_cast<int>(variable.range)]);
    }
    const int32_t length = fill(variable, buffer, mode);
    if (length > 0 && db2_trace_on()) {
        trace_value(variable.type(), {buffer.data(), static_cast<size_t>(length)},
                    variable.type() == ValueType::kRaw ? variable.size() : length);
    }
    if (logging) dbs_log_printf(" done...<<");
    return length;
}

int db2_bind_values(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row, DateMode mode,
                    std::span<const size_t> sources) {
    // Copying skips the log and trace lines of db2_fill_column, so with either switched on, each
    // value is filled on its own. A `sources` list of another length than `variables` also turns
    // copying off.
    const bool copies = sources.size() == variables.size() && !db2_trace_on() && !dbs_logging(kDbsLogDebug);
    for (size_t i = 0; i < variables.size(); ++i) {
        const qdb_buffer& buffer = buffers.entries[i];
        // With sources {0, 1, 0}, the third value is copied from the first. A source must come
        // earlier in the list, as the loop fills in order, and its buffer must have the same
        // layout and at least this size.
        if (copies && sources[i] != i) {
            const qdb_buffer& source = buffers.entries[sources[i]];
            std::memcpy(buffer.value(row), source.value(row), static_cast<size_t>(buffer.db.size));
            db2_indicators(buffer)[row] = db2_indicators(source)[row];
        } else if (db2_bind_value(variables[i], buffer, row, mode) < 0) {
            return db2_fail();
        }
    }
    return 0;
}

}  // namespace tarv::driver
