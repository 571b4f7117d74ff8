/*
 * Turns the texts of literal tokens into the numbers and bytes they stand for. The number, date,
 * timestamp, interval and enumeration conversions throw SQLExSyntaxError with the caller's line;
 * the three string conversions report no error. Dates, timestamps and intervals are read with one
 * position that read_number moves past each run of digits, so the separator checks between those
 * calls must stay in order. Text for sql_unescape has to pass through sql_unquote first.
 */
#include "sql/parser/literals.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "db/dictionary/enumerations.h"
#include "env/time/time_zone.h"
#include "sql/base/exceptions.h"
#include "util/calendar.h"

namespace tarv {
namespace {

constexpr unsigned char kFourByteLead = 0x9B;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

/// Reads decimal digits at `at`, which must start with one; nothing when there is no digit or the number passes
/// 2147483647.
std::optional<int32_t> read_number(std::string_view text, size_t& at) {
    if (at >= text.size() || !is_digit(text[at])) return std::nullopt;
    int64_t value = 0;
    bool too_large = false;
    // Digits are consumed even after the limit is passed, so `at` ends behind the whole run in
    // either case. Resetting the value keeps the 64-bit sum from overflowing on long runs, and the
    // flag remembers the failure: 2147483648 is flagged at its last digit.
    for (; at < text.size() && is_digit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            too_large = true;
            value = 0;
        }
    }
    if (too_large) return std::nullopt;
    return static_cast<int32_t>(value);
}

bool is_quote(char c) {
    return c == '\'' || c == '"';
}

/// The value of one hexadecimal digit as the escape rules count it: digits by their value, anything else by its
/// lower-case code minus 87.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // 'F' becomes 'f', 102 - 87 = 15. The cast keeps bytes above 127 from counting as negative
    // codes where char is signed.
    return static_cast<unsigned char>(lower) - 87;
}

}  // namespace

int32_t sql_integer_literal_value(std::string_view text, int32_t line) {
    std::string digits(text);
    // strtoll needs a terminated string, hence the copy, and it sets errno only on failure, so an
    // older ERANGE has to be cleared first.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(digits.c_str(), &end, 10);
    // Four cases fail here: a value beyond 64 bits, no digits at all, text left over after the
    // number, and a value such as 3000000000 that strtoll accepts but 32 bits cannot hold.
    if (errno == ERANGE || end == digits.c_str() || *end != '\0' || value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min())
        throw SQLExSyntaxError("42I05", "The value of the numeric literal '" + digits + "' is out of range", line);
    return static_cast<int32_t>(value);
}

double sql_real_literal_value(std::string_view text, int32_t line) {
    std::string digits(text);
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(digits.c_str(), &end);
    // ERANGE is how strtod reports a magnitude too large for a double; the other two tests refuse
    // empty text and trailing characters.
    if (errno == ERANGE || end == digits.c_str() || *end != '\0')
        throw SQLExSyntaxError("42I05", "The value of the numeric literal '" + digits + "' is out of range", line);
    return value;
}

std::string sql_unquote(std::string_view quoted) {
    std::string result;
    // Without room for two quotes there is no content. The check also keeps `last - 1` below from
    // wrapping around on empty input.
    if (quoted.size() < 2) return result;
    char quote = quoted.front();
    size_t last = quoted.size() - 1;
    result.reserve(last - 1);
    for (size_t at = 1; at < last; ++at) {
        char c = quoted[at];
        // The lead byte is compared as unsigned because a signed char would hold it as a negative
        // number. Copying the group whole keeps a following byte that equals the quote from being
        // taken for a doubled quote. The loop's own step supplies the fourth advance.
        if (static_cast<unsigned char>(c) == kFourByteLead) {
            for (size_t n = 0; n < 4 && at + n < last; ++n) result += quoted[at + n];
            at += 3;
            continue;
        }
        // The first quote of a pair is dropped and the byte after it kept, so 'it''s' gives it's.
        // A lone quote right before the closing one adds nothing.
        if (c == quote) {
            ++at;
            if (at >= last) break;
            c = quoted[at];
        }
        result += c;
    }
    return result;
}

std::string sql_unescape(std::string_view text) {
    std::string result;
    for (size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        // A backslash that is the last character has nothing to escape and is kept as it stands.
        if (c != '\\' || at + 1 >= text.size()) {
            result += c;
            continue;
        }
        // Two characters must follow the x: \x41 gives 4 * 16 + 1 = 65, the letter A. With fewer,
        // as in \x4 at the end, the other branch drops only the backslash and x4 remains.
        if (text[at + 1] == 'x' && at + 3 < text.size()) {
            result += static_cast<char>(hex_value(text[at + 2]) * 16 + hex_value(text[at + 3]));
            at += 3;
        } else {
            // No letter but x has a special meaning, so \n gives the letter n and not a line feed.
            result += text[at + 1];
            ++at;
        }
    }
    // The cut comes after all escapes are resolved, so a zero byte written as \x00 ends the result
    // too: ab\x00cd gives ab.
    size_t zero = result.find('\0');
    if (zero != std::string::npos) result.resize(zero);
    return result;
}

std::string sql_raw_literal_bytes(std::string_view text) {
    // X, the quote, the digits, the quote.
    std::string_view digits = text.size() >= 3 ? text.substr(2, text.size() - 3) : std::string_view();
    // The count is rounded up so that an odd last digit gets its own byte, and the zero fill lets
    // the halves be merged with OR. X'ABC' has three digits and gives the two bytes AB and C0.
    std::string bytes((digits.size() + 1) / 2, '\0');
    for (size_t n = 0; n < digits.size(); ++n) {
        int value = hex_value(digits[n]);
        bytes[n / 2] = static_cast<char>(static_cast<unsigned char>(bytes[n / 2]) | (n % 2 == 0 ? value << 4 : value));
    }
    return bytes;
}

int32_t sql_date_literal_value(std::string_view quoted, int32_t line) {
    auto invalid = [&]() -> SQLExSyntaxError {
        return SQLExSyntaxError("42I84", "Invalid date string " + std::string(quoted), line);
    };
    // Starts behind the opening quote. read_number takes neither signs nor blanks but accepts any
    // count of digits, so '2024-1-5' has the right form, while a number beyond 32 bits counts as a
    // wrong form.
    size_t at = 1;
    std::optional<int32_t> year = read_number(quoted, at);
    if (!year || at >= quoted.size() || quoted[at] != '-') throw invalid();
    ++at;
    std::optional<int32_t> month = read_number(quoted, at);
    if (!month || at >= quoted.size() || quoted[at] != '-') throw invalid();
    ++at;
    std::optional<int32_t> day = read_number(quoted, at);
    // The closing quote must be the very last byte, so nothing may follow the day.
    if (!day || at + 1 != quoted.size() || !is_quote(quoted[at])) throw invalid();
    al_daynum days = al_date_to_days(*year, *month, *day);
    // A negative day number is the calendar's sign that the date does not exist.
    if (days < 0)
        throw SQLExSyntaxError("42I24", "Date string " + std::string(quoted) + " does not represent a valid date",
                               line);
    return days;
}

int64_t sql_timestamp_literal_value(std::string_view quoted, bool utc, int32_t line) {
    auto invalid = [&]() -> SQLExSyntaxError {
        return SQLExSyntaxError("42I78", "Invalid timestamp string " + std::string(quoted), line);
    };
    auto out_of_range = [&]() -> SQLExSyntaxError {
        return SQLExSyntaxError(
            "42I77", "Timestamp string " + std::string(quoted) + " does not represent a valid timestamp", line);
    };
    size_t at = 1;
    int32_t fields[6];
    const char separators[] = {'-', '-', ' ', ':', ':'};
    // Reads year, month, day, hour, minute and second in turn; separators[n] is what must follow
    // field n. The seconds have no separator, only the closing quote that is checked after the
    // loop.
    for (int n = 0; n < 6; ++n) {
        std::optional<int32_t> value = read_number(quoted, at);
        if (!value) throw invalid();
        fields[n] = *value;
        if (n < 5) {
            if (at >= quoted.size() || quoted[at] != separators[n]) throw invalid();
            ++at;
        }
    }
    if (at + 1 != quoted.size() || !is_quote(quoted[at])) throw invalid();
    // Only upper limits are tested for the time fields because read_number cannot return a
    // negative number. A second of 60 is refused. Testing before the conversion keeps impossible
    // fields out of the tm structure.
    if (fields[3] > 23 || fields[4] > 59 || fields[5] > 59 || al_date_to_days(fields[0], fields[1], fields[2]) < 0)
        throw out_of_range();
    std::tm time{};
    // A tm counts years from 1900 and months from 0, so 2024-3-15 is stored as 124, 2 and 15.
    time.tm_year = fields[0] - 1900;
    time.tm_mon = fields[1] - 1;
    time.tm_mday = fields[2];
    time.tm_hour = fields[3];
    time.tm_min = fields[4];
    time.tm_sec = fields[5];
    // -1 leaves it to the conversion to find out whether daylight saving time applies at that
    // local time; UTC has none.
    time.tm_isdst = utc ? 0 : -1;
    // The conversion answers nothing for a time that it cannot represent: 2^31 and later, or a local time that the
    // zone skips. A time before 1970 comes back negative.
    std::optional<int64_t> seconds = utc ? tz_timegm(time) : tz_mktime(time);
    if (!seconds || *seconds > std::numeric_limits<int32_t>::max()) throw out_of_range();
    // A local time can fall here although it reads as 1970: '1970-1-1 0:0:0' in a zone one hour
    // ahead of UTC is -3600.
    if (*seconds < 0)
        throw SQLExSyntaxError(
            "22501",
            "Timestamp " + std::string(quoted) + " is out of range. Its UTC value should be at least 1970-1-1 0:0:0",
            line);
    return *seconds;
}

int32_t sql_interval_literal_value(std::string_view text, int32_t line) {
    auto invalid = [&]() -> SQLExSyntaxError {
        return SQLExSyntaxError("42I92", "Invalid interval string " + std::string(text), line);
    };
    // read_number answers nothing both for a missing digit and for a number that is too large.
    // Testing the first digit here leaves only the second case for the message below.
    if (text.size() < 2 || !is_digit(text[1])) throw invalid();
    size_t at = 1;
    std::optional<int32_t> value = read_number(text, at);
    if (!value)
        throw SQLExSyntaxError("42I92", "The value of the interval literal '" + std::string(text) + "' is out of range",
                               line);
    // What follows the closing quote is not examined, since the text runs on to the end of the
    // unit's keyword.
    if (at >= text.size() || text[at] != '\'') throw invalid();
    return *value;
}

int32_t sql_enum_literal_value(std::string_view name, int32_t line) {
    int32_t value = 0;
    // The returned pointer only tells whether the constant exists; its number arrives through
    // `value`.
    if (qpd_find_domain(name, &value) == nullptr)
        throw SQLExSyntaxError("42I28", "Unknown enum value '" + std::string(name) + "'", line);
    return value;
}

}  // namespace tarv
