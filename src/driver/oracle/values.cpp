/*
 * Moves column values between the program's record form and the row buffers that are bound to and
 * fetched from Oracle. On the way in, the list function takes the variables of one row in order,
 * sets each null indicator, and lets a switch on the value type write the bytes and report their
 * length; a negative length means a failure already reported through dbs_errno and the message. On
 * the way out the column's return code is looked at first, and a value is converted back only when
 * that code is 0. The type and size functions near the end describe the buffers, so they must
 * agree with what the filling and fetching code reads and writes. Split text columns lean on
 * process-wide state, a work buffer and a running position, so their parts have to be fetched in
 * column order and by one thread at a time.
 */
#include "driver/oracle/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/sql/bind_numbers.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "env/log/log.h"
#include "text/cirvant.h"
#include "text/encoding.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace oci;

// Both limits hold in both directions: a larger magnitude is refused or clamped before it is
// bound, and refused when it is fetched.
constexpr double kLargestFloat = 9.999999999999e+31;
constexpr double kLargestDouble = 9.999999999999e+75;
constexpr int32_t kBlobLocatorSize = 49;
constexpr size_t kDumpLimit = 1024;
// ORA-01405 is the normal answer for a null column. The other two say that the value did not fit
// or that the fetch was truncated or null, and ora_fetch_output gives both the same error number.
constexpr uint16_t kOraFetchTruncated = 1406, kOraNullFetch = 24345, kOraNullValue = 1405;

// Decides whether TSS strings travel as UTF-16. Buffer type, alignment and conversion in both
// directions ask it separately, so the answer must not change while buffers laid out under it are
// in use.
bool unicode() {
    return TSSmbstore_mode_cached() == StoreMode::kUtfT;
}

// Plain strings go as UTF-16 only when the store mode and the setting both ask for it; TSS strings
// depend on the store mode alone.
bool national_strings() {
    return unicode() && ora_resources().ora_use_nchar != 0;
}

// Matters only when unicode() is false: it then chooses between the UTF-8 and the native
// conversion.
bool client_is_utf8() {
    const std::string charset = ora_client_charset();
    return charset == "AL32UTF8" || charset == "UTF8";
}

bool has(const qdb_var& variable, uint32_t flag) {
    return (variable.flags & flag) != 0;
}

// Text functions use this to leave binary columns alone: no widening to UTF-16 and no trimming, as
// a trailing 0x20 there is data. A value without a column counts as text.
bool is_raw_like(const ValueDescription& value) {
    return value.column && value.column->has(kColBinary);
}

const char* name_of(const ValueDescription& value) {
    return value.column ? value.column->name.c_str() : "Special";
}

int16_t* indicator_of(const qdb_buffer& buffer, int32_t row) {
    return static_cast<int16_t*>(buffer.indicators) + row;
}

// Null when the buffer keeps no lengths. Filling then records none, and fetching takes the full
// database size as the length of the value.
uint16_t* length_of(const qdb_buffer& buffer, int32_t row) {
    return buffer.lengths ? static_cast<uint16_t*>(buffer.lengths) + row : nullptr;
}

// The bytes of one row's value. Its size is the database size and not the record size, so it
// bounds what the fill functions may write.
std::span<char> room_of(const qdb_buffer& buffer, int32_t row) {
    return {buffer.value(row), static_cast<size_t>(buffer.db.size)};
}

// Sets dbs_errno, writes the message and hands back the result of the flush. The fill functions
// pass that on in place of a length, so it has to be negative for ora_fill_input_bind to see the
// failure. The value comes as a double for all types and is printed as an integer for those that
// are not floating.
int range_failure(const char* direction, int number, int32_t row, const ValueDescription& value, double number_value) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    dbs_mesg_open("Range");
    if (is_floating(value.type())) {
        dbs_mesg_printf("%s value out of range : bind nr %d pos %d col %s type %s val %f.", direction, number, row,
                        name_of(value), dbs_type_name(value.type()), number_value);
    } else {
        dbs_mesg_printf("%s value out of range : bind nr %d pos %d col %s type %s val %ld.", direction, number, row,
                        name_of(value), dbs_type_name(value.type()), static_cast<long>(number_value));
    }
    return dbs_mesg_flush();
}

/// The number to bind, or nothing after a range failure.
std::optional<double> checked_number(const qdb_var& variable, double low, double high, bool checked, int number,
                                     int32_t row) {
    // A low or high bound has no record value to read, so the limit of the type itself is bound.
    if (variable.range != BindRange::kRecord) return variable.range == BindRange::kLow ? low : high;
    const double value = qdb_var_number(variable);
    // Unchecked callers get the value as it is and must bring it into range themselves, as the
    // kLong case does.
    if (!checked || (value >= low && value <= high)) return value;
    // With limits of -32768 and 32767, a value of 40000 becomes 32767 when clamping is asked for;
    // otherwise it is reported and nothing is returned.
    if (has(variable, kBindClamped)) return std::clamp(value, low, high);
    range_failure("Input", number, row, variable, value);
    return std::nullopt;
}

// The type of the argument fixes both the bytes written and the length returned, so callers cast
// to exactly the width that ora_info_by_type gives for the value type.
template <class T>
int32_t store(std::span<char> room, T value) {
    store_native(room.data(), value);
    return sizeof value;
}

// The seven bytes of an Oracle DATE: century and year of the century each plus 100, month, day,
// then hour, minute and second each plus 1.
int32_t store_date(std::span<char> room, const std::array<unsigned char, 7>& date) {
    std::memcpy(room.data(), date.data(), date.size());
    return 7;
}

// Converts a day number to an Oracle DATE. Low and high bounds copy the fixed limit dates; a
// record value outside kNoDay to kLastDay is clamped when the flag allows it and is a range
// failure otherwise.
int32_t fill_date(const qdb_var& variable, std::span<char> room, int number, int32_t row) {
    if (variable.range != BindRange::kRecord) {
        const unsigned char* limit = variable.range == BindRange::kLow ? kOraLowestDate : kOraHighestDate;
        std::memcpy(room.data(), limit, 7);
        return 7;
    }
    int32_t day = static_cast<int32_t>(qdb_var_number(variable));
    if (day < kNoDay || day > kLastDay) {
        if (!has(variable, kBindClamped)) return range_failure("Input", number, row, variable, day);
        day = std::clamp(day, kNoDay, kLastDay);
    }
    if (day > kLastDay) return store_date(room, {199, 199, 12, 31, 24, 60, 60});
    // The result is dereferenced unchecked, which relies on the range test above: kNoDay has its
    // own fixed bytes, and the days after it need a calendar date.
    return store_date(room, *ora_date_bytes(day));
}

// Needs seconds that are not negative, because division and remainder round towards zero and would
// give a negative time of day. 90061 seconds are one day and 3661 seconds, so 1970-01-02 01:01:01,
// stored as 119, 170, 1, 2, 2, 2, 2.
std::array<unsigned char, 7> utc_date(int64_t seconds) {
    const int64_t days = seconds / kSecondsPerDay, of_day = seconds % kSecondsPerDay;
    const CalendarDate date = *al_days_to_date(static_cast<al_daynum>(kUnixEpochDay + days));
    return {static_cast<unsigned char>(date.year / 100 + 100),
            static_cast<unsigned char>(date.year % 100 + 100),
            static_cast<unsigned char>(date.month),
            static_cast<unsigned char>(date.day),
            static_cast<unsigned char>(of_day / 3600 + 1),
            static_cast<unsigned char>(of_day / 60 % 60 + 1),
            static_cast<unsigned char>(of_day % 60 + 1)};
}

// Seconds since 1970 become a UTC date and time. A low bound keeps the 0 set here, the start of
// 1970; a high bound takes INT32_MAX, 2038-01-19 03:14:07, which is also where fetch_time caps
// what it stores.
int32_t fill_time(const qdb_var& variable, std::span<char> room, int number, int32_t row) {
    int64_t seconds = 0;
    if (variable.range == BindRange::kHigh) {
        seconds = INT32_MAX;
    } else if (variable.range == BindRange::kRecord) {
        seconds = static_cast<int64_t>(qdb_var_number(variable));
        // Must be settled before utc_date, which cannot take a negative count.
        if (seconds < 0) {
            if (!has(variable, kBindClamped)) return range_failure("Input", number, row, variable, seconds);
            seconds = 0;
        }
    }
    return store_date(room, utc_date(seconds));
}

// Native values and values of size 0 are read up to their terminating nul, so they must have one.
// Others are taken at their declared size, and a nul among those bytes is left for the caller to
// handle.
std::string_view given_text(const qdb_var& variable) {
    if (has(variable, kBindNative) || variable.size() == 0) return variable.value;
    return {variable.value, static_cast<size_t>(variable.size())};
}

/// Trailing blanks go in variable-length mode, down to one character of `unit` bytes.
int32_t trimmed(std::span<char> room, int32_t length, size_t unit, const ValueDescription& value) {
    // Fixed-length mode keeps the blanks the room was padded with, and binary columns keep their
    // bytes whatever they are.
    if (!ora_variable_strings() || is_raw_like(value)) return length;
    // Five bytes "ab" and three blanks give 2, while five blanks give 1. The loop stops at one
    // character because Oracle takes a string of length 0 as null.
    size_t end = static_cast<size_t>(length);
    const auto blank_at = [&](size_t at) {
        if (unit == 1) return room[at] == ' ';
        return load_native<char16_t>(&room[at]) == u' ';
    };
    while (end > unit && blank_at(end - unit)) end -= unit;
    return static_cast<int32_t>(end);
}

// Fills the whole room first, with text and blanks or with a limit, and then works out how much of
// it counts. Text longer than the room is cut without a report.
int32_t fill_string(const qdb_var& variable, std::span<char> room) {
    const bool limit = variable.range != BindRange::kRecord;
    const std::string_view text = limit ? std::string_view() : up_to_nul(given_text(variable));
    if (national_strings() && !is_raw_like(variable)) {
        // Each source byte becomes one UTF-16 unit without being decoded, which fetch_string
        // undoes by keeping the low byte. With a room of 8 bytes, "ab" gives a, b and two blanks,
        // and trimming in variable-length mode reports 4 bytes.
        const size_t units = room.size() / sizeof(char16_t);
        std::string bound(units, '\0');
        if (limit) dbs_fill_ultimate(variable.range == BindRange::kLow, bound);
        for (size_t i = 0; i < units; ++i) {
            // The casts to uint8_t prevent sign extension: where char is signed, byte 0xE9 would
            // otherwise become 0xFFE9 and not 0x00E9.
            const char16_t unit = limit             ? static_cast<uint8_t>(bound[i])
                                  : i < text.size() ? static_cast<uint8_t>(text[i])
                                                    : u' ';
            store_native<char16_t>(&room[i * sizeof(char16_t)], unit);
        }
        return trimmed(room, static_cast<int32_t>(units * sizeof(char16_t)), sizeof(char16_t), variable);
    }
    if (limit) {
        // Limits use the lowest or highest byte over the full room and skip the trimming, so their
        // length is the room's size.
        std::ranges::fill(room, variable.range == BindRange::kLow ? '\0' : '\xFF');
        return static_cast<int32_t>(room.size());
    }
    // The copy returns how many bytes it took, at most the room's size, and the blanks begin right
    // there.
    std::ranges::fill(room.subspan(text.copy(room.data(), room.size())), ' ');
    return trimmed(room, static_cast<int32_t>(room.size()), 1, variable);
}

// Reports a failed conversion of an outgoing value. The input is listed byte by byte in hex, since
// text that could not be converted may not be readable in a log.
int conversion_failure(const char* target, int32_t result, const ValueDescription& value, size_t out,
                       std::string_view in) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    dbs_mesg_open("TSS data");
    dbs_mesg_printf("TSS to %s conversion error (%d) on column '%s' [OutLen=%d InLen=%d]", target, result,
                    name_of(value), static_cast<int>(out), static_cast<int>(in.size()));
    std::string digits;
    for (const char byte : in) digits += formatted(" 0x%02x", static_cast<uint8_t>(byte));
    dbs_mesg_printf("\nInput string (hex):%s", digits.c_str());
    return dbs_mesg_flush();
}

/// Converts TSS text into the database's form: -1 after a report, or the bytes written.
int32_t tss_out(const ValueDescription& value, std::string_view text, std::span<char> room, bool pad) {
    // Conversion ends at the first nul, and no terminator is written because the length travels
    // separately. Padding is left out when the caller must know where the converted text really
    // ends.
    const int32_t options = kConvertStopAtNul | kConvertNoTerminator | (pad ? kConvertPadWithBlanks : 0);
    ConversionControl control{.source_length = static_cast<int32_t>(text.size()),
                              .capacity = static_cast<int32_t>(room.size()),
                              .options = options};
    int32_t result = 0;
    const char* target = "native RDBMS";
    // The same order of choice as in fetch_tstring; the two must stay alike, or text would come
    // back through a different conversion than it went out with.
    if (unicode()) {
        target = "Unicode";
        result = CirvantTssToUtf16Bytes(text.data(), room.data(), &control);
    } else if (client_is_utf8()) {
        result = CirvantTssToUtf8(text.data(), room.data(), &control);
    } else {
        result = CirvantTssToNative(text.data(), room.data(), &control);
    }
    // kReplacementUsed is accepted like success, so such text is bound as converted and not
    // reported.
    if (result >= 0 || result == kReplacementUsed) return control.written;
    return conversion_failure(target, result, value, room.size(), text);
}

/// The first place from `position` on where a character of TSS text begins.
size_t character_boundary(std::string_view text, size_t position) {
    // Walks from the start of the text, as a byte in the middle does not show whether it begins a
    // character. The result may lie beyond `position`, and even beyond the end of the text when
    // its last character is incomplete; fill_tstring uses the latter as its test.
    size_t boundary = 0;
    while (boundary < position && boundary < text.size())
        boundary += is_tss_lead(text[boundary]) ? kTssMultibyteSize : 1;
    return boundary;
}

/// Where a part of a split column lies in its whole value.
struct SplitPart {
    // The base is the column where the split value begins. The other numbers are bytes of the
    // record form, counted from the start of the whole value, and not bytes in the database.
    const dbs_column* base;
    size_t start, end, whole;
    bool last;
};

SplitPart split_part(const dbs_column& column) {
    // Steps back through neighbouring descriptors, so the column must be an element of its table's
    // array with a base column at or before it. With a base at offset 100 and a part of size 150
    // at offset 300, start is 200 and end is 350.
    const dbs_column* base = &column;
    while (!base->has(kColBase)) --base;
    const size_t start = static_cast<size_t>(column.offset - base->offset);
    const size_t whole = static_cast<size_t>(dbs_col_size(*base));
    return {base, start, start + static_cast<size_t>(column.size), whole, !column.has(kColContinued)};
}

/// The share of one part of a split text in UTF-16, worked out from the whole value.
int32_t fill_unicode_part(const qdb_var& variable, const SplitPart& part, std::span<char> room) {
    static std::string work;  // one buffer for the process, grown only for a larger value
    // The variable points at its own part inside the record, so stepping back by the part's start
    // reaches the whole value. This needs the parts to lie next to each other in the record.
    const std::string_view whole(variable.value - part.start, part.whole);
    const size_t needed = part.whole * sizeof(char16_t) + 256;
    if (work.size() < needed) work.resize(needed);
    // The whole value is converted for each part, because a cut in TSS bytes does not fall at the
    // same character as a cut in UTF-16 bytes. Without padding, the count marks the end of the
    // real text.
    const int32_t written = tss_out(variable, whole, work, false);
    if (written < 0) return -1;
    const auto share_end = [&](size_t start) {
        size_t end = std::min(start + room.size(), static_cast<size_t>(written));
        // A surrogate pair stays in one part.
        if (end < static_cast<size_t>(written) && end > start &&
            (load_native<char16_t>(&work[end - 2]) & 0xFC00) == 0xD800) {
            // A high surrogate at the cut moves to the next part together with its partner. With
            // 8-byte rooms, 14 bytes written and a high surrogate at byte 6, the first part gets
            // bytes 0 to 5 and the second gets 6 to 13.
            end -= 2;
        }
        return end;
    };
    // The start is found by going through the shares of the earlier parts again, since a surrogate
    // held back in one of them moves the starts of those after it.
    const dbs_column* column = part.base;
    size_t start = 0;
    while (column != variable.column) {
        start = share_end(start);
        column = dbs_col_next_part(*column);
    }
    const size_t end = share_end(start);
    // Bytes after the share are zero. If the text ended in an earlier part, start and end are
    // equal and the result is 0, which fill_tstring treats specially.
    std::ranges::fill(room, '\0');
    std::memcpy(room.data(), work.data() + start, end - start);
    return static_cast<int32_t>(end - start);
}

// Binds TSS text in the form the client expects. A part of a split column must first find its
// share of the whole value: in UTF-16 the cut is made after conversion, otherwise before it, on a
// character boundary.
int32_t fill_tstring(const qdb_var& variable, std::span<char> room) {
    if (variable.range != BindRange::kRecord) {
        // The limit is made of TSS characters and then converted like any other text, so that it
        // compares properly in the database's form.
        std::string limit(room.size(), '\0');
        dbs_fill_ultimate(variable.range == BindRange::kLow, limit);
        return tss_out(variable, up_to_nul(limit), room, true);
    }
    std::string_view text = given_text(variable);
    // A native value stands on its own and not inside a record, so there are no neighbouring parts
    // to step back to.
    const bool is_part = variable.column && variable.column->has(kColSplit) && !has(variable, kBindNative);
    if (is_part) {
        const SplitPart part = split_part(*variable.column);
        const std::string_view whole = up_to_nul({variable.value - part.start, part.whole});
        if (!unicode()) {
            // The boundary falls beyond the text when its last lead byte lacks some of the bytes
            // that belong to it. Such a value is refused, as the converter would read an
            // incomplete character.
            if (character_boundary(whole, whole.size()) > whole.size()) {
                log_mesg("dbs", 0, "ora_fill_input_bind (incomplete TSS character)\nColumn %s\n", name_of(variable));
                return dbs_fail(E_QDM_OUT_OF_RANGE);
            }
            // Start and end are rounded up by the same function, so one part begins exactly where
            // the one before ended, and a character lying across the cut goes whole to the earlier
            // part. Text shorter than the part's start leaves this part empty.
            const size_t start = character_boundary(whole, std::min(part.start, whole.size()));
            const size_t end = part.last ? whole.size() : character_boundary(whole, std::min(part.end, whole.size()));
            text = whole.substr(start, end - start);
        } else {
            const int32_t written = fill_unicode_part(variable, part, room);
            // A part after the end of the text is bound as one zeroed UTF-16 unit, 2 bytes,
            // because a length of 0 would make it null in Oracle.
            return written < 0 ? -1 : trimmed(room, written == 0 ? 2 : written, 2, variable);
        }
    }
    const int32_t written = tss_out(variable, text, room, true);
    if (written < 0) return -1;
    return trimmed(room, written, unicode() ? sizeof(char16_t) : 1, variable);
}

// Writes one value that is not null and returns its length in bytes, or a negative number after a
// report. The widths written here must match the sizes from ora_info_by_type.
int32_t fill(const qdb_var& variable, std::span<char> room, int number, int32_t row) {
    switch (variable.type()) {
        case ValueType::kChar:
        case ValueType::kShort: {
            // A kChar is a number from 0 to 255, but it is bound as a 16-bit integer just like
            // kShort; only the limits differ.
            const bool is_char = variable.type() == ValueType::kChar;
            const std::optional<double> value =
                checked_number(variable, is_char ? 0 : INT16_MIN, is_char ? UINT8_MAX : INT16_MAX, true, number, row);
            return value ? store(room, static_cast<int16_t>(*value)) : -1;
        }
        case ValueType::kLong: {
            const std::optional<double> value = checked_number(variable, INT32_MIN, INT32_MAX, false, number, row);
            // With checking off there is always a value to dereference. What lies outside is
            // pinned without a report: 3000000000 becomes 2147483647.
            return store(room, static_cast<int32_t>(std::clamp<double>(*value, INT32_MIN, INT32_MAX)));
        }
        case ValueType::kFloat: {
            const std::optional<double> value =
                checked_number(variable, -kLargestFloat, kLargestFloat, true, number, row);
            return value ? store(room, static_cast<float>(*value)) : -1;
        }
        case ValueType::kDouble: {
            // Checked as a float is: a larger value could be stored, but never fetched.
            const std::optional<double> value =
                checked_number(variable, -kLargestDouble, kLargestDouble, true, number, row);
            return value ? store(room, *value) : -1;
        }
        case ValueType::kDate: return fill_date(variable, room, number, row);
        case ValueType::kTime: return fill_time(variable, room, number, row);
        case ValueType::kRaw:
            if (variable.range != BindRange::kRecord) {
                std::ranges::fill(room, variable.range == BindRange::kLow ? '\0' : '\xFF');
            } else {
                // Copies as many bytes as the database size, so the record value must be at least
                // that long.
                std::memcpy(room.data(), variable.value, room.size());
            }
            return static_cast<int32_t>(room.size());
        // Nothing is written to the room, and the recorded length is 0.
        case ValueType::kBlob: return 0;
        case ValueType::kString: return fill_string(variable, room);
        case ValueType::kTstring: return fill_tstring(variable, room);
        default:
            return dbs_internal_error(Condition::kIllegal, {name_of(variable), static_cast<int64_t>(variable.type())});
    }
}

int output_failure(const qdb_output& output, int number, int32_t row, double value) {
    return range_failure("Output", number, row, output, value);
}

// The time of day is dropped. An impossible date is no failure here: kInvalidDay is stored in the
// record, whereas fetch_time reports an error.
int fetch_date(qdb_output& output, const unsigned char* date) {
    const int32_t day = ora_day_of_date(date);
    store_big_endian<int32_t>(output.data, day);
    return 0;
}

// Reverses utc_date: 119, 170, 1, 2, 2, 2, 2 is read as 1970-01-02 01:01:01 and stored as 90061.
int fetch_time(qdb_output& output, const unsigned char* date) {
    const int year = (date[0] - 100) * 100 + (date[1] - 100);
    const int month = date[2], day = date[3], hour = date[4] - 1, minute = date[5] - 1, second = date[6] - 1;
    // The parts are checked before the day number is worked out. Years before 1970 are refused
    // because they would give negative seconds, which fill_time does not accept either.
    const al_daynum days = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month)
                               ? al_date_to_days(year, month, day)
                               : kInvalidDay;
    if (days == kInvalidDay) {
        dbs_errno = E_QDM_OUT_OF_RANGE;
        dbs_mesg_open("UTC conversion");
        dbs_mesg_printf("Bad UTC time format, can't convert (%d/%.2d/%.2d %.2d:%.2d:%.2d)", year, month, day, hour,
                        minute, second);
        return dbs_mesg_flush();
    }
    const int64_t seconds = (int64_t{days} - kUnixEpochDay) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    // Summed in 64 bits and then capped, so a time in 2040 is stored as 2147483647 and does not
    // wrap to a negative number.
    store_big_endian<int32_t>(output.data, static_cast<int32_t>(std::min<int64_t>(seconds, INT32_MAX)));
    return 0;
}

/// Where the TSS text of the parts of a split column has come to, within its whole value.
size_t split_position = 0;

int tss_in_failure(int32_t result, const qdb_output& output, size_t out, std::string_view in) {
    dbs_errno = E_QDM_OUT_OF_RANGE;
    dbs_mesg_open("TSS data");
    if (unicode()) {
        dbs_mesg_printf("UTF-16 to TSS conversion error, target_size %d, source_size %d, ret %d", static_cast<int>(out),
                        static_cast<int>(in.size()), result);
    } else {
        dbs_mesg_printf("Native RDBMS to TSS conversion error (%d) on column '%s' [OutLen=%d InLen=%d]", result,
                        name_of(output), static_cast<int>(out), static_cast<int>(in.size()));
        std::string digits;
        for (const char byte : in) digits += formatted(" 0x%02x", static_cast<uint8_t>(byte));
        dbs_mesg_printf("\nInput string (hex):%s", digits.c_str());
    }
    return dbs_mesg_flush();
}

// Converts fetched text into the record and pads it with blanks. For a split column the target is
// not the part's own place but the rest of the whole value from split_position on.
int fetch_tstring(qdb_output& output, std::string_view fetched) {
    std::span<char> target(output.data, static_cast<size_t>(output.size()));
    bool pad = true;
    if (output.column && output.column->has(kColSplit)) {
        // The parts join into one value: each is written where the one before ended, within the whole value only.
        const SplitPart part = split_part(*output.column);
        char* whole = output.data - part.start;
        // The base part starts the value anew, so it has to be fetched first and the others after
        // it in order, with no other split column in between.
        if (output.column->has(kColBase)) split_position = 0;
        // Keeps the subtraction below from going under zero; at worst the target is empty.
        split_position = std::min(split_position, part.whole);
        target = {whole + split_position, part.whole - split_position};
        // Only the last part fills up with blanks. Padding an earlier one would put blanks in the
        // middle of the joined text.
        pad = part.last;
    }
    const int32_t options = kConvertNoTerminator | (pad ? kConvertPadWithBlanks : kConvertDropExcessBlanks);
    ConversionControl control{.source_length = static_cast<int32_t>(fetched.size()),
                              .capacity = static_cast<int32_t>(target.size()),
                              .options = options};
    int32_t result = 0;
    if (unicode()) {
        result = CirvantUtf16BytesToTss(fetched.data(), target.data(), &control);
    } else if (client_is_utf8()) {
        result = CirvantUtf8ToTss(fetched.data(), target.data(), &control);
    } else {
        result = CirvantNativeToTss(fetched.data(), target.data(), &control);
    }
    if (result < 0 && result != kReplacementUsed) return tss_in_failure(result, output, target.size(), fetched);
    if (!pad) {
        // If a first part of 200 bytes yields 150 bytes of text, the second is written from byte
        // 150.
        split_position += static_cast<size_t>(control.written);
        // A part that the database cut short of its share is followed by the next one at once, not by blanks.
    }
    return 0;
}

// The inverse of fill_string: each UTF-16 unit gives its low byte, or plain text is taken up to a
// nul. What exceeds the record field is cut, and the rest of the field is blanks with no
// terminator.
int fetch_string(qdb_output& output, std::string_view fetched, bool national) {
    std::span<char> target(output.data, static_cast<size_t>(output.size()));
    size_t length = 0;
    if (national) {
        // Testing i + 1 leaves out an odd last byte, which would otherwise be read as half a unit.
        for (size_t i = 0; i + 1 < fetched.size() && length < target.size(); i += 2, ++length) {
            target[length] = static_cast<char>(load_native<char16_t>(&fetched[i]) & 0xFF);
        }
    } else {
        length = up_to_nul(fetched).copy(target.data(), target.size());
    }
    std::ranges::fill(target.subspan(length), ' ');
    return 0;
}

// Integers are stored big-endian in the record while floating values keep the native byte order;
// code that reads the record relies on this difference.
int fetch_value(qdb_output& output, const qdb_buffer& buffer, int number, int32_t row) {
    const char* value = buffer.value(row);
    const uint16_t* length = length_of(buffer, row);
    const size_t size = length ? *length : static_cast<size_t>(buffer.db.size);
    switch (output.type()) {
        case ValueType::kChar: {
            int16_t number_value = load_native<int16_t>(value);
            // A column may hold the byte as a signed number, so -1 is read as 255. A value such as
            // 300 fits no byte and is a range failure.
            if (number_value < 0) number_value = static_cast<int16_t>(number_value + 256);
            if (number_value > 255) return output_failure(output, number, row, number_value);
            *output.data = static_cast<char>(number_value);
            return 0;
        }
        case ValueType::kShort: store_big_endian<int16_t>(output.data, load_native<int16_t>(value)); return 0;
        case ValueType::kLong: store_big_endian<int32_t>(output.data, load_native<int32_t>(value)); return 0;
        case ValueType::kFloat: {
            const float number_value = load_native<float>(value);
            if (std::fabs(number_value) > kLargestFloat) return output_failure(output, number, row, number_value);
            store_native<float>(output.data, number_value);
            return 0;
        }
        case ValueType::kDouble: {
            const double number_value = load_native<double>(value);
            if (std::fabs(number_value) > kLargestDouble) return output_failure(output, number, row, number_value);
            store_native<double>(output.data, number_value);
            return 0;
        }
        case ValueType::kDate: return fetch_date(output, reinterpret_cast<const unsigned char*>(value));
        case ValueType::kTime: return fetch_time(output, reinterpret_cast<const unsigned char*>(value));
        case ValueType::kRaw:
        case ValueType::kBlob:
            // Takes the smaller of the fetched length and the field's size. Bytes of the field
            // after a shorter value are left as they were.
            std::memcpy(output.data, value, std::min<size_t>(size, static_cast<size_t>(output.size())));
            return 0;
        case ValueType::kString:
            // Whether the text is UTF-16 follows from the type the buffer was described with, not
            // from the present settings.
            return fetch_string(output, {value, size}, buffer.db.type == kOraNationalText && !is_raw_like(output));
        case ValueType::kTstring: return fetch_tstring(output, {value, size});
        default: return dbs_internal_error(Condition::kIllegal, {name_of(output), static_cast<int64_t>(output.type())});
    }
}

}  // namespace

// When true, fill_string and fill_tstring drop trailing blanks before the length is recorded.
bool ora_variable_strings() {
    return !ora_settings().char_columns;
}

std::optional<std::array<unsigned char, 7>> ora_date_bytes(int32_t day) {
    // Bytes 53 and 88 less 100 each give -47 and -12, so the year -4712, the first an Oracle DATE
    // can hold. It serves as "no day".
    if (day <= kNoDay) return std::array<unsigned char, 7>{53, 88, 1, 1, 1, 1, 1};
    // Reads as 9999-12-31 23:59:59, the last second an Oracle DATE can hold.
    if (day > kLastDay) return std::array<unsigned char, 7>{199, 199, 12, 31, 24, 60, 60};
    const std::optional<CalendarDate> date = al_days_to_date(day);
    if (!date) return std::nullopt;
    // 2024-03-15 becomes 120, 124, 3, 15, 1, 1, 1; the three ones are midnight, as hour, minute
    // and second are stored plus 1.
    return std::array<unsigned char, 7>{static_cast<unsigned char>(date->year / 100 + 100),
                                        static_cast<unsigned char>(date->year % 100 + 100),
                                        static_cast<unsigned char>(date->month),
                                        static_cast<unsigned char>(date->day),
                                        1,
                                        1,
                                        1};
}

int32_t ora_day_of_date(const unsigned char* date) {
    // Must come before the year check, which would call such an early date invalid. Only century,
    // year, month and day are compared, so the time of day does not matter.
    if (std::memcmp(date, kOraLowestDate, 4) == 0) return kNoDay;
    const int year = (date[0] - 100) * 100 + (date[1] - 100);
    if (year < 1 || date[2] < 1 || date[2] > 12 || date[3] < 1 || date[3] > days_in_month(year, date[2])) {
        return kInvalidDay;
    }
    return al_date_to_days(year, date[2], date[3]);
}

// Gives the Oracle type and the size in bytes for a value type. A length of 0 takes the configured
// maximum instead. An unknown type is reported and gives nothing.
std::optional<DatabaseType> ora_info_by_type(ValueType type, int32_t length) {
    const dbs_server_property& p = dbs_properties();
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort: return DatabaseType{SQLT_INT, 2};
        case ValueType::kLong: return DatabaseType{SQLT_INT, 4};
        case ValueType::kFloat: return DatabaseType{SQLT_FLT, 4};
        case ValueType::kDouble: return DatabaseType{SQLT_FLT, 8};
        case ValueType::kString:
            // Two bytes per character: a length of 40 gives 80 bytes here, against 40 in the plain
            // form below.
            if (national_strings()) return DatabaseType{kOraNationalText, length == 0 ? p.max_column_size : length * 2};
            return DatabaseType{SQLT_AFC, length == 0 ? p.max_column_size : length};
        case ValueType::kTstring:
            // TSS text is sized the other way, at half its record length: 40 bytes give 20.
            if (unicode()) return DatabaseType{kOraNationalText, length == 0 ? p.max_column_size : length / 2};
            return DatabaseType{SQLT_AFC, length == 0 ? p.max_column_size : length};
        case ValueType::kDate:
        case ValueType::kTime: return DatabaseType{SQLT_DAT, 7};
        case ValueType::kRaw: return DatabaseType{SQLT_BIN, length == 0 ? p.max_raw_column_size : length};
        case ValueType::kBlob: return DatabaseType{SQLT_BIN, kBlobLocatorSize};
        default: dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(type)}); return std::nullopt;
    }
}

int ora_info(dbs_column& column) {
    // The binary flag wins over the declared type, so a text column with that flag is described as
    // raw. column.type itself stays unchanged, and on failure so do the two database fields.
    const ValueType type = column.has(kColBinary) ? ValueType::kRaw : column.type;
    const std::optional<DatabaseType> db = ora_info_by_type(type, column.size);
    if (!db) return -1;
    column.db_type = db->type;
    column.db_size = db->size;
    return 0;
}

// Returns how many bytes to skip so that the value starts at a multiple of 8: 3 for offset 13, 0
// for offset 16. Byte data needs no gap; strings need one only when they are held as UTF-16 units.
int ora_convert_data(ValueType type, size_t offset) {
    const auto align = [&] { return static_cast<int>(((offset + 7) & ~size_t{7}) - offset); };
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kFloat:
        case ValueType::kDouble:
        case ValueType::kBlob: return align();
        case ValueType::kString: return national_strings() ? align() : 0;
        case ValueType::kTstring: return unicode() ? align() : 0;
        case ValueType::kDate:
        case ValueType::kRaw:
        case ValueType::kTime: return 0;
        default: return dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(type)});
    }
}

// Writes one variable into its row of the buffer. `number` counts from 1 and serves only the
// messages.
int ora_fill_input_bind(const qdb_var& variable, const qdb_buffer& buffer, int number, int32_t row) {
    int16_t* indicator = indicator_of(buffer, row);
    // An indicator of -1 tells Oracle that the value is null, so the value and its length are left
    // as they were. The indicator has to be set back to 0 for other values, since the buffer may
    // still hold -1 from an earlier use.
    if (has(variable, kBindNull)) {
        *indicator = -1;
        return 0;
    }
    *indicator = 0;
    const int32_t length = fill(variable, room_of(buffer, row), number, row);
    if (length < 0) return -1;
    if (uint16_t* lengths = length_of(buffer, row)) *lengths = static_cast<uint16_t>(length);
    return 0;
}

int ora_bind_input_list(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row) {
    // Stops at the first failure, when the earlier variables of the row are already written, so a
    // row that failed must not be sent. There must be a buffer entry for each variable, in the
    // same order.
    for (size_t i = 0; i < variables.size(); ++i) {
        if (ora_fill_input_bind(variables[i], buffers.entries[i], static_cast<int>(i) + 1, row) < 0) return -1;
    }
    return 0;
}

// Returns 0 to go on, -1 or the flush result after a failure, and 1 when a null in this output
// ends the result set.
int ora_fetch_output(qdb_output& output, const qdb_buffer& buffer, uint16_t code, int number, int32_t row) {
    if (code == 0) {
        output.state = ValueState::kLoaded;
        return fetch_value(output, buffer, number, row) < 0 ? -1 : 0;
    }
    // The record field is not touched for a null; only the state tells the caller, so it must be
    // looked at before the data.
    if (code == kOraNullValue) {
        output.state = ValueState::kNull;
        return output.null_ends_set ? 1 : 0;
    }
    // Codes other than the two truncation ones are passed on shifted by kNativeErrorBase, which
    // keeps Oracle's numbers apart from the driver's own.
    dbs_errno = code == kOraFetchTruncated || code == kOraNullFetch ? E_QDM_DD_CORRUPT : code + kNativeErrorBase;
    output.state = ValueState::kError;
    dbs_mesg_open("Output error");
    dbs_mesg_printf("\nError ORA-%d in fetched item.", code);
    dbs_mesg_printf("\nBind nr %d, col %s, type %d, size %d, pos %d.", number, name_of(output),
                    static_cast<int>(output.type()), output.size(), row);
    dbs_mesg_printf("\nError %d returned.", dbs_errno);
    return dbs_mesg_flush();
}

int ora_fetch_output_list(std::span<qdb_output> outputs, const qdb_buffers& buffers, std::span<const uint16_t> codes,
                          int32_t row) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Codes are laid out column by column, with one entry for each row the buffers can hold:
        // with 100 rows, the third column's code for row 5 is at 2 * 100 + 5 = 205.
        const uint16_t code = codes[i * static_cast<size_t>(buffers.rows) + static_cast<size_t>(row)];
        const int result = ora_fetch_output(outputs[i], buffers.entries[i], code, static_cast<int>(i) + 1, row);
        // A null that ends the set stops the loop just as an error does, and the outputs after it
        // keep their former state and data.
        if (result != 0) return result;
    }
    return 0;
}

// Makes readable text of a value in its buffer form, not its record form: numbers are in native
// byte order and dates are the seven Oracle bytes. The view must hold at least the bytes its type
// needs, as its size is not checked for these.
std::string ora_dump_value(std::string_view value, uint16_t external_type, ValueType type) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort: return formatted("<%d>", load_native<int16_t>(value.data()));
        case ValueType::kLong: return formatted("<%d>", load_native<int32_t>(value.data()));
        case ValueType::kFloat: return formatted("<%9.9f>", static_cast<double>(load_native<float>(value.data())));
        case ValueType::kDouble: return formatted("<%f>", load_native<double>(value.data()));
        case ValueType::kDate:
        case ValueType::kTime: {
            const auto* d = reinterpret_cast<const unsigned char*>(value.data());
            // Takes off the offsets of the DATE format: 120, 124, 3, 15, 1, 1, 1 prints as
            // 2024/03/15:00.00.00.
            return formatted("%02d%02d/%02d/%02d:%02d.%02d.%02d (ccyy/mm/dd:hh.mm.ss)", d[0] - 100, d[1] - 100, d[2],
                             d[3], d[4] - 1, d[5] - 1, d[6] - 1);
        }
        case ValueType::kRaw: return "0x" + hex_encode(value);
        case ValueType::kString:
        case ValueType::kTstring:
        case ValueType::kBlob: {
            std::string text = "'";
            // Shows at most kDumpLimit bytes and adds a note when there are more. Nul bytes are
            // written as \0, so they stay visible and do not end the text early.
            for (const char c : value.substr(0, kDumpLimit)) {
                if (c == '\0') {
                    text += "\\0";
                } else {
                    text += c;
                }
            }
            text += '\'';
            if (value.size() > kDumpLimit) text += formatted(" > %zu", kDumpLimit);
            // The bytes are not decoded, so a UTF-16 "a" appears as the letter with a \0 beside
            // it; the tag explains why.
            if (external_type & kOraNational) text += " [utf-16]";
            return text;
        }
        default: return formatted("???? [%d]", static_cast<int>(type));
    }
}

}  // namespace tarv::driver
