#include "standins/esql/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "standins/call_level/buffers.h"
#include "standins/postgres/numeric_text.h"
#include "standins/postgres/padded_text.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::esqllib {
namespace {

/// The mark in front of a stored text's padding, which no plain text holds.
constexpr std::string_view kStoredEndMark = "\x1f\u2029";

using namespace esql;
using postgres::Type;

constexpr int64_t kMicroseconds = 1'000'000;
constexpr int64_t kSecondsBefore2000 = 946'684'800;
constexpr Oid kOid = 26, kName = 19, kUnknownType = 705;

al_daynum day_zero() {
    static const al_daynum zero = al_date_to_days(1899, 12, 31);
    return zero;
}

bool is_ascii(char c) {
    return static_cast<uint8_t>(c) < 0x80;
}

bool is_type(Oid type, Type wanted) {
    return type == static_cast<Oid>(wanted);
}

bool is_integer_type(Oid type) {
    return is_type(type, Type::kSmallInteger) || is_type(type, Type::kInteger) || is_type(type, Type::kBigInteger) ||
           type == kOid;
}

std::string shortest_text(double number, int digits) {
    return formatted("%.*g", digits, number);
}

std::optional<InformixError> number_parameter(double number, bool integral, Oid type, postgres::Parameter& value) {
    if (is_type(type, Type::kDate)) {
        if (!integral || number < -693594 || number > 2958464) return informix_error(-1263);
        value.bytes = date_text(static_cast<int32_t>(number));
    } else if (integral || is_integer_type(type)) {
        if (!std::isfinite(number)) return informix_error(-1215);
        value.bytes = std::to_string(std::llround(number));
    } else {
        value.bytes = shortest_text(number, 17);
    }
    return std::nullopt;
}

std::string text_of(const DescriptorEntry& entry) {
    const std::string_view bytes(entry.data, std::max(entry.length, 0));
    if (entry.type == kHostFixedText) return std::string(bytes);
    return std::string(up_to_nul(bytes));
}

std::string interval_parameter(const Interval& interval) {
    if ((interval.qualifier >> 4 & 0xF) < kFieldDay)
        return formatted("%lld months", (long long)interval.months_or_seconds);
    const double seconds = static_cast<double>(interval.months_or_seconds) + interval.microseconds / 1e6;
    return formatted("%.6f seconds", seconds);
}

// The number's representation of NULL, where a variable has no indicator.
void write_null(const DescriptorEntry& entry) {
    switch (entry.type) {
        case kHostShort: store_native<int16_t>(entry.data, std::numeric_limits<int16_t>::min()); break;
        case kHostInteger: store_native<int32_t>(entry.data, std::numeric_limits<int32_t>::min()); break;
        case kHostFloat:
        case kHostDouble: std::memset(entry.data, 0xFF, entry.type == kHostFloat ? 4 : 8); break;
        default:
            if (entry.length > 0) entry.data[0] = '\0';
    }
}

std::optional<double> number_of(const postgres::Field& field) {
    const std::string_view bytes = *field.bytes;
    ByteReader in(bytes);
    switch (field.type) {
        case Type::kSmallInteger: return in.read<int16_t>();
        case Type::kInteger: return in.read<int32_t>();
        case Type::kBigInteger: return static_cast<double>(in.read<int64_t>());
        case Type::kReal: return std::bit_cast<float>(in.read<uint32_t>());
        case Type::kDouble: return std::bit_cast<double>(in.read<uint64_t>());
        case Type::kNumeric: return std::strtod(postgres::numeric_text(bytes).c_str(), nullptr);
        case Type::kBoolean: return bytes == std::string_view("\1", 1) ? 1 : 0;
        case Type::kDate: return in.read<int32_t>() + kDaysBefore2000;
        default:
            if (static_cast<Oid>(field.type) == kOid) return in.read<uint32_t>();
            const std::string text(trim(bytes));
            char* end = nullptr;
            const double number = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0') return std::nullopt;
            return number;
    }
}

std::string timestamp_text(int64_t microseconds) {
    const int64_t seconds = microseconds / kMicroseconds - (microseconds % kMicroseconds < 0);
    const int64_t fraction = microseconds - seconds * kMicroseconds;
    const int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0);
    const int64_t in_day = seconds - days * kSecondsPerDay;
    std::string text = date_text(static_cast<int32_t>(days + kDaysBefore2000)) +
                       formatted(" %02d:%02d:%02d", int(in_day / 3600), int(in_day / 60 % 60), int(in_day % 60));
    if (fraction != 0) text += formatted(".%06lld", (long long)fraction);
    return text;
}

std::string interval_text(int64_t microseconds, int32_t days, int32_t months) {
    if (months != 0) return formatted("%d-%02d", months / 12, std::abs(months % 12));
    const int64_t whole = microseconds + days * kSecondsPerDay * kMicroseconds;
    const int64_t size = std::abs(whole) / kMicroseconds;
    return formatted("%s%lld %02d:%02d:%02d", whole < 0 ? "-" : "", (long long)(size / kSecondsPerDay),
                     int(size / 3600 % 24), int(size / 60 % 60), int(size % 60));
}

/// A field as text, as a text variable takes it.
std::string text_of(const postgres::Field& field) {
    const std::string_view bytes = *field.bytes;
    ByteReader in(bytes);
    switch (field.type) {
        case Type::kPaddedText: return postgres::from_stored_text(bytes);
        case Type::kSmallInteger:
        case Type::kInteger:
        case Type::kBigInteger: return std::to_string(static_cast<int64_t>(*number_of(field)));
        case Type::kReal: return shortest_text(*number_of(field), 7);
        case Type::kDouble: return shortest_text(*number_of(field), 15);
        case Type::kNumeric: return postgres::numeric_text(bytes);
        case Type::kBoolean: return bytes == std::string_view("\1", 1) ? "t" : "f";
        case Type::kDate: {
            int year, month, day;
            if (!split_date(in.read<int32_t>() + kDaysBefore2000, year, month, day)) return "invalid";
            return formatted("%02d/%02d/%04d", month, day, year);
        }
        case Type::kTimestamp: return timestamp_text(in.read<int64_t>());
        case Type::kInterval: {
            const auto microseconds = in.read<int64_t>();
            const auto days = in.read<int32_t>();
            return interval_text(microseconds, days, in.read<int32_t>());
        }
        default:
            if (static_cast<Oid>(field.type) == kOid) return std::to_string(in.read<uint32_t>());
            return std::string(bytes);
    }
}

/// A time value is as long as its type: an entry of length 0 holds one, any other must have room for it.
bool holds(const DescriptorEntry& entry, size_t size) {
    return entry.length == 0 || entry.length >= static_cast<int32_t>(size);
}

std::optional<InformixError> write_datetime(const DescriptorEntry& entry, const postgres::Field& field, int modifier) {
    if (field.type != Type::kTimestamp && field.type != Type::kDate) return informix_error(kWrongType);
    if (!holds(entry, sizeof(DateTime))) return informix_error(kWrongType);
    ByteReader in(*field.bytes);
    const int64_t microseconds =
        field.type == Type::kDate ? int64_t{in.read<int32_t>()} * kSecondsPerDay * kMicroseconds : in.read<int64_t>();
    DateTime value{};
    std::memcpy(&value, entry.data, sizeof value);
    if (value.qualifier == 0) {
        value.qualifier =
            modifier > 0 ? qualifier(14 + modifier, kFieldYear, static_cast<int16_t>(10 + modifier)) : kYearToSecond;
    }
    const int64_t seconds = microseconds / kMicroseconds - (microseconds % kMicroseconds < 0);
    const int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0);
    const int64_t in_day = seconds - days * kSecondsPerDay;
    int year, month, day;
    if (!split_date(static_cast<int32_t>(days + kDaysBefore2000), year, month, day)) return informix_error(-1263);
    value.year = static_cast<int16_t>(year);
    value.month = static_cast<uint8_t>(month);
    value.day = static_cast<uint8_t>(day);
    value.hour = static_cast<uint8_t>(in_day / 3600);
    value.minute = static_cast<uint8_t>(in_day / 60 % 60);
    value.second = static_cast<uint8_t>(in_day % 60);
    value.microseconds = static_cast<int32_t>(microseconds - seconds * kMicroseconds);
    std::memcpy(entry.data, &value, sizeof value);
    return std::nullopt;
}

std::optional<InformixError> write_interval(const DescriptorEntry& entry, const postgres::Field& field) {
    if (field.type != Type::kInterval || !holds(entry, sizeof(Interval))) return informix_error(kWrongType);
    ByteReader in(*field.bytes);
    const auto microseconds = in.read<int64_t>();
    const auto days = in.read<int32_t>();
    const auto months = in.read<int32_t>();
    Interval value{};
    std::memcpy(&value, entry.data, sizeof value);
    if (value.qualifier == 0) value.qualifier = months != 0 ? qualifier(4, kFieldYear, kFieldMonth) : kDay9ToSecond;
    if ((value.qualifier >> 4 & 0xF) < kFieldDay) {
        value.months_or_seconds = months;
        value.microseconds = 0;
    } else {
        const int64_t whole = microseconds + int64_t{days} * kSecondsPerDay * kMicroseconds;
        value.months_or_seconds = whole / kMicroseconds;
        value.microseconds = static_cast<int32_t>(whole % kMicroseconds);
    }
    std::memcpy(entry.data, &value, sizeof value);
    return std::nullopt;
}

std::optional<InformixError> write_text(const DescriptorEntry& entry, const postgres::Field& field, bool& truncated) {
    // Nearly every text is plain ASCII, which needs no copy before the variable's.
    std::string scratch;
    std::string_view text;
    const auto plain = field.type == Type::kPaddedText ? postgres::plain_ascii_text(*field.bytes) : std::nullopt;
    if (plain) {
        text = *plain;
    } else if (field.type == Type::kText || field.type == Type::kVaryingText) {
        // A CHAR that the server made a text of, as a UNION with a VARCHAR or a cast does, keeps its end mark.
        const bool stored = field.bytes->find(kStoredEndMark) != std::string_view::npos;
        scratch = stored ? narrow_of(postgres::from_stored_text(*field.bytes)) : narrow_of(*field.bytes);
        text = scratch;
    } else {
        scratch = narrow_of(text_of(field));
        text = scratch;
    }
    if (entry.type == kHostText) text = without_trailing_blanks(text);
    const size_t room = entry.type == kHostFixedText ? entry.length : std::max(entry.length - 1, 0);
    if (text.size() > room) {
        truncated = true;
        if (entry.indicator) *entry.indicator = static_cast<int16_t>(std::min<size_t>(text.size(), INT16_MAX));
        text = text.substr(0, room);
    }
    std::memcpy(entry.data, text.data(), text.size());
    if (entry.type == kHostFixedText) {
        std::memset(entry.data + text.size(), ' ', room - text.size());
    } else if (entry.length > 0) {
        entry.data[text.size()] = '\0';
    }
    return std::nullopt;
}

/// A number that comes in the variable's own type, as nearly every one does, goes in without a detour through a double;
/// false leaves any other to the general way.
bool write_own_number(const DescriptorEntry& entry, const postgres::Field& field) {
    const auto write = [&]<typename Number>(Type type, Number) {
        const std::string_view bytes = *field.bytes;
        if (field.type != type || bytes.size() != sizeof(Number) || entry.length < int32_t{sizeof(Number)})
            return false;
        store_native<Number>(entry.data, load_big_endian<Number>(bytes.data()));
        return true;
    };
    switch (entry.type) {
        case kHostShort: return write(Type::kSmallInteger, int16_t{});
        case kHostInteger: return write(Type::kInteger, int32_t{});
        case kHostFloat: return write(Type::kReal, float{});
        case kHostDouble: return write(Type::kDouble, double{});
        default: return false;
    }
}

}  // namespace

std::string utf8_of(std::string_view narrow) {
    const bool ascii = std::ranges::all_of(narrow.substr(postgres::printable_ascii_run(narrow)), is_ascii);
    return ascii ? std::string(narrow) : call_level::narrow_to_utf8(narrow);
}

std::string narrow_of(std::string_view utf8) {
    const bool ascii = std::ranges::all_of(utf8.substr(postgres::printable_ascii_run(utf8)), is_ascii);
    return ascii ? std::string(utf8) : call_level::utf8_to_narrow(utf8);
}

std::string date_text(int32_t informix_date) {
    int year, month, day;
    if (!split_date(informix_date, year, month, day)) return "invalid";
    return formatted("%04d-%02d-%02d", year, month, day);
}

std::optional<int32_t> date_of(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
        return std::nullopt;
    }
    return al_date_to_days(year, month, day) - day_zero();
}

bool split_date(int32_t informix_date, int& year, int& month, int& day) {
    const auto date = al_days_to_date(informix_date + day_zero());
    if (!date) return false;
    year = date->year;
    month = date->month;
    day = date->day;
    return true;
}

std::optional<InformixError> read_variable(const DescriptorEntry& entry, Oid type, postgres::Parameter& value) {
    value = {static_cast<Type>(type == kUnknownType ? 0 : type), std::nullopt, true};
    if (entry.indicator && *entry.indicator < 0) return std::nullopt;
    if (!entry.data) return informix_error(kBadCall, "a variable without data");
    switch (entry.type) {
        case kHostShort: return number_parameter(load_native<int16_t>(entry.data), true, type, value);
        case kHostInteger: return number_parameter(load_native<int32_t>(entry.data), true, type, value);
        case kHostFloat: return number_parameter(load_native<float>(entry.data), false, type, value);
        case kHostDouble: return number_parameter(load_native<double>(entry.data), false, type, value);
        case kHostFixedText:
        case kHostText:
        case kHostVaryingText: {
            std::string text = text_of(entry);
            if (is_type(type, Type::kPaddedText)) {
                value.bytes = postgres::to_stored_text(utf8_of(text));
            } else if (is_type(type, Type::kBytes)) {
                value.bytes = "\\x" + hex_encode(text);
            } else if (is_type(type, Type::kDate) && !text.empty() &&
                       text.find_first_not_of("0123456789-") == text.npos && text.find('-', 1) == text.npos) {
                return number_parameter(std::strtod(text.c_str(), nullptr), true, type, value);
            } else if (is_type(type, Type::kText) && entry.type != kHostVaryingText) {
                // Where nothing but the variable tells a marker's type, as on both sides of a comparison, the server
                // takes a text; a CHAR variable's trailing blanks count for nothing, as they do in Informix.
                value.bytes = utf8_of(without_trailing_blanks(text));
            } else {
                value.bytes = utf8_of(text);
            }
            return std::nullopt;
        }
        case kHostDateTime: {
            if (entry.length < static_cast<int32_t>(sizeof(DateTime))) return informix_error(kWrongType);
            DateTime time;
            std::memcpy(&time, entry.data, sizeof time);
            value.bytes = formatted("%04d-%02d-%02d %02d:%02d:%02d.%06d", time.year, time.month, time.day, time.hour,
                                    time.minute, time.second, time.microseconds);
            return std::nullopt;
        }
        case kHostInterval: {
            if (entry.length < static_cast<int32_t>(sizeof(Interval))) return informix_error(kWrongType);
            Interval interval;
            std::memcpy(&interval, entry.data, sizeof interval);
            value.bytes = interval_parameter(interval);
            return std::nullopt;
        }
        case kHostFixedBinary: {
            if (entry.length < static_cast<int32_t>(sizeof(LargeObjectLocator))) return informix_error(kWrongType);
            LargeObjectLocator locator;
            std::memcpy(&locator, entry.data, sizeof locator);
            value.bytes = std::to_string(locator.object);
            return std::nullopt;
        }
        default: return informix_error(kWrongType);
    }
}

std::optional<InformixError> write_variable(const DescriptorEntry& entry, const postgres::Field& field, int modifier,
                                            bool& truncated) {
    if (!entry.data) return informix_error(kBadCall, "a variable without data");
    if (!field.bytes) {
        if (entry.indicator) {
            *entry.indicator = -1;
        } else {
            write_null(entry);
        }
        return std::nullopt;
    }
    if (entry.indicator) *entry.indicator = 0;
    if (write_own_number(entry, field)) return std::nullopt;
    const auto number = [&]() -> std::optional<double> {
        if (field.type == Type::kPaddedText || field.type == Type::kText || field.type == Type::kVaryingText) {
            const std::string text = text_of(field);
            char* end = nullptr;
            const double parsed = std::strtod(text.c_str(), &end);
            if (trim(text).empty() || !trim(end).empty()) return std::nullopt;
            return parsed;
        }
        return number_of(field);
    };
    switch (entry.type) {
        case kHostShort:
        case kHostInteger:
        case kHostFloat:
        case kHostDouble: {
            const auto value = number();
            if (!value) return informix_error(-1213);
            const bool is_short = entry.type == kHostShort;
            if (entry.type == kHostShort || entry.type == kHostInteger) {
                const double low = is_short ? INT16_MIN : INT32_MIN, high = is_short ? INT16_MAX : INT32_MAX;
                if (*value < low || *value > high) return informix_error(-1215);
                if (entry.length < (is_short ? 2 : 4)) return informix_error(kWrongType);
                if (is_short) {
                    store_native<int16_t>(entry.data, static_cast<int16_t>(*value));
                } else {
                    store_native<int32_t>(entry.data, static_cast<int32_t>(*value));
                }
            } else if (entry.type == kHostFloat) {
                if (entry.length < 4) return informix_error(kWrongType);
                store_native<float>(entry.data, static_cast<float>(*value));
            } else {
                if (entry.length < 8) return informix_error(kWrongType);
                store_native<double>(entry.data, *value);
            }
            return std::nullopt;
        }
        case kHostFixedText:
        case kHostText:
        case kHostVaryingText: return write_text(entry, field, truncated);
        case kHostDateTime: return write_datetime(entry, field, modifier);
        case kHostInterval: return write_interval(entry, field);
        case kHostFixedBinary: {
            if (entry.length < static_cast<int32_t>(sizeof(LargeObjectLocator))) return informix_error(kWrongType);
            const auto object = number_of(field);
            if (!object) return informix_error(kWrongType);
            LargeObjectLocator locator{};
            locator.object = static_cast<uint32_t>(*object);
            std::memcpy(entry.data, &locator, sizeof locator);
            return std::nullopt;
        }
        default: return informix_error(kWrongType);
    }
}

std::pair<int16_t, int32_t> host_type_of(Oid type, int modifier) {
    switch (static_cast<Type>(type)) {
        case Type::kSmallInteger: return {kHostShort, 2};
        case Type::kInteger:
        case Type::kDate: return {kHostInteger, 4};
        case Type::kReal: return {kHostFloat, 4};
        case Type::kBigInteger:
        case Type::kDouble:
        case Type::kNumeric: return {kHostDouble, 8};
        case Type::kTimestamp: return {kHostDateTime, sizeof(DateTime)};
        case Type::kInterval: return {kHostInterval, sizeof(Interval)};
        case Type::kPaddedText:
        case Type::kVaryingText: return {kHostFixedText, modifier > 4 ? modifier - 4 : 1};
        default:
            if (type == kOid) return {kHostFixedBinary, sizeof(LargeObjectLocator)};
            if (type == kName) return {kHostFixedText, 128};
            return {kHostText, 3073};
    }
}

}  // namespace tarv::esqllib
