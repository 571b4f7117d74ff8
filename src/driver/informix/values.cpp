/*
 * Translates single values between the framework's bind and row forms and Informix host variables.
 * inf_fill_input picks a filler by the variable's type and writes into the caller's host buffer;
 * inf_fill_output goes the other way, into the row's field, with integers, dates and times stored
 * big-endian. Raw bytes travel as printable text, dates as day counts from the end of 1899, and
 * times as calendar text. An input variable that marks the low or high end of a range gets, for
 * many types, an extreme value instead of its own.
 */
#include "driver/informix/values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/sql/bind_numbers.h"
#include "driver/informix/blobs.h"
#include "driver/informix/esql/esql.h"
#include "env/log/log.h"
#include "env/system/tools_version.h"
#include "text/cirvant.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// A character's position is its six-bit value. The characters stand in ascending ASCII order, and
// the blank used as filler sorts below them, so encoded texts compare bytewise in the same order
// as the bytes they stand for. inf_raw_decode builds its table from this string, so changing it
// would make values already stored unreadable.
constexpr std::string_view kRawAlphabet = "+/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr double kLargestFloat = 9.999999999999e+31;
constexpr double kLargestDouble = 9.999999999999e+75;
constexpr int64_t kLastSecond = INT32_MAX;  // 2038-01-19 03:14:07
constexpr size_t kBlobHeaderSize = 27;      // of a BLOB's value: its table, column and offsets

// Informix counts a DATE from 31 December 1899, which is its day 0. The framework's number for
// that day is worked out once and kept.
al_daynum day_zero() {
    static const al_daynum day = al_date_to_days(1899, 12, 31);
    return day;
}

bool has(const qdb_var& variable, uint32_t flag) {
    return (variable.flags & flag) != 0;
}

template <class T>
int store(std::span<char> host, T value) {
    // The host buffer must hold the whole value; a shorter one is an internal error and stays
    // untouched.
    if (host.size() < sizeof value) return dbs_internal_error(Condition::kIllegal, {int64_t{sizeof value}});
    store_native(host.data(), value);
    return 0;
}

/// Text up to the first NUL of the row's bytes, or a native text.
std::string_view given_text(const qdb_var& variable) {
    // A native text, or one whose size is 0, is read up to its own NUL. Row bytes need not contain
    // a NUL, so they are bounded by the size first.
    if (has(variable, kBindNative) || variable.size() == 0) return variable.value;
    const std::string_view bytes(variable.value, static_cast<size_t>(variable.size()));
    return bytes.substr(0, bytes.find('\0'));
}

/// Blank-padded to the value's length and ended with a NUL.
int fill_text(std::string_view text, int32_t length, std::span<char> host) {
    const size_t size = static_cast<size_t>(std::max(length, 0));
    if (host.size() < size + 1) return dbs_internal_error(Condition::kIllegal, {int64_t{length}});
    // The copy returns how many characters it wrote, and the blanks start there. "AB" with length
    // 5 copies 2 characters, adds 3 blanks and puts the NUL at index 5, so the buffer needs 6
    // bytes. Text longer than the length is cut.
    std::ranges::fill(host.subspan(text.substr(0, size).copy(host.data(), size), size - std::min(text.size(), size)),
                      ' ');
    host[size] = '\0';
    return 0;
}

int fill_string(const qdb_var& variable, std::span<char> host) {
    const int32_t length = variable.size();
    if (variable.range == BindRange::kRecord) return fill_text(given_text(variable), length, host);
    // For the end of a range the variable's own text is not used: a string of the full length is
    // filled with the lowest or highest characters instead.
    std::string limit(static_cast<size_t>(length), '\0');
    dbs_fill_ultimate(variable.range == BindRange::kLow, limit);
    return fill_text(limit, length, host);
}

int fill_date(const qdb_var& variable, std::span<char> host) {
    al_daynum day = qdb_bind_integer(variable, kNoDay, kLastDay);
    // The low end becomes kNoDay, which inf_date_from_days turns into the first day of year 1, so
    // it lies below the ordinary dates.
    if (variable.range != BindRange::kRecord) day = variable.range == BindRange::kLow ? kNoDay : kLastDay;
    const std::optional<int32_t> date = inf_date_from_days(day);
    // The failed conversion has already logged the day and set dbs_errno, so just the result is
    // passed on here.
    return date ? store(host, *date) : -1;
}

int fill_time(const qdb_var& variable, std::span<char> host) {
    const int64_t seconds = qdb_bind_integer(variable, 0, static_cast<double>(kLastSecond));
    const std::optional<std::string> text = inf_utc_to_text(seconds);
    if (!text) {
        const char* name = variable.column ? variable.column->name.c_str() : "Special";
        log_mesg("datetime_mgmt", 0, "VEKTA->DBMS Unpack UTC failed for column %s, value %lld\n", name,
                 static_cast<long long>(seconds));
        return dbs_fail(E_QDM_OUT_OF_RANGE);
    }
    // The text is its own length, 19 characters for a four-digit year, so no blanks are added and
    // the buffer needs 20 bytes.
    return fill_text(*text, static_cast<int32_t>(text->size()), host);
}

/// A failed conversion of text: 205, with the bytes that it had to convert.
int refuse_text(const char* direction, int32_t result, const char* name, size_t out, std::string_view in) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    dbs_mesg_open("TSS data");
    dbs_mesg_printf("%s conversion error (%d) on column '%s' [OutLen=%d InLen=%d]", direction, result, name,
                    static_cast<int>(out), static_cast<int>(in.size()));
    std::string hex;
    // Without the cast a byte such as 0xE9 could be sign-extended and printed as 0xffffffe9.
    for (const char byte : in) hex += formatted(" 0x%02x", static_cast<uint8_t>(byte));
    dbs_mesg_printf("\nInput string (hex):%s", hex.c_str());
    return dbs_mesg_flush();
}

/// A Tstring in the database's own characters, blank-padded to its length and ended with a NUL.
int fill_tstring(const qdb_var& variable, std::span<char> host) {
    // The ends of a range are filler characters rather than text, so they skip the character
    // conversion.
    if (variable.range != BindRange::kRecord) return fill_string(variable, host);
    const size_t size = static_cast<size_t>(std::max(variable.size(), 0));
    if (host.size() < size + 1) return dbs_internal_error(Condition::kIllegal, {int64_t{variable.size()}});
    const std::string_view text = given_text(variable);
    // The capacity leaves out the last byte, as the NUL is written separately after the
    // conversion.
    ConversionControl control{.source_length = static_cast<int32_t>(text.size()),
                              .capacity = static_cast<int32_t>(size),
                              .options = kConvertStopAtNul | kConvertDropExcessBlanks | kConvertPadWithBlanks};
    const int32_t result = CirvantTssToNative(text.data(), host.data(), &control);
    // A character without a counterpart became the replacement, as the older tools allowed.
    if (result < 0 && !(result == kReplacementUsed && !al_dt_version_flag3())) {
        return refuse_text("TSS to native RDBMS", result, variable.column ? variable.column->name.c_str() : "Special",
                           size, text);
    }
    host[size] = '\0';
    return 0;
}

int fill_raw(const qdb_var& variable, std::span<char> host) {
    const size_t size = static_cast<size_t>(std::max(variable.size(), 0));
    std::string bytes;
    if (variable.range == BindRange::kRecord) {
        bytes.assign(variable.value, size);
    } else {
        // Zero bytes encode to the lowest digits and 0xFF bytes to the highest. The limits go
        // through the same encoding as the rows' values, so that the database can compare them as
        // text.
        bytes.assign(size, variable.range == BindRange::kLow ? '\0' : '\xFF');
    }
    const std::string text = inf_raw_encode(bytes);
    if (host.size() < text.size() + 1) return dbs_internal_error(Condition::kIllegal, {int64_t{variable.size()}});
    text.copy(host.data(), text.size());
    host[text.size()] = '\0';
    return 0;
}

int fill_short(const qdb_var& variable, int16_t host_type, std::span<char> host) {
    const bool is_char = variable.type() == ValueType::kChar;
    // A four-byte integer can carry -32768 as an ordinary number, so this path does not raise the
    // lowest value as the smallint path does.
    if (host_type == esql::kHostInteger) return store(host, qdb_bind_integer(variable, INT16_MIN, INT16_MAX));
    // A char flagged kBindClamped is bound as an unsigned byte, 0 to 255; otherwise it has the
    // range of a short.
    const double low = is_char && has(variable, kBindClamped) ? 0 : INT16_MIN;
    const double high = is_char && has(variable, kBindClamped) ? 255 : INT16_MAX;
    const int32_t value = variable.range == BindRange::kRecord
                              ? qdb_bind_integer(variable, low, high)
                              : (variable.range == BindRange::kLow ? -INT16_MAX : INT16_MAX);
    // Informix holds the lowest smallint as NULL.
    return store(host, static_cast<int16_t>(std::max(value, -INT16_MAX)));
}

int fill_long(const qdb_var& variable, int16_t host_type, std::span<char> host) {
    // A double holds each 32-bit integer exactly, including -2147483648, so the lowest value needs
    // no adjustment here.
    if (host_type == esql::kHostDouble) return store(host, qdb_bind_number(variable, INT32_MIN, INT32_MAX));
    const int32_t value = variable.range == BindRange::kRecord
                              ? qdb_bind_integer(variable, INT32_MIN, INT32_MAX)
                              : (variable.range == BindRange::kLow ? -INT32_MAX : INT32_MAX);
    // Informix holds the lowest integer as NULL.
    return store(host, std::max(value, -INT32_MAX));
}

}  // namespace

// Three bytes become four characters of six bits each, the first byte in the highest bits. In a
// last group of n bytes the first n + 1 characters carry data and blanks fill the rest: the single
// byte 0x41 forms the group 0x410000, whose two leading values are both 16, giving "EE" and two
// blanks. Empty input gives empty text.
std::string inf_raw_encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
        for (size_t k = 0; k < 4; ++k) {
            text += k <= n ? kRawAlphabet[(group >> (18 - 6 * k)) & 0x3F] : ' ';
        }
    }
    return text;
}

bool inf_raw_decode(std::string_view text, std::span<char> out) {
    // Built on first use; -1 marks a byte that is no digit.
    static const std::array<int8_t, 256> values = [] {
        std::array<int8_t, 256> table{};
        table.fill(-1);
        for (size_t i = 0; i < kRawAlphabet.size(); ++i)
            table[static_cast<uint8_t>(kRawAlphabet[i])] = static_cast<int8_t>(i);
        return table;
    }();
    size_t written = 0;
    for (size_t i = 0; i < text.size() && written < out.size(); i += 4) {
        uint32_t group = 0;
        size_t digits = 0;
        for (size_t k = 0; k < 4; ++k) {
            // Text that lost its trailing blanks reads as if they were still there.
            const char c = i + k < text.size() ? text[i + k] : ' ';
            if (c == ' ' || c == '\0') break;
            const int8_t value = values[static_cast<uint8_t>(c)];
            if (value < 0) return false;
            group |= static_cast<uint32_t>(value) << (18 - 6 * k);
            ++digits;
        }
        // A group of d digits yields d - 1 bytes: "EE" gives 16 << 18 | 16 << 12 = 0x410000 and so
        // the one byte 0x41. A lone digit carries too few bits for a byte and yields nothing.
        for (size_t k = 0; k + 1 < digits && written < out.size(); ++k)
            out[written++] = static_cast<char>(group >> (16 - 8 * k));
        // A short group can only be the last one, so whatever follows its blank is ignored.
        if (digits < 4) break;
    }
    std::fill(out.begin() + static_cast<ptrdiff_t>(written), out.end(), '\0');
    return true;
}

std::optional<int32_t> inf_date_from_days(al_daynum day) {
    // The absence of a date is kept in the database as 1 January of year 1, a negative count from
    // day zero. inf_date_to_days recognises the same day, and the two must stay in step.
    if (day == kNoDay) return al_date_to_days(1, 1, 1) - day_zero();
    if (day < 2 || day > kLastDay) {
        log_mesg("DATE_CONVERSION", 0,
                 "vekta->INFORMIX input date %d less than 2 or greater than Max valid vekta date %d\n", day, kLastDay);
        dbs_errno = E_QDM_OUT_OF_RANGE;
        return std::nullopt;
    }
    // 31 December 1899 becomes 0 and 1 January 1900 becomes 1; earlier days are negative.
    return day - day_zero();
}

al_daynum inf_date_to_days(int32_t date) {
    // Added in 64 bits, because a date near either end of int32_t could overflow in 32.
    const int64_t day = int64_t{date} + day_zero();
    // Tested ahead of the range check, so the marker day comes back as kNoDay whatever its own
    // number is.
    if (day == al_date_to_days(1, 1, 1)) return kNoDay;
    if (day < 1 || day > kLastDay) return kInvalidDay;
    return static_cast<al_daynum>(day);
}

std::optional<std::string> inf_utc_to_text(int64_t seconds) {
    // Division rounds toward zero, so -1 would fall on the epoch day with a negative time of day;
    // negative seconds are refused instead.
    if (seconds < 0) return std::nullopt;
    const std::optional<CalendarDate> date =
        al_days_to_date(static_cast<al_daynum>(seconds / kSecondsPerDay) + kUnixEpochDay);
    if (!date) return std::nullopt;
    // The remainder splits into the clock: 90061 seconds are one day and 3661 seconds, which print
    // as 01:01:01.
    const int64_t in_day = seconds % kSecondsPerDay;
    return formatted("%04d-%02d-%02d %02d:%02d:%02d", date->year, date->month, date->day,
                     static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                     static_cast<int>(in_day % 60));
}

std::optional<int64_t> inf_text_to_utc(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // sscanf needs a NUL at the end, which a string_view does not promise.
    const std::string copy(text);
    // All six numbers must be present; anything after the seconds is not examined.
    if (std::sscanf(copy.c_str(), "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6) {
        return std::nullopt;
    }
    // A DATETIME's year runs from 1 to 9999.
    const al_daynum days = year >= 1 && year <= 9999 ? al_date_to_days(year, month, day) : kInvalidDay;
    // A second of 60 is refused, so a leap second has no counterpart.
    if (days == kInvalidDay || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    // The days are multiplied in 64 bits, since dates after January 2038 exceed 32. A date before
    // the epoch gives a negative result, which inf_fill_output rejects.
    return int64_t{days - kUnixEpochDay} * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// The host type matters for chars, shorts and longs, whose host variable may be wider than the
// value; the other types ignore it.
int inf_fill_input(const qdb_var& variable, int16_t host_type, std::span<char> host) {
    switch (variable.type()) {
        case ValueType::kChar:
        case ValueType::kShort: return fill_short(variable, host_type, host);
        case ValueType::kLong: return fill_long(variable, host_type, host);
        case ValueType::kFloat:
            // The ends of a range, 1e32 either way, lie just beyond the largest magnitude asked
            // for when a row's value is bound, so they enclose those values.
            return store(host, static_cast<float>(variable.range == BindRange::kRecord
                                                      ? qdb_bind_number(variable, -kLargestFloat, kLargestFloat)
                                                      : (variable.range == BindRange::kLow ? -1e32 : 1e32)));
        case ValueType::kDouble: return store(host, qdb_bind_number(variable, -kLargestDouble, kLargestDouble));
        case ValueType::kString: return fill_string(variable, host);
        case ValueType::kTstring: return fill_tstring(variable, host);
        case ValueType::kDate: return fill_date(variable, host);
        case ValueType::kRaw: return fill_raw(variable, host);
        case ValueType::kTime: return fill_time(variable, host);
        case ValueType::kBlob: return inf_blob_create(host);
        default: return dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(variable.type())});
    }
}

// Writes the field in the row's form and at the row's size, without a NUL. The host bytes must be
// as long as the host type requires; a char is the one number for which an empty host is accepted,
// as 0.
int inf_fill_output(const qdb_output& output, int16_t host_type, std::string_view host) {
    char* data = output.data;
    const size_t size = static_cast<size_t>(std::max(output.size(), 0));
    const char* name = output.column ? output.column->name.c_str() : "Special";
    switch (output.type()) {
        case ValueType::kChar:
            *data = host.empty() ? '\0' : static_cast<char>(load_native<int16_t>(host.data()));
            return 0;
        case ValueType::kShort:
            store_big_endian(data, host_type == esql::kHostInteger
                                       ? static_cast<int16_t>(load_native<int32_t>(host.data()))
                                       : load_native<int16_t>(host.data()));
            return 0;
        case ValueType::kLong:
            store_big_endian(data, host_type == esql::kHostDouble
                                       ? static_cast<int32_t>(load_native<double>(host.data()))
                                       : load_native<int32_t>(host.data()));
            return 0;
        case ValueType::kFloat: std::memcpy(data, host.data(), sizeof(float)); return 0;
        case ValueType::kDouble: std::memcpy(data, host.data(), sizeof(double)); return 0;
        case ValueType::kString: {
            const std::string_view text = host.substr(0, host.find('\0'));
            // Blanks go in first, so a short text leaves the rest of the field padded; a longer
            // one is cut to the field.
            std::memset(data, ' ', size);
            text.substr(0, size).copy(data, size);
            return 0;
        }
        case ValueType::kTstring: {
            const std::string_view text = host.substr(0, host.find('\0'));
            // The row's field has no room for a terminator, so its whole size is capacity and the
            // converter is told to write none.
            ConversionControl control{
                .source_length = static_cast<int32_t>(text.size()),
                .capacity = static_cast<int32_t>(size),
                .options = kConvertStopAtNul | kConvertNoTerminator | kConvertDropExcessBlanks | kConvertPadWithBlanks};
            const int32_t result = CirvantNativeToTss(text.data(), data, &control);
            // Any negative result is refused here, a replaced character included, while
            // fill_tstring can let that one pass.
            return result < 0 ? refuse_text("Native RDBMS to TSS", result, name, size, text) : 0;
        }
        case ValueType::kDate: {
            const al_daynum day = inf_date_to_days(load_native<int32_t>(host.data()));
            if (day < 0) return dbs_fail(E_QDM_OUT_OF_RANGE);
            store_big_endian(data, day);
            return 0;
        }
        case ValueType::kRaw:
            return inf_raw_decode(host.substr(0, host.find('\0')), {data, size}) ? 0 : dbs_fail(E_QDM_OUT_OF_RANGE);
        case ValueType::kTime: {
            const std::string text(host.substr(0, host.find('\0')));
            const std::optional<int64_t> seconds = inf_text_to_utc(text);
            // A time outside what the row form holds is refused with its number, not silently.
            if (!seconds || *seconds < 0 || *seconds > kLastSecond) {
                log_mesg("datetime_mgmt", 0, "DBMS->VEKTA Pack UTC failed for column %s, value '%s'\n", name,
                         text.c_str());
                return dbs_fail(E_QDM_OUT_OF_RANGE);
            }
            store_big_endian(data, static_cast<int32_t>(*seconds));
            return 0;
        }
        case ValueType::kBlob: {
            // The header as it came, then the row's identifier in the RAW text form.
            const std::string_view text = host.substr(0, host.find('\0'));
            // The smallest of the three keeps the copy inside both the field and the text. With a
            // longer text and a field of 43 bytes, 27 are copied as they are and the remaining 16
            // are decoded from what follows.
            const size_t header = std::min({kBlobHeaderSize, size, text.size()});
            text.copy(data, header);
            const bool decoded = inf_raw_decode(text.substr(header), {data + header, size - header});
            return decoded ? 0 : dbs_fail(E_QDM_OUT_OF_RANGE);
        }
        default:
            log_mesg("fill_DBS_column", 0, "Wrong column type %o\n", static_cast<unsigned>(output.type()));
            return dbs_fail(E_QDM_ILLEGAL_STATE);
    }
}

}  // namespace tarv::driver
