/*
 * Converts values between the framework's row format and the ODBC bind buffers, in both
 * directions, and prints them for the log. For input, `msql_fill_binds` handles each variable
 * through `msql_fill_bind`, where `fill_value` picks a writer by value type and the length or null
 * state goes into the row's indicator. For output, `msql_fill_row` reads the indicators and lets
 * `fetch_value` write into the record. A Tstring split over several columns keeps its progress in
 * two function-level statics, one per direction, so its parts must be handled in column order,
 * starting with the base part. A rejected value sets `dbs_errno` and returns -1.
 */
#include "driver/msql/values.h"

#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/common/timestamp_fields.h"
#include "driver/common/value_format.h"
#include "driver/common/value_type.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/sql/bind_numbers.h"
#include "driver/msql/diagnostics.h"
#include "driver/msql/settings.h"
#include "driver/msql/types.h"
#include "env/log/log.h"
#include "env/system/tools_version.h"
#include "text/cirvant.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Native float binds are clamped to the smaller value, while the open ends of a range use 1e32,
// which lies just outside it. A range therefore encloses every clamped value. Doubles use one
// limit for both.
constexpr double kLargestFloat = 9.999999999999e31, kFloatLimit = 1e32;
constexpr double kLargestDouble = 9.999999999999e75;
// 1753-01-01 is the first day of the server's datetime type. It is used as the mark for an empty
// date, so it cannot be stored as a real one.
constexpr SQL_DATE_STRUCT kSmallestDate{1753, 1, 1}, kLargestDate{9999, 12, 31};
constexpr int32_t kSmallestTime = 0, kLargestTime = INT32_MAX;  // 1970-01-01 00:00:00 to 2038-01-19 03:14:07
constexpr size_t kDumpLimit = 1024;

bool has(const qdb_var& variable, uint32_t flag) {
    return (variable.flags & flag) != 0;
}

// A value without a column, such as an extra bind, is shown as "Special" in messages and logs.
const char* name_of(const ValueDescription& value) {
    return value.column ? value.column->name.c_str() : "Special";
}

al_daynum day_of(const SQL_DATE_STRUCT& date) {
    return al_date_to_days(date.year, date.month, date.day);
}

// Reports the value and returns -1, for the integer types only. The number is printed without its
// fraction.
int out_of_range(const qdb_var& variable, double number) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    msql_mesg_begin("Range");
    dbs_mesg_printf("%s: Field : %s, type %s, value %ld is out of range", "Input", name_of(variable),
                    dbs_type_name(variable.type()), static_cast<long>(number));
    return -1;
}

/// An integer of the type's range; nothing after the report of one outside it.
std::optional<int32_t> integer_of(const qdb_var& variable, int32_t low, int32_t high) {
    // An open end of a range takes the limit of the type, and the variable's own value is not
    // read.
    if (variable.range != BindRange::kRecord) return variable.range == BindRange::kLow ? low : high;
    double number = qdb_var_number(variable);
    // The fraction is cut before the range check: for a Char, 255.7 becomes 255 and is accepted,
    // where the comparison with 255 would have refused it.
    if (has(variable, kBindNative) && has(variable, kBindHeldAsDouble)) number = std::trunc(number);
    // NaN compares false with both limits and would slip through the check below into a cast with
    // undefined result.
    if (std::isnan(number)) number = 0;
    // A clamped bind cannot fail: -5 becomes 0 for a Char, and 300 becomes 255.
    if (has(variable, kBindClamped)) return static_cast<int32_t>(std::clamp<double>(number, low, high));
    if (number < low || number > high) {
        out_of_range(variable, number);
        return std::nullopt;
    }
    return static_cast<int32_t>(number);
}

// Writes the value in the machine's byte order and returns its size, so that a writer can end with
// this call. Fixed-size types do not use the returned length beyond its sign.
template <class T>
int32_t store(std::span<char> buffer, T value) {
    store_native(buffer.data(), value);
    return sizeof value;
}

// The width follows the SQL type and not the value type: a Short goes out as 2 bytes to a SMALLINT
// but as 4 bytes to an INTEGER.
int32_t store_integer(std::span<char> buffer, int32_t sql_type, int32_t value) {
    if (sql_type == SQL_TINYINT) return store(buffer, static_cast<uint8_t>(value));
    if (sql_type == SQL_SMALLINT) return store(buffer, static_cast<int16_t>(value));
    return store(buffer, value);
}

// `low` and `high` are both the permitted range and the values sent for the ends of an open range.
int32_t fill_integer(const qdb_var& variable, std::span<char> buffer, int32_t sql_type, int32_t low, int32_t high) {
    const std::optional<int32_t> number = integer_of(variable, low, high);
    return number ? store_integer(buffer, sql_type, *number) : -1;
}

// Only native binds are clamped; a value from a record is stored as it is. No value is refused
// here, so the result is always the size written.
int32_t fill_floating(const qdb_var& variable, std::span<char> buffer, bool is_float) {
    const double largest = is_float ? kLargestFloat : kLargestDouble;
    double number;
    if (variable.range != BindRange::kRecord) {
        const double limit = is_float ? kFloatLimit : kLargestDouble;
        number = variable.range == BindRange::kLow ? -limit : limit;
    } else {
        number = qdb_var_number(variable);
        if (has(variable, kBindNative)) number = std::clamp(number, -largest, largest);
    }
    return is_float ? store(buffer, static_cast<float>(number)) : store(buffer, number);
}

int32_t fill_string(const qdb_var& variable, std::span<char> buffer, int32_t sql_type) {
    if (variable.range != BindRange::kRecord) {
        // The lowest and highest text are the whole buffer filled with 0x00 or 0xFF, so that they
        // enclose every stored text.
        std::ranges::fill(buffer, variable.range == BindRange::kLow ? '\0' : '\xFF');
        return static_cast<int32_t>(buffer.size());
    }
    // A native value, or one without a size, must end with a NUL, because its length is found by
    // searching for it. A record field is taken at its fixed size and needs none.
    const std::string_view given = has(variable, kBindNative) || variable.size() == 0
                                       ? std::string_view(variable.value)
                                       : std::string_view(variable.value, static_cast<size_t>(variable.size()));
    const std::string_view text = up_to_nul(given);
    // Text longer than the buffer is cut without an error, and shorter text is padded with blanks
    // to the full width.
    const size_t copied = text.copy(buffer.data(), buffer.size());
    std::ranges::fill(buffer.subspan(copied), ' ');
    size_t length = buffer.size();
    // A variable type is sent without trailing blanks: "AB" in a 10-byte field gives length 2 for
    // VARCHAR and 10 for CHAR. Text of blanks only gives length 0.
    if (msql_is_variable(sql_type)) {
        while (length > 0 && buffer[length - 1] == ' ') --length;
    }
    return static_cast<int32_t>(length);
}

// Reports a day outside the supported range, both as a number and, where it can be converted, as a
// calendar date. The range shown begins at 1753-01-02, since the day before is the mark for an
// empty date.
int32_t refuse_date(al_daynum day) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    msql_mesg_begin("Date out of range");
    std::string text = std::to_string(day);
    if (const std::optional<CalendarDate> date = day >= 0 ? al_days_to_date(day) : std::nullopt)
        text = formatted("%02d/%02d/%04d", date->day, date->month, date->year);
    const al_daynum low = day_of(kSmallestDate) + 1, high = day_of(kLargestDate);
    dbs_mesg_printf(
        "\nvekta date %s (%d days) is not supported. The valid supported range of dates are from %02d/%02d/%04d (%d "
        "days) to %02d/%02d/%04d (%d days) [dd/mm/yyyy].",
        text.c_str(), day, 2, 1, 1753, low, kLargestDate.day, kLargestDate.month, kLargestDate.year, high);
    return -1;
}

// Writes a date structure. The steps are ordered: first the ends of a range, then clamping, then
// the empty date, and last the range check, which sees only days that are still unexplained.
int32_t fill_date(const qdb_var& variable, std::span<char> buffer) {
    if (variable.range != BindRange::kRecord) {
        return store(buffer, variable.range == BindRange::kLow ? kSmallestDate : kLargestDate);
    }
    const double given = qdb_var_number(variable);
    // The double is limited to the 32-bit range before the cast, which would be undefined for
    // larger values. NaN counts as day 0.
    al_daynum day = std::isnan(given) ? 0 : static_cast<al_daynum>(std::clamp<double>(given, INT32_MIN, INT32_MAX));
    const al_daynum smallest = day_of(kSmallestDate), largest = day_of(kLargestDate);
    if (has(variable, kBindClamped)) {
        // A clamped day below 1 becomes the empty date. Days from 1 up to 1753-01-01 become
        // 1753-01-02, so that a real but early date does not turn into an empty one.
        if (day < 1) return store(buffer, kSmallestDate);
        if (day >= largest) return store(buffer, kLargestDate);
        if (day <= smallest) day = smallest + 1;
    }
    // The empty date is sent as 1753-01-01, and `fetch_value` turns it back into `kNoDay`.
    if (day == kNoDay) return store(buffer, kSmallestDate);
    if (day <= smallest || day > largest) return refuse_date(day);
    // The optional is read without a test because the check above leaves only days between
    // 1753-01-02 and 9999-12-31.
    const CalendarDate date = *al_days_to_date(day);
    return store(buffer, SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(date.year), static_cast<SQLUSMALLINT>(date.month),
                                         static_cast<SQLUSMALLINT>(date.day)});
}

SQL_TIMESTAMP_STRUCT timestamp_of(int32_t seconds) {
    return dbs_timestamp<SQL_TIMESTAMP_STRUCT>(seconds);
}

// Reports a refused time together with the supported range, whose ends are converted from the
// constants so that message and check agree.
int32_t refuse_time(int32_t seconds) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    msql_mesg_begin("Time format: dd/mm/yyyy hh:nn:ss");
    const std::string text = std::to_string(seconds);
    const SQL_TIMESTAMP_STRUCT low = timestamp_of(kSmallestTime), high = timestamp_of(kLargestTime);
    dbs_mesg_printf(
        "\nvekta time %s (%d seconds) is not supported. The valid supported time range is from %02d/%02d/%04d "
        "%02d:%02d:%02d (%d seconds) to %02d/%02d/%04d %02d:%02d:%02d (%d seconds).",
        text.c_str(), seconds, low.day, low.month, low.year, low.hour, low.minute, low.second, kSmallestTime, high.day,
        high.month, high.year, high.hour, high.minute, high.second, kLargestTime);
    return -1;
}

// Times are seconds since 1970 in a signed 32-bit range. A value of -1 is refused, but with
// `kBindClamped` it becomes 0, that is 1970-01-01 00:00:00.
int32_t fill_time(const qdb_var& variable, std::span<char> buffer) {
    if (variable.range != BindRange::kRecord) {
        return store(buffer, timestamp_of(variable.range == BindRange::kLow ? kSmallestTime : kLargestTime));
    }
    double seconds = qdb_var_number(variable);
    if (std::isnan(seconds)) seconds = 0;
    if (has(variable, kBindClamped)) seconds = std::clamp<double>(seconds, kSmallestTime, kLargestTime);
    if (seconds < kSmallestTime || seconds > kLargestTime) {
        // Limited to 32 bits for the message only. Casting a larger double directly would be
        // undefined.
        return refuse_time(static_cast<int32_t>(std::clamp<double>(seconds, INT32_MIN, INT32_MAX)));
    }
    return store(buffer, timestamp_of(static_cast<int32_t>(seconds)));
}

/// Where a part of a split column lies in the whole value, in bytes of the row.
struct SplitPart {
    const dbs_column* first;
    size_t start;
    size_t whole_size;

    // Steps back through the column array to the base part. This needs the parts to lie next to
    // each other in the array, with a base part at or before the given column; otherwise the walk
    // would leave the array.
    explicit SplitPart(const dbs_column& column) : first(&column) {
        while (!first->has(kColBase)) --first;
        // The distance of this part from the base part in the record. The fetch subtracts it from
        // the part's address to find the start of the whole value.
        start = static_cast<size_t>(column.offset - first->offset);
        whole_size = static_cast<size_t>(dbs_col_value_size(*first));
    }
};

bool is_split(const ValueDescription& value) {
    return value.column && value.column->has(kColSplit);
}

int report_conversion(const char* what, int32_t result, const char* column, size_t out, std::string_view source) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    msql_mesg_begin("TSS data");
    dbs_mesg_printf("%s conversion error (%d) on column '%s' [OutLen=%d InLen=%d]", what, result, column,
                    static_cast<int>(out), static_cast<int>(source.size()));
    std::string digits;
    // The cast to unsigned keeps bytes above 0x7F at two digits: 0x9B is printed as 0x9b and not
    // as a sign-extended 0xffffff9b.
    for (const char byte : source) digits += formatted(" 0x%02x", static_cast<uint8_t>(byte));
    dbs_mesg_printf("\nInput string (hex):%s", digits.c_str());
    return -1;
}

/// The TSS text of a bind; the character above all others is written as one that converts.
std::string tss_source(const qdb_var& variable, size_t size) {
    std::string text =
        has(variable, kBindNative) ? std::string(up_to_nul(variable.value)) : std::string(variable.value, size);
    static constexpr std::string_view kUltimate = "\x9B\xBF\xFF\xF8", kConvertible = "\x9B\xBF\xFE\xF0";
    // Both sequences are four bytes long, so a replacement shifts nothing, and the search can go
    // on right behind it.
    for (size_t at = text.find(kUltimate); at != std::string::npos; at = text.find(kUltimate, at + kUltimate.size()))
        text.replace(at, kUltimate.size(), kConvertible);
    return text;
}

/// The value of a split or plain Tstring. UTF-16 is converted whole and cut into parts; native text is converted
/// part by part from its TSS, so that no part ends inside a character of a multibyte character set.
struct ConvertedText {
    // Holds the whole converted value of a wide split or unsplit bind, but only the current part
    // of a native split one.
    std::string bytes;
    size_t position = 0;  // where the next part begins
    // Set at the base part of a native split value and read by every later part.
    std::string tss;
    // How many bytes of `tss` earlier parts have taken.
    size_t tss_position = 0;
};

// One state serves all binds, and an unsplit Tstring overwrites it too. The parts of a split value
// must therefore be filled directly after one another, with no other Tstring between them.
ConvertedText& split_bind_state() {
    static ConvertedText state;
    return state;
}

/// -1 after a report; else the TSS bytes taken. With `room`, only the characters that fit into that many bytes are
/// converted, and the rest is left for the next part.
int32_t convert_tss(const char* column, std::string_view tss, std::string& out, bool wide,
                    std::optional<size_t> room = std::nullopt) {
    // Without `room` the buffer is made large enough for growth: 10 TSS bytes give 276 bytes for
    // UTF-16 and 266 for native text. With `room` its size is exactly the limit, and this is what
    // stops the conversion.
    out.assign(room.value_or(tss.size() * (wide ? 2 : 1) + 256), '\0');
    ConversionControl control{.source_length = static_cast<int32_t>(tss.size()),
                              .capacity = static_cast<int32_t>(out.size()),
                              .options = kConvertHostOrder | kConvertStopAtNul | kConvertNoTerminator};
    const int32_t result = wide ? CirvantTssToUtf16Bytes(tss.data(), out.data(), &control)
                                : CirvantTssToNative(tss.data(), out.data(), &control);
    // An overflow is expected when `room` is given, since the rest belongs to the next part.
    // Replacement characters in native text are tolerated unless the version flag is set.
    const bool accepted = result >= 0 || (room && result == kBufferOverflow) ||
                          (!wide && result == kReplacementUsed && !al_dt_version_flag3());
    if (!accepted) {
        return report_conversion(wide ? "TSS to Unicode" : "TSS to native RDBMS", result, column, out.size(), tss);
    }
    // Cuts the buffer to what was written, so that callers can use its size as the length of the
    // text.
    out.resize(static_cast<size_t>(control.written));
    return control.consumed;
}

// Tells whether the text breaks off inside a multibyte character. A lead byte near the end is only
// a hint; the walk from the start finds the true character boundaries, and a last step beyond the
// end means that bytes are missing.
bool ends_incomplete(std::string_view tss) {
    // Only a character that begins in these last bytes can be cut off, so text without a lead byte
    // there needs no full walk.
    const size_t tail = std::min<size_t>(tss.size(), kTssMultibyteSize - 1);
    for (size_t i = tss.size() - tail; i < tss.size(); ++i) {
        if (is_tss_lead(tss[i])) {
            size_t boundary = 0;
            while (boundary < tss.size()) boundary += is_tss_lead(tss[boundary]) ? kTssMultibyteSize : 1;
            return boundary > tss.size();
        }
    }
    return false;
}

/// A slice of the converted value for one part; a UTF-16 slice never ends between the halves of a surrogate pair.
size_t slice_end(const std::string& bytes, size_t start, size_t room, bool wide) {
    const size_t end = std::min(bytes.size(), start + room);
    // Single-byte text, the end of the value, and a slice too short to hold a UTF-16 unit need no
    // look at surrogates.
    if (!wide || end == bytes.size() || end < 2) return end;
    const auto last = load_native<char16_t>(&bytes[end - 2]);
    // 0xD800 to 0xDBFF are the first halves of a pair. If the last unit is one, the slice takes
    // its second half as well: an end of 20 becomes 22.
    return (last & 0xFC00) == 0xD800 ? end + 2 : end;
}

// Wide text is shortened by whole 2-byte units, because a blank there is a 0x20 byte together with
// a zero byte. Blanks inside the text stay.
void drop_trailing_blanks(std::span<char> buffer, size_t& length, bool wide) {
    if (wide) {
        while (length >= 2 && load_native<char16_t>(&buffer[length - 2]) == u' ') length -= 2;
    } else {
        while (length > 0 && buffer[length - 1] == ' ') --length;
    }
}

// Works in three stages: get the TSS source, convert it or keep it for later, and copy the piece
// that belongs to this column. The first stage runs only for unsplit values, range ends and base
// parts; later parts continue from the shared state.
int32_t fill_multibyte(const qdb_var& variable, std::span<char> buffer, int32_t sql_type) {
    const bool wide = TSSis_utft();
    const char* column = name_of(variable);
    std::string tss;
    if (variable.range != BindRange::kRecord) {
        tss.assign(static_cast<size_t>(variable.size()), '\0');
        // The size of the variable is the room for the limit text, and what follows its NUL is
        // dropped before the conversion.
        TssStringSetUltim(tss, variable.range == BindRange::kLow ? LimitKind::kDatabaseMin : LimitKind::kDatabaseMax);
        tss = std::string(up_to_nul(tss));
    }
    ConvertedText& state = split_bind_state();
    // The end of a range does not count as split, so each part of a split column gets a complete
    // limit value of its own.
    const bool split = is_split(variable) && variable.range == BindRange::kRecord;
    if (!split || variable.column->has(kColBase)) {
        if (variable.range == BindRange::kRecord) {
            // At the base part the source covers the whole value, not just this column's share,
            // because the later parts do not read the record again.
            const size_t size = split ? SplitPart(*variable.column).whole_size : static_cast<size_t>(variable.size());
            tss = tss_source(variable, size);
            // Native parts are cut by the converter at character boundaries, so a source that
            // breaks off inside a character could not be divided cleanly. It is refused before any
            // part is sent.
            if (split && !wide && ends_incomplete(up_to_nul(tss))) {
                log_mesg("msqlTssToNative (incomplete TSS character)", 0, "Column %s", column);
                return dbs_fail(E_QDM_OUT_OF_RANGE);
            }
        }
        // Starts a new value. Without this reset it would begin where the previous one ended.
        state.position = state.tss_position = 0;
        if (split && !wide) {
            // Native split text is only stored here. Its conversion waits until the room of each
            // part is known.
            state.tss = up_to_nul(tss);
        } else if (convert_tss(column, tss, state.bytes, wide) < 0) {
            return -1;
        }
    }
    // A variable without a column has no following part, so it counts as the last.
    const bool last = !variable.column || !variable.column->has(kColContinued);
    // A part with a successor is held to the configured part size, even if the buffer has more
    // space. The last part and unsplit values may use the whole buffer.
    const size_t room = split && !last
                            ? std::min(buffer.size(), static_cast<size_t>(dbs_properties().max_tstring_part_size))
                            : buffer.size();
    size_t length = 0;
    if (split && !wide) {
        // The start is limited to the size because `substr` throws beyond it. Once the text is
        // used up, the remaining parts convert an empty string.
        const std::string_view rest =
            std::string_view(state.tss).substr(std::min(state.tss_position, state.tss.size()));
        const int32_t taken = convert_tss(column, rest, state.bytes, false, room);
        if (taken < 0) return -1;
        // Advances by source bytes and not by written bytes, since the two differ in a multibyte
        // character set.
        state.tss_position += static_cast<size_t>(taken);
        length = state.bytes.size();
        std::memcpy(buffer.data(), state.bytes.data(), length);
    } else {
        // For unsplit values this is a plain cut at the size of the buffer. Only a wide split
        // value is checked for surrogate pairs.
        const size_t end = slice_end(state.bytes, state.position, room, wide && split);
        length = std::min(end - state.position, buffer.size());
        std::memcpy(buffer.data(), state.bytes.data() + state.position, length);
        state.position = end;
    }
    std::fill(buffer.begin() + static_cast<ptrdiff_t>(length), buffer.end(), '\0');
    // A part that another follows is sent whole, zeros and all, so that a fixed-length column pads it with nothing
    // that the fetch would take for text.
    if (split && !last) return static_cast<int32_t>(buffer.size());
    // Blanks are dropped only from values that are stored in a variable-length column; other binds
    // keep them.
    if (has(variable, kBindStored) && msql_is_variable(sql_type)) drop_trailing_blanks(buffer, length, wide);
    return static_cast<int32_t>(length);
}

// Picks the writer by value type and returns the number of bytes filled, or -1. The buffer is as
// long as the data without its terminator.
int32_t fill_value(const qdb_var& variable, std::span<char> buffer, int32_t sql_type) {
    switch (variable.type()) {
        case ValueType::kChar: return fill_integer(variable, buffer, sql_type, 0, UINT8_MAX);
        case ValueType::kShort: return fill_integer(variable, buffer, sql_type, INT16_MIN, INT16_MAX);
        case ValueType::kLong: return fill_integer(variable, buffer, sql_type, INT32_MIN, INT32_MAX);
        case ValueType::kFloat: return fill_floating(variable, buffer, true);
        case ValueType::kDouble: return fill_floating(variable, buffer, false);
        case ValueType::kString: return fill_string(variable, buffer, sql_type);
        case ValueType::kDate: return fill_date(variable, buffer);
        case ValueType::kRaw:
            if (variable.range != BindRange::kRecord) {
                std::ranges::fill(buffer, variable.range == BindRange::kLow ? '\0' : '\xFF');
            } else {
                // Copies the full length of the buffer, so the source field must be at least as
                // long as the column.
                std::memcpy(buffer.data(), variable.value, buffer.size());
            }
            return static_cast<int32_t>(buffer.size());
        case ValueType::kTstring: return fill_multibyte(variable, buffer, sql_type);
        case ValueType::kTime: return fill_time(variable, buffer);
        // A blob sends no data in this bind. The length 0 goes into the indicator, as its column
        // type is variable.
        case ValueType::kBlob: return 0;
        default:
            return dbs_internal_error(Condition::kIllegal, {name_of(variable), static_cast<int64_t>(variable.type())});
    }
}

// Fetched values.

int fetch_text_failure(const char* what, size_t target, std::string_view fetched, int32_t result) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    msql_mesg_begin("TSS data");
    dbs_mesg_printf("%s conversion error, target_size %d, source_size %d, ret %d", what, static_cast<int>(target),
                    static_cast<int>(fetched.size()), result);
    return -1;
}

// The number of TSS bytes already written for the split value being fetched. It lives across
// calls, so its parts must be fetched in order.
size_t& split_fetch_position() {
    static size_t position = 0;
    return position;
}

// Converts fetched text to TSS in the record. Each part of a split value is appended where the
// previous one ended, because a part's converted length need not match the space of its own
// column.
int fetch_multibyte(const qdb_output& output, std::string_view fetched) {
    const bool wide = TSSis_utft();
    std::span<char> target(output.data, static_cast<size_t>(output.size()));
    int32_t options = kConvertHostOrder | kConvertStopAtNul | kConvertNoTerminator | kConvertPadWithBlanks;
    size_t& position = split_fetch_position();
    if (is_split(output)) {
        const SplitPart part(*output.column);
        // Steps back from this part's place to the start of the whole value. This works because
        // all parts lie in the same record.
        char* whole = output.data - part.start;
        if (output.column->has(kColBase)) position = 0;
        // With a whole size of 100 and 37 bytes written so far, the next part starts at byte 37
        // and has 63 bytes left. A position beyond the end gives an empty target.
        target = {whole + position, part.whole_size - std::min(position, part.whole_size)};
        // Padding is left to the last part. Blanks written earlier would fill the whole remaining
        // space and push the next part out of it.
        if (output.column->has(kColContinued)) options = kConvertHostOrder | kConvertStopAtNul | kConvertNoTerminator;
    }
    ConversionControl control{.source_length = static_cast<int32_t>(fetched.size()),
                              .capacity = static_cast<int32_t>(target.size()),
                              .options = options};
    const int32_t result = wide ? CirvantUtf16BytesToTss(fetched.data(), target.data(), &control)
                                : CirvantNativeToTss(fetched.data(), target.data(), &control);
    // In a part that another follows, running out of room is accepted. For a last part or an
    // unsplit value it is an error.
    if (result < 0 && !(output.column && output.column->has(kColContinued) && result == kBufferOverflow)) {
        if (wide) return fetch_text_failure("UTF-16 to TSS", target.size(), fetched, result);
        return report_conversion("Native RDBMS to TSS", result, name_of(output), target.size(), fetched);
    }
    // Unsplit columns add to the position too, which is why a base part sets it back to 0.
    position += static_cast<size_t>(control.written);
    return 0;
}

// Rounds a fetched float only if both the version flag and the setting ask for it. Otherwise it
// passes unchanged.
float rounded_float(float value) {
    if (!al_dt_version_flag2() || dbs_settings().round_floats_if_cast_to_double == 0) return value;
    return static_cast<float>(al_round_double(value));
}

// Writes one value that is not null into the record: integers, dates and times in big-endian
// order, floating-point numbers in the machine's order.
int fetch_value(const qdb_output& output, const qdb_buffer& buffer, std::string_view fetched) {
    char* data = output.data;
    const char* value = fetched.data();
    // Reads with the width of the SQL type, the counterpart of `store_integer`. TINYINT is read
    // unsigned, so 200 does not become -56.
    const auto integer = [&] {
        if (buffer.db.type == SQL_TINYINT) return int32_t{load_native<uint8_t>(value)};
        if (buffer.db.type == SQL_SMALLINT) return int32_t{load_native<int16_t>(value)};
        return load_native<int32_t>(value);
    };
    switch (output.type()) {
        case ValueType::kChar: *data = static_cast<char>(integer()); return 0;
        case ValueType::kShort: store_big_endian(data, static_cast<int16_t>(integer())); return 0;
        case ValueType::kLong: store_big_endian(data, integer()); return 0;
        case ValueType::kFloat: store_native(data, rounded_float(load_native<float>(value))); return 0;
        case ValueType::kDouble: store_native(data, load_native<double>(value)); return 0;
        case ValueType::kString: {
            const std::span<char> target(data, static_cast<size_t>(output.size()));
            // Takes the text up to a NUL, cuts it to the field and fills the rest with blanks.
            const size_t copied = up_to_nul(fetched).copy(target.data(), target.size());
            std::ranges::fill(target.subspan(copied), ' ');
            return 0;
        }
        case ValueType::kDate: {
            const auto date = load_native<SQL_DATE_STRUCT>(value);
            // The counterpart of `fill_date`: 1753-01-01 in the database means an empty date.
            const bool empty = date.year == kSmallestDate.year && date.month == 1 && date.day == 1;
            store_big_endian(data, empty ? kNoDay : day_of(date));
            return 0;
        }
        case ValueType::kTime: {
            const auto time = load_native<SQL_TIMESTAMP_STRUCT>(value);
            int64_t seconds = 0;
            // Years before 1970 give 0, and times past the 32-bit limit are held at the largest
            // value. 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401. The sum is formed in 64
            // bits, so that late years do not overflow before the clamp.
            if (time.year > 1969) {
                seconds = (int64_t{al_date_to_days(time.year, time.month, time.day)} - kUnixEpochDay) * kSecondsPerDay +
                          time.hour * 3600 + time.minute * 60 + time.second;
            }
            store_big_endian(data, static_cast<int32_t>(std::clamp<int64_t>(seconds, 0, INT32_MAX)));
            return 0;
        }
        case ValueType::kRaw:
        case ValueType::kBlob: {
            const std::span<char> target(data, static_cast<size_t>(output.size()));
            // `copy` returns the number of bytes taken, and the rest of the field is set to zero
            // so that nothing of an earlier row remains.
            std::ranges::fill(target.subspan(fetched.copy(target.data(), target.size())), '\0');
            return 0;
        }
        case ValueType::kTstring: return fetch_multibyte(output, fetched);
        default:
            dbs_errno = E_QDM_ILLEGAL_STATE;
            msql_mesg_begin("Illegal condition");
            dbs_mesg_printf("\nIllegal Tarv type %d encountered in msql_fetch_value.", static_cast<int>(output.type()));
            return -1;
    }
}

// Skips NUL bytes, which makes plain letters in UTF-16 readable in the log. The limit of 1024
// applies to the source bytes before that, and longer values get " > 1024" after the closing
// quote.
std::string quoted(std::string_view bytes) {
    std::string text;
    for (const char c : bytes.substr(0, kDumpLimit)) {
        if (c != '\0') text += c;
    }
    text = "'" + text + "'";
    if (bytes.size() > kDumpLimit) text += formatted(" > %zu", kDumpLimit);
    return text;
}

}  // namespace

// Fills one value and its indicator in the given row of the buffer. For a null value only the
// indicator is written, and the data keep their old content.
int msql_fill_bind(const qdb_var& variable, const qdb_buffer& buffer, int32_t row) {
    int64_t& indicator = msql_indicators(buffer)[row];
    if (has(variable, kBindNull)) {
        indicator = SQL_NULL_DATA;
        return 0;
    }
    indicator = 0;
    // The length without the terminator, so the writers never see that extra room. It is held at 0
    // because a negative value would become a huge size in the cast.
    const int32_t length = msql_data_length(buffer.db.type, buffer.db.size);
    const int32_t filled =
        fill_value(variable, {buffer.value(row), static_cast<size_t>(std::max(length, 0))}, buffer.db.type);
    if (filled < 0) return -1;
    // Only text and binary types take their length from the indicator. Fixed-size types keep the 0
    // set above, which just says that the value is not null.
    if (msql_has_length(buffer.db.type)) {
        indicator = filled;
        if (dbs_logging(kDbsLogDebug)) {
            dbs_log_trace("\ndb_str_len %d column->db_type %d column->name %s", filled, buffer.db.type,
                          name_of(variable));
        }
    }
    return 0;
}

// Variable and buffer belong together by position, so `buffers` needs at least as many entries as
// there are variables. The first failure ends the row and leaves the later buffers unfilled.
int msql_fill_binds(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row) {
    for (size_t i = 0; i < variables.size(); ++i) {
        if (msql_fill_bind(variables[i], buffers.entries[i], row) < 0) return msql_fail();
    }
    return 0;
}

// Moves one fetched row into the outputs and records a state for each. It stops early on an error
// or on a decisive null, and the outputs after that point are not touched.
FilledRow msql_fill_row(std::span<qdb_output> outputs, const qdb_buffers& buffers, int32_t row) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        qdb_output& output = outputs[i];
        const qdb_buffer& buffer = buffers.entries[i];
        const int64_t indicator = msql_indicators(buffer)[row];
        if (indicator == SQL_NULL_DATA) {
            output.state = ValueState::kNull;
            // For such an output a null means that the set holds no result, so the remaining
            // columns are not read.
            if (output.null_ends_set) return FilledRow::kNullAggregate;
            continue;
        }
        // For truncated data ODBC may report the full length, or a negative code if it is unknown.
        // The clamp keeps the read inside the buffer: 100 for a size of 51 gives 51, and a
        // negative code gives 0.
        const int64_t length =
            msql_has_length(buffer.db.type) ? std::clamp<int64_t>(indicator, 0, buffer.db.size) : buffer.db.size;
        if (fetch_value(output, buffer, {buffer.value(row), static_cast<size_t>(length)}) < 0) {
            output.state = ValueState::kError;
            msql_mesg_end();
            return FilledRow::kError;
        }
        output.state = ValueState::kLoaded;
    }
    return FilledRow::kComplete;
}

// Formats a value as it lies in the ODBC buffer, before conversion to the record, so numbers are
// read in the machine's byte order. The view must hold a complete value for the fixed-size types.
std::string msql_dump_value(std::string_view value, ValueType type) {
    const char* bytes = value.data();
    const bool small = msql_settings().use_small_datatypes == 1;
    // The SQL type is not passed in, so the width of Char and Short values is taken from the
    // setting.
    const auto integer = [&] {
        if (small && type == ValueType::kChar) return int32_t{load_native<uint8_t>(bytes)};
        if (small && type == ValueType::kShort) return int32_t{load_native<int16_t>(bytes)};
        return load_native<int32_t>(bytes);
    };
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong: return formatted("<%d>", integer());
        case ValueType::kFloat: return formatted("<%9.9f>", static_cast<double>(load_native<float>(bytes)));
        case ValueType::kDouble: return formatted("<%e>", load_native<double>(bytes));
        case ValueType::kString:
        case ValueType::kBlob: return quoted(value);
        case ValueType::kDate: {
            const auto date = load_native<SQL_DATE_STRUCT>(bytes);
            return formatted("%02d/%02d/%04d (dd/mm/yyyy)", date.day, date.month, date.year);
        }
        case ValueType::kRaw: return dbs_format_hex(value);
        case ValueType::kTstring:
            return TSSis_utft() ? quoted(value) + " [utf-16]" : "'" + dbs_format_raw(value.substr(0, kDumpLimit)) + "'";
        case ValueType::kTime: {
            const auto time = load_native<SQL_TIMESTAMP_STRUCT>(bytes);
            return formatted("%02d/%02d/%04d %02d:%02d:%02d (dd/mm/yyyy hh:mm:ss)", time.day, time.month, time.year,
                             time.hour, time.minute, time.second);
        }
        default: return formatted("???? [%d]", static_cast<int>(type));
    }
}

// Lists the binds of one row under a title. The lock is held for the whole list, so output from
// elsewhere does not fall between its lines.
void msql_log_binds(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row, const char* title) {
    const dbs_log_lock lock;
    dbs_log_printf("\n----- %s ----", title);
    for (size_t i = 0; i < variables.size(); ++i) {
        const qdb_buffer& buffer = buffers.entries[i];
        const int64_t indicator = msql_indicators(buffer)[row];
        // Text and binary values are shown at the length in the indicator, others at their column
        // size. The null mark is negative, so it counts as length 0, and the value is not
        // formatted then.
        const size_t length = msql_has_length(buffer.db.type) ? static_cast<size_t>(std::max<int64_t>(indicator, 0))
                                                              : static_cast<size_t>(buffer.db.size);
        const std::string text =
            indicator == SQL_NULL_DATA ? "[NULL]" : msql_dump_value({buffer.value(row), length}, variables[i].type());
        dbs_log_printf("\nBind %2d : %-12s : %-7s : %lld : %s", static_cast<int>(i + 1), name_of(variables[i]),
                       dbs_type_name(variables[i].type()), static_cast<long long>(indicator), text.c_str());
    }
}

// Lists a fetched row in the same way and adds the buffer address of each value. The address is
// printed before the null check, so it appears for null values too.
void msql_log_output_row(std::span<const qdb_output> outputs, const qdb_buffers& buffers, int32_t row) {
    const dbs_log_lock lock;
    dbs_log_printf("\n----- %s ----", "DBMS Output Row");
    for (size_t i = 0; i < outputs.size(); ++i) {
        const qdb_buffer& buffer = buffers.entries[i];
        const int64_t indicator = msql_indicators(buffer)[row];
        dbs_log_printf("\nBind %d : %-10s : %-7s : %#lx : ", static_cast<int>(i + 1), name_of(outputs[i]),
                       dbs_type_name(outputs[i].type()),
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer.value(row))));
        if (indicator == SQL_NULL_DATA) {
            dbs_log_printf("[NULL]");
            continue;
        }
        const size_t length = msql_has_length(buffer.db.type) ? static_cast<size_t>(std::max<int64_t>(indicator, 0))
                                                              : static_cast<size_t>(buffer.db.size);
        dbs_log_printf("%4lld : %s", static_cast<long long>(indicator),
                       msql_dump_value({buffer.value(row), length}, outputs[i].type()).c_str());
    }
}

}  // namespace tarv::driver
