/*
 * Rewrites one stored row from an old table definition into the layout of a new one. A column map
 * pairs the stored columns by name; each pair is converted element by element, the target's type
 * choosing between text, raw, BLOB and numeric handling and the source's type deciding how the
 * value is read. Text is fitted as a string, numbers pass through an intermediate that is integer
 * or real. A field that a converter leaves alone keeps what the new row held before, and the first
 * refused element ends the row and returns its column and value.
 */
#include "table_tools/row_conversion.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/time/dates.h"
#include "table_tools/field_texts.h"
#include "table_tools/utc_text.h"
#include "text/case.h"
#include "util/strings.h"

namespace tarv {
namespace {

// 19 January 2038, 03:14:07 UTC, the last second that 32 signed bits can count.
constexpr int32_t kLastUtcSecond = std::numeric_limits<int32_t>::max();
constexpr uint8_t kLanguageOfText = 0x40;
constexpr int kFloatDigits = 6;
constexpr int kDoubleDigits = 15;

using Failure = std::optional<ConversionFailure>;

/// The bytes of one element without its language byte.
size_t text_width(const qpd_column& column) {
    return column.element_size() - (column.multi_language() ? 1U : 0U);
}

std::string_view element_of(const qpd_column& column, ConstRow row, int element) {
    return column.value(row).substr(static_cast<size_t>(element) * column.element_size(), column.element_size());
}

// Dates and times count as integers, so a date going into a QDM_LONG column leaves its day number
// there.
bool holds_integer(ColumnType type) {
    switch (type) {
        case QDM_CHAR:
        case QDM_ENUM:
        case QDM_SHORT:
        case QDM_LONG:
        case QDM_DATE:
        case QDM_TIME:
        case QDM_LONG_U:
        case QDM_LONG_V:
        case QDM_BSET: return true;
        default: return false;
    }
}

std::string_view without_blanks(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

/// The old value as the failure names it.
std::string shown_value(const qpd_column& from, std::string_view element) {
    if (holds_integer(from.type)) return std::to_string(get_integer(from.type, ConstRow(element)));
    if (is_real_type(from.type)) return formatted("%.15g", get_real(from.type, ConstRow(element)));
    return '\'' + std::string(without_blanks(up_to_nul(element.substr(0, text_width(from))))) + '\'';
}

/// A decimal text as a number; 0 for a blank text, none for one that is no number.
std::optional<double> number_of_text(std::string_view text) {
    std::string digits(without_blanks(up_to_nul(text)));
    if (digits.empty()) return 0.0;
    // std::from_chars takes neither a leading plus nor a decimal comma, so "+3,5" is read as
    // "3.5". With a thousands separator, "1.234,5" becomes "1.234.5"; the parse stops at the
    // second point and the text is refused.
    if (digits.front() == '+') digits.erase(0, 1);
    std::ranges::replace(digits, ',', '.');
    double number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars also reads "inf" and "nan", which only the last test turns away.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

/// What a numeric column receives: an integer or a real, or a text that is no number.
struct Number {
    // `integral` tells which of `integer` and `real` counts; neither does when `valid` is false.
    bool valid = true;
    bool integral = true;
    int64_t integer = 0;
    double real = 0;

    double as_real() const { return integral ? static_cast<double>(integer) : real; }
};

Number number_of(const qpd_column& from, std::string_view element) {
    if (holds_integer(from.type)) return {.integer = get_integer(from.type, ConstRow(element))};
    if (is_real_type(from.type)) return {.integral = false, .real = get_real(from.type, ConstRow(element))};
    if (!is_string_type(from.type)) return {};
    const std::optional<double> number = number_of_text(element.substr(0, text_width(from)));
    if (!number) return {.valid = false};
    return {.integral = false, .real = *number};
}

/// The integer part, when it lies within the bounds.
std::optional<int64_t> whole_number(const Number& number, int64_t lowest, int64_t highest) {
    if (number.integral) {
        if (number.integer < lowest || number.integer > highest) return std::nullopt;
        return number.integer;
    }
    // The fraction is dropped, not refused: for a char 255.9 gives 255 and -0.5 gives 0, but 256.0
    // is out of bounds. The bounds are tested before the cast because casting a double that
    // int64_t cannot hold is undefined.
    const double whole = std::trunc(number.real);
    if (whole < static_cast<double>(lowest) || whole > static_cast<double>(highest)) return std::nullopt;
    return static_cast<int64_t>(whole);
}

struct Bounds {
    int64_t lowest;
    int64_t highest;
};

Bounds bounds_of(ColumnType type) {
    // What is stored as a char is unsigned, so -1 is refused there though a short takes it.
    switch (storage_type(type)) {
        case QDM_CHAR: return {0, std::numeric_limits<uint8_t>::max()};
        case QDM_SHORT: return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
        default: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    }
}

/// A day from a text "DDMMYYYY", or a time from a text of 14 digits; a blank text gives 0.
std::optional<int32_t> moment_of_text(ColumnType to, std::string_view text) {
    const std::string_view digits = without_blanks(up_to_nul(text));
    if (digits.empty()) return 0;
    const int64_t moment = to == QDM_DATE ? al_parse_date(digits, "DDMMYYYY") : qdm_utc_from_text(digits);
    if (moment < 0) return std::nullopt;
    return static_cast<int32_t>(moment);
}

/// Into a date or a UTC time.
std::optional<int32_t> moment_of(const qpd_column& to, const qpd_column& from, std::string_view element) {
    // One type counts days and the other seconds, so these two go by the calendar: 2 January 1970
    // becomes 86400, and 86399 goes back to 1 January.
    if (to.type == QDM_TIME && from.type == QDM_DATE) return qdm_date_to_utc(get_integer(QDM_DATE, ConstRow(element)));
    if (to.type == QDM_DATE && from.type == QDM_TIME) return qdm_utc_to_date(get_integer(QDM_TIME, ConstRow(element)));
    if (is_string_type(from.type)) return moment_of_text(to.type, element.substr(0, text_width(from)));
    const std::optional<int64_t> whole =
        whole_number(number_of(from, element), bounds_of(QDM_LONG).lowest, bounds_of(QDM_LONG).highest);
    if (!whole) return std::nullopt;
    return static_cast<int32_t>(*whole);
}

/// Into an integer, a real, a date or a UTC time; false for a value that the new type cannot hold.
bool convert_number(const qpd_column& to, const qpd_column& from, std::string_view element, Row place) {
    // Dates and times branch off first because their texts have a format of their own: "01022020"
    // is 1 February 2020 here, not the number 1022020. `place` is written only on success.
    if (to.type == QDM_DATE || to.type == QDM_TIME) {
        const std::optional<int32_t> moment = moment_of(to, from, element);
        if (moment) put_integer(to.type, place, *moment);
        return moment.has_value();
    }
    const Number number = number_of(from, element);
    if (!number.valid) return false;
    if (is_real_type(to.type)) {
        const double real = number.as_real();
        // Only the range is checked, about 3.4e38 for a float; digits beyond its precision are
        // lost without a refusal.
        if (to.type == QDM_FLOAT && std::fabs(real) > std::numeric_limits<float>::max()) return false;
        put_real(to.type, place, real);
        return true;
    }
    const Bounds bounds = bounds_of(to.type);
    const std::optional<int64_t> whole = whole_number(number, bounds.lowest, bounds.highest);
    if (whole) put_integer(to.type, place, static_cast<int32_t>(*whole));
    return whole.has_value();
}

/// The text of the old element before it is fitted; none when a number, date or time does not fit in `width`.
std::optional<std::string> text_of(const qpd_column& from, std::string_view element, size_t width) {
    // A number or date is refused rather than cut: 12345 shortened to four characters would read
    // as 1234. Old text has no such test and is left for convert_text to fit.
    const auto fitting = [width](std::string text) -> std::optional<std::string> {
        if (without_blanks(text).size() > width) return std::nullopt;
        return text;
    };
    switch (from.type) {
        case QDM_FLOAT:
        case QDM_DOUBLE:
            return reconfig_format_real(get_real(from.type, ConstRow(element)),
                                        from.type == QDM_FLOAT ? kFloatDigits : kDoubleDigits, width);
        case QDM_STRING:
        case QDM_MBSTRING: return std::string(element.substr(0, text_width(from)));
        case QDM_DATE: return fitting(al_format_date(get_integer(QDM_DATE, ConstRow(element)), "DDMMYYYY"));
        case QDM_TIME: {
            const int32_t seconds = get_integer(QDM_TIME, ConstRow(element));
            if (seconds < 0) return std::string();
            return fitting(qdm_utc_to_text(seconds).value_or(std::string()));
        }
        case QDM_RAW:
        case QDM_BLOB: return std::string(width, ' ');
        default: break;
    }
    if (holds_integer(from.type)) return fitting(std::to_string(get_integer(from.type, ConstRow(element))));
    return std::string();
}

void convert_case(const qpd_column& to, std::span<char> field) {
    const char rule = to.domain ? to.domain->convert : 0;
    if (rule != 'l' && rule != 'u') return;
    const LetterCase target = rule == 'u' ? LetterCase::kUpper : LetterCase::kLower;
    // The bytes of a multibyte character cannot change case one at a time.
    if (to.type == QDM_MBSTRING) {
        TssStringConvertCase(field, target);
        return;
    }
    for (char& c : field) {
        // Without the cast a byte from 0x80 up would be negative where char is signed.
        const auto byte = static_cast<unsigned char>(c);
        c = static_cast<char>(target == LetterCase::kUpper ? TSSwc_toupper(byte) : TSSwc_tolower(byte));
    }
}

bool convert_text(const qpd_column& to, const qpd_column& from, std::string_view element, Row place) {
    const size_t width = text_width(to);
    std::optional<std::string> text = text_of(from, element, width);
    if (!text) return false;
    std::string_view fitted = *text;
    // The order matters: the cut comes before the alignment, and the case rule works on the
    // aligned field, which must hold at least `width` bytes for the copy.
    if (to.type == QDM_MBSTRING && from.type == QDM_MBSTRING) fitted = reconfig_cut_multibyte(fitted, width);
    std::string field = reconfig_align_text(fitted, width, to.domain ? to.domain->adjust : 0);
    convert_case(to, field);
    copy_bytes(ConstRow(field.data(), width), place);
    if (!to.multi_language()) return true;
    // The language byte follows the text. An old one is carried over; otherwise a blank field gets
    // the default byte and other text kLanguageOfText, judged by the field as stored.
    place[width] =
        from.multi_language()
            ? element[text_width(from)]
            : static_cast<char>(without_blanks(up_to_nul(field)).empty() ? kDefaultLanguageByte : kLanguageOfText);
    return true;
}

// Nothing is refused here. Text and raw bytes are copied as they are, cut or filled with NULs: 3
// bytes into a field of 5 end in two NULs. Numbers, dates and times are not carried over and leave
// NULs, while the three types with a bare return leave the field as it was.
void convert_raw(const qpd_column& from, std::string_view element, Row place) {
    switch (from.type) {
        case QDM_STRING:
        case QDM_MBSTRING:
        case QDM_RAW: {
            const std::string_view bytes = element.substr(0, std::min(text_width(from), place.size()));
            copy_bytes(ConstRow(bytes), place);
            std::fill(place.begin() + static_cast<ptrdiff_t>(bytes.size()), place.end(), '\0');
            return;
        }
        case QDM_COMBINED:
        case QDM_MULTI_LANGUAGE:
        case QDM_BLOB: return;
        default: std::ranges::fill(place, '\0');
    }
}

/// False for a value that the new column cannot hold.
bool convert_element(const qpd_column& to, const qpd_column& from, std::string_view element, Row place) {
    if (is_string_type(to.type)) return convert_text(to, from, element, place);
    if (to.type == QDM_RAW) {
        convert_raw(from, element, place);
        return true;
    }
    if (to.type == QDM_BLOB) {
        if (from.type == QDM_BLOB) std::ranges::fill(place, ' ');
        return true;
    }
    if (!holds_integer(to.type) && !is_real_type(to.type)) return true;
    // A source that has no numeric reading, such as raw or BLOB, gives zero bytes instead of a
    // refusal, and number_of is not asked for it.
    if (!holds_integer(from.type) && !is_real_type(from.type) && !is_string_type(from.type)) {
        std::ranges::fill(place, '\0');
        return true;
    }
    return convert_number(to, from, element, place);
}

Failure convert_pair(const ColumnMap::Pair& pair, ConstRow old_row, Row new_row) {
    const qpd_column& to = *pair.to;
    const qpd_column& from = *pair.from;
    // A column that gains languages gets old element 0 in each of its elements. Otherwise the
    // shorter depth rules: from 5 elements to 3 the last two are dropped, from 3 to 5 elements 3
    // and 4 keep their earlier content.
    const bool spread = to.multi_language() && !from.multi_language();
    const int count = spread ? to.dept : std::min(to.dept, from.dept);
    for (int i = 0; i < count; ++i) {
        const std::string_view element = element_of(from, old_row, spread ? 0 : i);
        const Row place = to.place(new_row).subspan(static_cast<size_t>(i) * to.element_size(), to.element_size());
        if (!convert_element(to, from, element, place))
            return ConversionFailure{std::string(to.name.view()), shown_value(from, element)};
    }
    return std::nullopt;
}

}  // namespace

ColumnMap reconfig_column_map(const qpd_table& new_table, const qpd_table& old_table) {
    // The map holds pointers into both definitions, which must outlive it.
    ColumnMap map{.new_table = &new_table, .old_table = &old_table};
    const auto stored_in = [](const qpd_table& table, std::string_view name) -> const qpd_column* {
        const qpd_column* const column = qpd_find_column(table, name);
        return column && column->stored() ? column : nullptr;
    };
    for (const qpd_column* to : new_table.stored_columns) {
        if (const qpd_column* from = stored_in(old_table, to->name_proper())) map.pairs.push_back({to, from});
    }
    // An old BLOB column is listed even when the new definition lacks its name or gives it another
    // type, then with a null `to`. One that stays a BLOB is in `pairs` as well.
    for (const qpd_column* from : old_table.stored_columns) {
        if (from->type != QDM_BLOB) continue;
        const qpd_column* to = stored_in(new_table, from->name_proper());
        map.blobs.push_back({from, to && to->type == QDM_BLOB ? to : nullptr});
    }
    return map;
}

std::optional<ColumnMap> reconfig_column_map(std::string_view table) {
    // The lambda confines both guards to this one lookup; the lookup of the current definition
    // below would otherwise run under DictionaryVersion::kNew.
    const qpd_table* const new_table = [table] {
        const KeepQdmErrno keep;
        const ScopedDictionaryVersion version(DictionaryVersion::kNew);
        return qpd_get_table(table);
    }();
    // Without a ".new" file the new definition is the current one.
    const qpd_table* const old_table = qpd_get_table(table);
    if (!old_table) {
        qdm_errno = E_QDM_NO_DD;
        return std::nullopt;
    }
    return reconfig_column_map(new_table ? *new_table : *old_table, *old_table);
}

std::optional<ConversionFailure> reconfig_convert_row(ConstRow old_row, Row new_row, const ColumnMap& map) {
    for (const ColumnMap::Pair& pair : map.pairs) {
        if (Failure failure = convert_pair(pair, old_row, new_row)) return failure;
    }
    return std::nullopt;
}

int32_t qdm_date_to_utc(int32_t day) {
    if (day <= 0) return 0;
    const std::optional<CalendarDate> date = al_days_to_date(day);
    if (!date || date->year <= 1969) return 0;
    // Midnight of 19 January 2038 is 2147472000 and still fits; a day later it would be
    // 2147558400, above the 32-bit limit.
    if (date->year > 2038 || day >= al_date_to_days(2038, 1, 20)) return kLastUtcSecond;
    const std::optional<int64_t> seconds = al_date_to_time(date->year, date->month, date->day);
    if (!seconds) {
        log_mesg("Date to UTC Convert", 1, "UTC Conversion Error");
        return 0;
    }
    return static_cast<int32_t>(*seconds);
}

int32_t qdm_utc_to_date(int32_t seconds) {
    // Tested before the division, which truncates toward zero: -1 second would pass for 1 January
    // 1970 without a log entry.
    if (seconds < 0) {
        log_mesg("UTC to Date Convert", 1, "UTC Conversion Error");
        return kUnixEpochDay;
    }
    return kUnixEpochDay + seconds / kSecondsPerDay;
}

}  // namespace tarv
