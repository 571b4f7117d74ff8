/*
 * Converts values between Oracle's buffers and PostgreSQL's parameters and fields. On the way in,
 * read_bind turns one row of a bind into a parameter, mostly as text that the server parses. On
 * the way out, write_define picks a writer by the define's external type, and the writer reads the
 * field's binary form through number_of, integer_of, stamp_of or text_of. Element then places the
 * result in the row's slot and fills in the length and indicator. Conversion failures come back as
 * Oracle codes, and what they mean for the fetch is decided by the caller.
 */
#include "standins/oci/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "standins/postgres/numeric_text.h"
#include "util/bytes.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::ocilib {

using namespace oci;
using postgres::Type;

namespace {

constexpr int64_t kMicroseconds = 1'000'000, kMicrosecondsPerDay = 86'400 * kMicroseconds;
// PostgreSQL counts its dates and timestamps from 1 January 2000, while the civil functions below
// count from 1970. This is the distance: 30 years of 365 days and 7 leap days.
constexpr int64_t kDaysFrom1970To2000 = 10'957;
constexpr uint16_t kOk = 0, kNoRoom = 1406;
constexpr char32_t kReplacement = 0xFFFD, kBeyondBmp = 0x10000;
/// A byte that is no part of UTF-8, such as the 0xFF of a range's highest bound, is kept as one of these code points,
/// which sort above every character, and comes back as the byte.
constexpr char32_t kStrayBytes = 0x10FF00;

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar, whose year 0 is 1 BC.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    // Years are taken to begin in March, which puts the leap day at the very end. January and
    // February therefore belong to the year before.
    year -= month <= 2;
    // An era is 400 years, after which the calendar repeats, and has 146097 days. Division
    // truncates towards zero, so years below 0 are shifted first to round down.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t of_era = year - era * 400;
    // Counts the days before a month that is numbered from March: 0 for March, 31 for April, 61
    // for May. The lengths of the months follow from the rounding, without a table.
    const int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // 719468 is the number of days from 1 March of year 0 to 1 January 1970. For 1 January 2000
    // the sum is 584388 + 145635 + 99 - 3 + 306 - 719468 = 10957.
    return era * 146097 + of_era * 365 + of_era / 4 - of_era / 100 + of_year - 719468;
}

struct Civil {
    int64_t year, month, day;
};

// The exact inverse of days_from_civil, with the same eras and the same years from March.
Civil civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t of_era = days - era * 146097;
    // The leap days before this one are taken out first, so that what is left divides evenly into
    // years of 365 days. Without that, the last days of long spans would fall into the next year.
    const int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const int64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * of_year + 2) / 153;
    const int64_t day = of_year - (153 * shifted_month + 2) / 5 + 1;
    const int64_t month = shifted_month + (shifted_month < 10 ? 3 : -9);
    // Months 1 and 2 were counted with the year before, so they get that year back.
    return {year_of_era + era * 400 + (month <= 2), month, day};
}

bool is_valid_date(int64_t year, int64_t month, int64_t day) {
    if (month < 1 || month > 12 || day < 1) return false;
    // A day that the month doesn't have rolls over into the next one: 30 February 2023 comes back
    // as 2 March, and 2 is not 30. Leap years need no rule of their own here.
    return civil_from_days(days_from_civil(year, month, day)).day == day;
}

void append_utf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
        return;
    }
    // The number of bytes after the first: 0x80 and up needs one, 0x800 and up two, 0x10000 and up
    // three.
    const int following = 1 + (c >= 0x800) + (c >= kBeyondBmp);
    // The shifted mask makes the first byte's marker: 0xC0, 0xE0 or 0xF0 for one, two or three
    // following bytes. U+20AC has two, and comes out as E2 82 AC.
    text += static_cast<char>((0xFF80 >> following & 0xF0) | c >> 6 * following);
    for (int i = following - 1; i >= 0; --i) text += static_cast<char>(0x80 | (c >> 6 * i & 0x3F));
}

/// The length of the UTF-8 sequence at the start of `text`, or 0 when it is none.
size_t sequence_length(std::string_view text) {
    // The text must not be empty. First bytes 0xC0 and 0xC1 could only begin overlong forms, and
    // those from 0xF5 up would lie beyond U+10FFFF, so they count as no sequence.
    const auto first = static_cast<uint8_t>(text.front());
    const size_t length = first < 0x80                    ? 1
                          : first >= 0xC2 && first < 0xE0 ? 2
                          : first >= 0xE0 && first < 0xF0 ? 3
                          : first >= 0xF0 && first < 0xF5 ? 4
                                                          : 0;
    // A sequence that the end of the text cuts off is none either.
    if (length == 0 || length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

char32_t decode_utf8(std::string_view sequence) {
    const auto first = static_cast<uint8_t>(sequence.front());
    // The mask keeps the first byte's own bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // A single byte is taken as it is, even above 0x7F, which from_server_text relies on for
    // malformed input.
    char32_t c = sequence.size() == 1 ? first : first & (0x7F >> sequence.size());
    for (const char byte : sequence.substr(1)) c = c << 6 | (byte & 0x3F);
    return c;
}

/// The caller's text as PostgreSQL can hold it: without NUL, and with stray bytes kept apart.
std::string to_server_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t length = sequence_length(bytes);
        if (length == 0) {
            // 0xFF becomes U+10FFFF and 0xE4 becomes U+10FFE4. Only one byte is consumed, so a
            // valid sequence right behind a stray byte is still recognised.
            append_utf8(text, kStrayBytes + static_cast<uint8_t>(bytes.front()));
            bytes.remove_prefix(1);
            continue;
        }
        // PostgreSQL's text can't contain a zero byte, so it is left out and the characters around
        // it move together.
        if (bytes.front() != '\0') text.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return text;
}

std::string wide_to_server_text(std::string_view bytes) {
    std::string text;
    // Reads whole units of two bytes in the machine's own order. An odd byte at the end is left
    // out.
    for (size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        char32_t c = load_native<char16_t>(&bytes[at]);
        if (c >= 0xD800 && c < 0xDC00 && at + 4 <= bytes.size()) {
            const char32_t low = load_native<char16_t>(&bytes[at + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra step skips the second unit.
                c = kBeyondBmp + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // A surrogate without its partner has no form in UTF-8, so it is replaced.
        if (c >= 0xD800 && c < 0xE000) c = kReplacement;
        if (c != 0) append_utf8(text, c);
    }
    return text;
}

/// The server's text as the caller's bytes, in UTF-8 or in UTF-16.
std::string from_server_text(std::string_view text, bool wide) {
    std::string bytes;
    // Enough for UTF-16 too, since a UTF-8 sequence never takes more units than it has bytes.
    bytes.reserve(text.size() * (wide ? 2 : 1));
    const auto unit = [&](char32_t u) {
        const auto wide_unit = static_cast<char16_t>(u);
        bytes.append(reinterpret_cast<const char*>(&wide_unit), 2);
    };
    while (!text.empty()) {
        // At least one byte is taken even where no sequence begins, so the loop ends on malformed
        // text as well.
        const size_t length = std::max<size_t>(sequence_length(text), 1);
        const char32_t c = decode_utf8(text.substr(0, length));
        // The reverse of to_server_text. The range starts at 0x80 because a byte below that is a
        // character in its own right and is never set apart. A wide buffer gets the byte's value
        // as one unit.
        if (c >= kStrayBytes + 0x80 && c <= kStrayBytes + 0xFF) {
            wide ? unit(c - kStrayBytes) : bytes.push_back(static_cast<char>(c - kStrayBytes));
        } else if (!wide) {
            bytes.append(text.substr(0, length));
        } else if (c >= kBeyondBmp) {
            // Splits a character beyond 16 bits into its surrogate pair: U+1F600 gives D83D and
            // DE00.
            unit(0xD800 + ((c - kBeyondBmp) >> 10));
            unit(0xDC00 + ((c - kBeyondBmp) & 0x3FF));
        } else {
            unit(c);
        }
        text.remove_prefix(length);
    }
    return bytes;
}

std::string shortest_text(double number) {
    char digits[32];
    // Without a precision, to_chars gives the shortest digits that read back as the same double,
    // such as 0.1, and it doesn't depend on the locale. 32 characters are enough for any double.
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    return std::string(digits, end);
}

std::optional<OracleError> read_date(const unsigned char* bytes, postgres::Parameter& parameter) {
    const auto text = date_text(bytes);
    if (!text) return oracle_error(kBadDate);
    parameter = {Type::kTimestamp, *text, true};
    return std::nullopt;
}

/// PostgreSQL's binary numeric: base-10000 digits after their count, weight, sign and scale.
struct Numeric {
    // Digit i is worth digit(i) times 10000 to the power of weight - i. 12345.5 has the digits 1,
    // 2345 and 5000, so its count is 3 and its weight 1.
    int16_t count = 0, weight = 0;
    uint16_t sign = 0;
    std::string_view digits;

    static constexpr uint16_t kNegative = 0x4000;

    /// Nothing for one that is cut short.
    static std::optional<Numeric> of(std::string_view bytes) {
        constexpr size_t kHead = 8;
        if (bytes.size() < kHead) return std::nullopt;
        // The digits are a view of the field's bytes and may be used only while those exist.
        Numeric numeric{load_big_endian<int16_t>(bytes.data()), load_big_endian<int16_t>(bytes.data() + 2),
                        load_big_endian<uint16_t>(bytes.data() + 4), bytes.substr(kHead)};
        // digit() doesn't check its index. This makes sure that every index below count lies
        // within the bytes.
        if (numeric.count < 0 || numeric.digits.size() < size_t{2} * static_cast<size_t>(numeric.count))
            return std::nullopt;
        return numeric;
    }
    // NaN and the infinities are marked by other values of the sign and have no digits to read.
    bool is_finite() const { return sign == 0 || sign == kNegative; }
    int digit(int i) const { return load_big_endian<int16_t>(digits.data() + 2 * i); }
};

/// A numeric without a fraction whose value fits, read straight from its digits.
std::optional<int64_t> numeric_integer(std::string_view bytes) {
    const auto numeric = Numeric::of(bytes);
    // More digits than weight + 1 means that some stand behind the decimal point: 12345.5 has 3
    // where an integer of its weight has at most 2.
    if (!numeric || !numeric->is_finite() || numeric->count > numeric->weight + 1 || numeric->weight > 4)
        return std::nullopt;
    int64_t value = 0;
    // PostgreSQL leaves out trailing zero digits, so they are put back here: 20000 comes as the
    // single digit 2 with weight 1, and gives 2 * 10000 + 0.
    for (int i = 0; i <= numeric->weight; ++i) value = value * 10'000 + (i < numeric->count ? numeric->digit(i) : 0);
    return numeric->sign == Numeric::kNegative ? -value : value;
}

/// A numeric whose digits make an integer below 2^53 and whose power of ten is at most 22, both exact as doubles, so
/// that one multiplication or division rounds their value as reading its text would.
std::optional<double> numeric_double(std::string_view bytes) {
    constexpr int64_t kExactIntegers = int64_t{1} << 53;
    constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const auto numeric = Numeric::of(bytes);
    // Four digits stay below 10^16, so the sum can't overflow before it is compared with 2^53.
    if (!numeric || !numeric->is_finite() || numeric->count > 4) return std::nullopt;
    int64_t digits = 0;
    for (int i = 0; i < numeric->count; ++i) digits = digits * 10'000 + numeric->digit(i);
    if (digits >= kExactIntegers) return std::nullopt;
    // The power of ten of the last digit. For 12345.5 the digits make 123455000 and the exponent
    // is 4 * (1 - 3 + 1) = -4, so the result is 123455000 / 10000.
    const int exponent = 4 * (numeric->weight - numeric->count + 1);
    if (exponent > 22 || exponent < -22) return std::nullopt;
    // Negative exponents divide by an exact power instead of multiplying by its inverse, which a
    // double can't hold exactly and which would round twice.
    const double magnitude = exponent >= 0 ? static_cast<double>(digits) * kPowersOfTen[exponent]
                                           : static_cast<double>(digits) / kPowersOfTen[-exponent];
    return numeric->sign == Numeric::kNegative ? -magnitude : magnitude;
}

/// A field as a number, whatever its type; nothing for one that is none.
std::optional<double> number_of(const postgres::Field& field) {
    // The field must not be NULL. write_define has dealt with that before any of the conversions
    // run.
    ByteReader in(*field.bytes);
    switch (field.type) {
        case Type::kSmallInteger: return in.read<int16_t>();
        case Type::kInteger: return in.read<int32_t>();
        case Type::kBigInteger: return static_cast<double>(in.read<int64_t>());
        case Type::kReal: return in.read<float>();
        case Type::kDouble: return in.read<double>();
        case Type::kBoolean: return in.read<uint8_t>();
        case Type::kNumeric: {
            if (const auto number = numeric_double(*field.bytes)) return number;
            return std::strtod(postgres::numeric_text(*field.bytes).c_str(), nullptr);
        }
        default: {
            const std::string text(trim(*field.bytes));
            char* end = nullptr;
            const double number = std::strtod(text.c_str(), &end);
            // The text has to be a number to its very end: " 12 " is trimmed and gives 12, while
            // "12abc" and an empty text give nothing.
            return !text.empty() && *end == '\0' ? std::optional(number) : std::nullopt;
        }
    }
}

/// An integer field exactly; any other number rounded.
std::optional<int64_t> integer_of(const postgres::Field& field) {
    ByteReader in(*field.bytes);
    switch (field.type) {
        case Type::kSmallInteger: return in.read<int16_t>();
        case Type::kInteger: return in.read<int32_t>();
        case Type::kBigInteger: return in.read<int64_t>();
        case Type::kNumeric:
            // Goes straight from the digits, because a detour through a double would lose the last
            // digits of integers beyond 2^53. What has a fraction or is too large goes on to the
            // rounding below.
            if (const auto integer = numeric_integer(*field.bytes)) return integer;
            break;
        default: break;
    }
    const auto number = number_of(field);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    // Halves are rounded away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(*number);
    // 2^63 itself is excluded, since the largest int64_t is one less. Casting a double outside the
    // range would be undefined.
    if (!(rounded >= -0x1p63 && rounded < 0x1p63)) return std::nullopt;
    return static_cast<int64_t>(rounded);
}

struct Stamp {
    int64_t microseconds;  // since 1 January 2000
};

std::optional<Stamp> stamp_of(const postgres::Field& field) {
    ByteReader in(*field.bytes);
    // Both kinds of timestamp arrive as microseconds since 2000, the one with a zone in UTC. A
    // date arrives as a count of days.
    if (field.type == Type::kTimestamp || field.type == Type::kTimestampWithZone) return Stamp{in.read<int64_t>()};
    if (field.type == Type::kDate) return Stamp{in.read<int32_t>() * kMicrosecondsPerDay};
    return std::nullopt;
}

std::string stamp_text(Stamp stamp) {
    // The time of day has to be positive for moments before 2000 too. One microsecond before 2000
    // gives 86,399,999,999, and taking that away leaves exactly day -1, which is 31 December 1999.
    const int64_t of_day = (stamp.microseconds % kMicrosecondsPerDay + kMicrosecondsPerDay) % kMicrosecondsPerDay;
    const Civil date = civil_from_days((stamp.microseconds - of_day) / kMicrosecondsPerDay + kDaysFrom1970To2000);
    const int64_t seconds = of_day / kMicroseconds;
    // Year 0 of the calendar is 1 BC, so year -43 is printed as 0044 with BC behind it. Fractions
    // of a second are left out.
    const bool bc = date.year <= 0;
    return formatted("%04lld-%02lld-%02lld %02lld:%02lld:%02lld%s",
                     static_cast<long long>(bc ? 1 - date.year : date.year), static_cast<long long>(date.month),
                     static_cast<long long>(date.day), static_cast<long long>(seconds / 3600),
                     static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), bc ? " BC" : "");
}

/// A field as text for a buffer of text.
std::optional<std::string> text_of(const postgres::Field& field) {
    const std::string_view bytes = *field.bytes;
    switch (field.type) {
        case Type::kSmallInteger:
        case Type::kInteger:
        // integer_of gives a value for each of these three types, so the result can be used
        // without a test.
        case Type::kBigInteger: return std::to_string(*integer_of(field));
        case Type::kReal:
        case Type::kDouble: return shortest_text(*number_of(field));
        case Type::kNumeric: return postgres::numeric_text(bytes);
        case Type::kBoolean: return std::string(bytes.front() ? "1" : "0");
        case Type::kTimestamp:
        case Type::kTimestampWithZone:
        case Type::kDate: return stamp_text(*stamp_of(field));
        // Binary data in a text buffer appears as upper-case hexadecimal digits, as Oracle
        // converts a RAW: the bytes 0A FF give "0AFF".
        case Type::kBytes: return to_upper(hex_encode(bytes));
        case Type::kInterval: return std::nullopt;
        default: return std::string(bytes);
    }
}

/// One row's element of a define, with what goes beside it.
class Element {
public:
    Element(const OCIDefine& define, size_t row) : define_(define), row_(row) {}

    // The rows of a define lie side by side, each as wide as the define's size, so row 3 of a size
    // of 10 begins at byte 30.
    char* data() const { return define_.value + row_ * define_.size; }
    size_t size() const { return define_.size; }

    // Copies what fits and reports kNoRoom if something was cut off. The shortened value is in the
    // buffer even then, and set() has noted both lengths.
    uint16_t put(std::string_view bytes, bool pad_with_blanks = false, bool wide = false) {
        const size_t room = size();
        const size_t length = std::min(bytes.size(), room);
        std::memcpy(data(), bytes.data(), length);
        size_t written = length;
        if (pad_with_blanks && !wide) {
            std::memset(data() + written, ' ', room - written);
            written = room;
        }
        // A wide blank takes two bytes. If one byte is left over at the end, it is not written.
        for (; pad_with_blanks && wide && written + 2 <= room; written += 2)
            store_native<char16_t>(data() + written, u' ');
        set(written, bytes.size());
        return bytes.size() > room ? kNoRoom : kOk;
    }
    template <class T>
    uint16_t put_native(T value) {
        // A number is not cut short: if its type is wider than the element, nothing is written.
        if (sizeof value > size()) return kNoRoom;
        store_native(data(), value);
        set(sizeof value, sizeof value);
        return kOk;
    }
    // The indicator is 0 for a whole value and otherwise its full length, capped at 32767. Twelve
    // bytes in an element of ten give the length 10 and the indicator 12.
    void set(size_t written, size_t whole) {
        if (define_.lengths) define_.lengths[row_] = static_cast<uint16_t>(written);
        if (define_.indicators) {
            define_.indicators[row_] = whole <= written ? 0 : static_cast<int16_t>(std::min<size_t>(whole, 0x7FFF));
        }
    }

private:
    // A reference to the caller's define, so an Element must not live longer than the call that
    // made it.
    const OCIDefine& define_;
    size_t row_;
};

template <class T>
uint16_t put_integer(Element& element, int64_t number) {
    // The range is tested before the cast, which would otherwise wrap: 300 for a one-byte element
    // is an overflow and not 44.
    if (number < std::numeric_limits<T>::lowest() || number > std::numeric_limits<T>::max()) return kIntegerOverflow;
    return element.put_native(static_cast<T>(number));
}

uint16_t write_integer(Element& element, const postgres::Field& field) {
    const auto number = integer_of(field);
    if (!number) return kBadDate;
    // The width of the buffer alone decides the integer type, whatever type the field has.
    switch (element.size()) {
        case 1: return put_integer<int8_t>(element, *number);
        case 2: return put_integer<int16_t>(element, *number);
        case 4: return put_integer<int32_t>(element, *number);
        case 8: return put_integer<int64_t>(element, *number);
        default: return kBadVariable;
    }
}

uint16_t write_float(Element& element, const postgres::Field& field) {
    const auto number = number_of(field);
    if (!number) return kBadDate;
    if (element.size() == sizeof(float)) return element.put_native(static_cast<float>(*number));
    if (element.size() == sizeof(double)) return element.put_native(*number);
    return kBadVariable;
}

uint16_t write_date(Element& element, const postgres::Field& field) {
    const auto stamp = stamp_of(field);
    if (!stamp || element.size() < 7) return stamp ? kNoRoom : kBadDate;
    const int64_t of_day = (stamp->microseconds % kMicrosecondsPerDay + kMicrosecondsPerDay) % kMicrosecondsPerDay;
    const Civil date = civil_from_days((stamp->microseconds - of_day) / kMicrosecondsPerDay + kDaysFrom1970To2000);
    // Year 0 of the calendar, 1 BC, becomes -1, and -43 becomes -44.
    const int64_t year = date.year <= 0 ? date.year - 1 : date.year;  // Oracle's years have no 0
    const int64_t seconds = of_day / kMicroseconds;
    // Oracle's seven bytes: century and year plus 100, month, day, then hour, minute and second
    // plus 1. 2024-02-29 13:05:09 gives 120, 124, 2, 29, 14, 6, 10. For 44 BC the first two are
    // 100 and 56, as both parts of -44 keep its sign.
    const unsigned char bytes[7] = {
        static_cast<unsigned char>(year / 100 + 100),   static_cast<unsigned char>(year % 100 + 100),
        static_cast<unsigned char>(date.month),         static_cast<unsigned char>(date.day),
        static_cast<unsigned char>(seconds / 3600 + 1), static_cast<unsigned char>(seconds / 60 % 60 + 1),
        static_cast<unsigned char>(seconds % 60 + 1)};
    return element.put({reinterpret_cast<const char*>(bytes), sizeof bytes});
}

uint16_t write_interval(Element& element, const postgres::Field& field) {
    if (field.type != Type::kInterval || element.size() < sizeof(OCIInterval*)) return kBadDate;
    // The element holds a pointer to a descriptor that must exist before the fetch. The descriptor
    // is filled, and the pointer stays as it is.
    auto* interval = load_native<OCIInterval*>(element.data());
    if (!interval) return kBadVariable;
    ByteReader in(*field.bytes);
    const auto microseconds = in.read<int64_t>();
    const auto days = in.read<int32_t>();
    const auto months = in.read<int32_t>();
    // Months have no fixed length, so each counts as 30 days: 1 month, 2 days and 1 second give 32
    // days and 1,000,000 microseconds.
    interval->microseconds = microseconds + (days + months * int64_t{30}) * kMicrosecondsPerDay;
    element.set(sizeof interval, sizeof interval);
    return kOk;
}

uint16_t write_locator(Element& element, const postgres::Field& field, const std::optional<LobSource>& source) {
    if (field.type != Type::kBytes || element.size() < sizeof(OCILobLocator*)) return kBadDate;
    auto* locator = load_native<OCILobLocator*>(element.data());
    // The element must already point to a LOB locator, which is then overwritten as a whole, so
    // nothing of an earlier row stays in it.
    if (!locator || locator->type != OCI_DTYPE_LOB) return kBadLocator;
    *locator = {{OCI_DTYPE_LOB}};
    // Without a source the locator carries just the value. Its table is empty, and change_lob
    // refuses to change it.
    if (source) {
        locator->session = source->session;
        locator->table = *source->table;
        locator->column = *source->column;
        locator->row_id = source->row_id;
    }
    locator->value = *field.bytes;
    element.set(sizeof locator, sizeof locator);
    return kOk;
}

uint16_t write_text_bytes(Element& element, const OCIDefine& define, std::string_view bytes) {
    switch (define.external_type) {
        case SQLT_AFC: return element.put(bytes, true, define.is_national());
        case SQLT_STR: {
            if (element.size() == 0) return kNoRoom;
            // One byte is kept for the closing zero, which counts in neither length. "abcdef" in
            // an element of 5 becomes "abcd" with the zero, the length 4 and the indicator 6.
            const size_t room = element.size() - 1;
            const size_t length = std::min(bytes.size(), room);
            std::memcpy(element.data(), bytes.data(), length);
            element.data()[length] = '\0';
            element.set(length, bytes.size());
            return bytes.size() > room ? kNoRoom : kOk;
        }
        default: return element.put(bytes);
    }
}

// The bytes of these types are the text itself. The other types are in binary form and have to go
// through text_of.
bool is_text_type(Type type) {
    return type == Type::kText || type == Type::kVaryingText || type == Type::kPaddedText || type == Type::kUnknown;
}

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

uint16_t write_text(Element& element, const OCIDefine& define, const postgres::Field& field) {
    // Nearly every text is ASCII, which goes into a narrow buffer as it is.
    if (!define.is_national() && is_text_type(field.type) && is_ascii(*field.bytes)) {
        return write_text_bytes(element, define, *field.bytes);
    }
    const auto text = text_of(field);
    // text_of has no text for an interval, so a text buffer can't receive one.
    if (!text) return kBadDate;
    return write_text_bytes(element, define, from_server_text(*text, define.is_national()));
}

}  // namespace

std::optional<std::string> date_text(const unsigned char* bytes) {
    // Undoes what write_date does: 120 and 124 give 20 * 100 + 24 = 2024, and 100 and 56 give -44.
    const int year = (bytes[0] - 100) * 100 + (bytes[1] - 100);
    const int month = bytes[2], day = bytes[3], hour = bytes[4] - 1, minute = bytes[5] - 1, second = bytes[6] - 1;
    // From Oracle's count without a year 0 to the calendar's with one, so that -1 becomes 0. The
    // check of the date needs this, because leap years before Christ are found by the calendar's
    // year.
    const int civil_year = year < 0 ? year + 1 : year;
    // Accepts the years that Oracle has, from 4712 BC to 9999. Since 1 was taken from the bytes of
    // the time, a zero byte there gives -1 and is refused.
    if (year == 0 || year < -4712 || year > 9999 || !is_valid_date(civil_year, month, day) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    return formatted("%04d-%02d-%02d %02d:%02d:%02d%s", std::abs(year), month, day, hour, minute, second,
                     year < 0 ? " BC" : "");
}

std::optional<OracleError> read_bind(const OCIBind& bind, size_t row, postgres::Parameter& parameter) {
    // A negative indicator means NULL. It is tested first, so the value's buffer is not looked at
    // and may hold anything.
    if (bind.indicators && bind.indicators[row] < 0) {
        parameter = {Type::kUnknown, std::nullopt, true};
        return std::nullopt;
    }
    const char* value = bind.value + row * std::max(bind.size, 0);
    // Without an array of lengths, each value is taken to fill its whole element.
    const size_t stated = bind.lengths ? bind.lengths[row] : static_cast<size_t>(std::max(bind.size, 0));
    switch (bind.external_type) {
        case SQLT_INT: {
            int64_t number = 0;
            switch (bind.size) {
                case 1: number = load_native<int8_t>(value); break;
                case 2: number = load_native<int16_t>(value); break;
                case 4: number = load_native<int32_t>(value); break;
                case 8: number = load_native<int64_t>(value); break;
                default: return oracle_error(kBadVariable);
            }
            // Integers of every width are sent as numeric, so the server sees the same type
            // whichever buffer the caller uses.
            parameter = {Type::kNumeric, std::to_string(number), true};
            return std::nullopt;
        }
        case SQLT_FLT: {
            // A size that is neither a float's nor a double's gives NaN, which the next line
            // refuses along with real NaNs and infinities.
            const double number = bind.size == sizeof(float)    ? load_native<float>(value)
                                  : bind.size == sizeof(double) ? load_native<double>(value)
                                                                : std::nan("");
            if (!std::isfinite(number)) return oracle_error(kNumericOverflow);
            parameter = {Type::kNumeric, shortest_text(number), true};
            return std::nullopt;
        }
        case SQLT_DAT:
            if (bind.size < 7) return oracle_error(kBadDate);
            return read_date(reinterpret_cast<const unsigned char*>(value), parameter);
        // Taken by its stated length and not up to a zero byte, as binary data may contain zeros.
        case SQLT_BIN: parameter = {Type::kBytes, std::string(value, stated), false}; return std::nullopt;
        case SQLT_INTERVAL_DS: {
            // The buffer holds a pointer to the interval and not the interval itself.
            const auto* interval = bind.size >= 8 ? load_native<const OCIInterval*>(value) : nullptr;
            if (!interval) return oracle_error(kBadVariable);
            parameter = {Type::kInterval,
                         formatted("%lld microseconds", static_cast<long long>(interval->microseconds)), true};
            return std::nullopt;
        }
        case SQLT_CHR:
        case SQLT_AFC:
        case SQLT_STR: {
            // SQLT_STR ends at its first zero byte, or at the end of the buffer if there is none.
            // The other two are taken by their stated length.
            std::string_view bytes(value, bind.external_type == SQLT_STR ? strnlen(value, bind.size) : stated);
            std::string text = bind.is_national() ? wide_to_server_text(bytes) : to_server_text(bytes);
            const bool empty = bytes.empty();
            // Oracle treats an empty string as NULL, so it is sent as one. The type is left
            // unknown for the server to infer from the context, and read_row may then change a
            // CHAR to padded text.
            parameter = {Type::kUnknown, empty ? std::nullopt : std::optional(std::move(text)), true};
            return std::nullopt;
        }
        default: return oracle_error(kBadVariable);
    }
}

uint16_t write_define(const OCIDefine& define, size_t row, const postgres::Field& field,
                      const std::optional<LobSource>& source) {
    Element element(define, row);
    // For a NULL the value's buffer keeps what it held. kNullFetched is returned even if an
    // indicator shows the NULL, and fetch decides whether that is an error.
    if (!field.bytes) {
        if (define.indicators) define.indicators[row] = -1;
        if (define.lengths) define.lengths[row] = 0;
        return kNullFetched;
    }
    switch (define.external_type) {
        case SQLT_INT: return write_integer(element, field);
        case SQLT_FLT: return write_float(element, field);
        case SQLT_DAT: return write_date(element, field);
        case SQLT_BIN:
            // Bytes are copied as they are. A field of any other type is written into the binary
            // buffer as its text.
            return field.type == Type::kBytes ? element.put(*field.bytes) : write_text(element, define, field);
        case SQLT_BLOB: return write_locator(element, field, source);
        case SQLT_INTERVAL_DS: return write_interval(element, field);
        case SQLT_CHR:
        case SQLT_AFC:
        case SQLT_STR: return write_text(element, define, field);
        default: return kBadVariable;
    }
}

}  // namespace tarv::ocilib
