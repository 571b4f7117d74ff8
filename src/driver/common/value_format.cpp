#include "driver/common/value_format.h"

#include "driver/common/server_property.h"
#include "text/encoding.h"
#include "util/bytes.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kMaxText = 1024;
constexpr size_t kMaxHexBytes = 512;

std::string day_month_year(const CalendarDate& date) {
    return formatted("%d/%d/%d", date.day, date.month, date.year);
}

std::string date_text(al_daynum day, const char* quote) {
    const std::string number = formatted("<%d> : ", day);
    if (day > kLastDay) return number + formatted("> MAX_DATE (%d)", kLastDay);
    if (day < 1) return number + "< MIN_DATE (1)";
    const std::optional<CalendarDate> date = al_days_to_date(day);
    if (!date) return number + "Conversion Error";
    return number + quote + day_month_year(*date) + quote;
}

std::string time_text(int32_t time) {
    if (time < 0) return formatted("<%d> : < MIN_TIME (0)", time);
    return formatted("<%d> : [%.2d:%.2d:%.2d %s]", time, time / 3600 % 24, time / 60 % 60, time % 60,
                     day_month_year(*al_days_to_date(kUnixEpochDay + time / kSecondsPerDay)).c_str());
}

void append_escaped(std::string& out, char byte) {
    out += byte == '\0' ? std::string_view("\\0") : std::string_view(&byte, 1);
}

std::string multibyte_character(std::string_view bytes) {
    if (bytes.size() == kTssMultibyteSize && up_to_nul(bytes) == bytes) return std::string(bytes);
    return formatted("[0x%.8x]", load_big_endian<uint32_t>(padded(bytes, kTssMultibyteSize, '\0').data()));
}

}  // namespace

const char* dbs_type_name(ValueType type) {
    constexpr const char* kNames[] = {"",     "char", "short",   "long", "float", "double", "string",
                                      "date", "raw",  "Tstring", "",     "",      "time",   "blob"};
    const auto code = static_cast<size_t>(type);
    return code < std::size(kNames) ? kNames[code] : "";
}

std::string dbs_format_value(std::string_view value, ValueType type) {
    ByteReader number(value);
    switch (type) {
        case ValueType::kChar: return formatted("<%d>", number.read<uint8_t>());
        case ValueType::kShort: return formatted("<%d>", number.read<int16_t>());
        case ValueType::kLong: return formatted("<%d>", number.read<int32_t>());
        case ValueType::kFloat: return formatted("<%.8g>", load_native<float>(value.data()));
        case ValueType::kDouble: return formatted("<%.17g>", load_native<double>(value.data()));
        case ValueType::kString:
        case ValueType::kTstring:
        case ValueType::kBlob: return dbs_format_quoted(value, type);
        case ValueType::kDate: return date_text(number.read<int32_t>(), "");
        case ValueType::kTime: return time_text(number.read<int32_t>());
        case ValueType::kRaw: return dbs_format_hex(value);
        default: return {};
    }
}

std::string dbs_format_native_value(const void* value, ValueType type, size_t length) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong: return formatted("<%d>", load_native<int32_t>(value));
        case ValueType::kFloat: return formatted("<%8.6f>", load_native<double>(value));
        case ValueType::kDouble: return formatted("<%17.8f>", load_native<double>(value));
        case ValueType::kString:
        case ValueType::kTstring:
        case ValueType::kBlob: return dbs_format_quoted(static_cast<const char*>(value), type);
        case ValueType::kDate: return date_text(load_native<int32_t>(value), "'");
        case ValueType::kTime: return time_text(load_native<int32_t>(value));
        case ValueType::kRaw: {
            const size_t held = dbs_properties().wide_strings == kDoubledStrings ? 2 * length : length;
            return dbs_format_hex({static_cast<const char*>(value), held});
        }
        default: return {};
    }
}

std::string dbs_format_quoted(std::string_view text, ValueType type) {
    const std::string shown = type == ValueType::kTstring ? dbs_format_raw(text) : dbs_format_escaped(text);
    return "'" + shown + "'" + (shown.size() > kMaxText ? formatted(" > %zu", kMaxText) : "");
}

std::string dbs_format_escaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() <= kMaxText; ++i) append_escaped(out, text[i]);
    return out;
}

std::string dbs_format_raw(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() <= kMaxText;) {
        if (is_tss_lead(text[i])) {
            out += multibyte_character(text.substr(i, kTssMultibyteSize));
            i += kTssMultibyteSize;
        } else {
            append_escaped(out, text[i++]);
        }
    }
    return out;
}

std::string dbs_format_hex(std::string_view bytes) {
    // Such a layer keeps raw values as hexadecimal text already.
    if (dbs_properties().wide_strings == kDoubledStrings) return "0x" + std::string(bytes.substr(0, kMaxText - 1));
    return "0x" + hex_encode(bytes.substr(0, kMaxHexBytes));
}

}  // namespace tarv::driver
