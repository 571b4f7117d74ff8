#include "programs/gorvand/row_values.h"

#include <cmath>
#include <cstdlib>

#include "env/texts/data_languages.h"
#include "programs/gorvand/command_file.h"
#include "util/hex.h"
#include "util/multi_language.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kShownText = 25;
constexpr size_t kOctalDigits = 3;
/// Of the last digit after the point: just less than a half.
constexpr double kTolerance = 0.5 * 0.9999;

/// A column, one element of it, or the first text of a multi-language column.
struct Field {
    const qpd_column* column;
    size_t offset;
    size_t length;
    std::string label;

    explicit Field(const qpd_column& whole)
        : column(&whole),
          offset(whole.offset),
          length(whole.multi_language() ? whole.element_size() - 1U : whole.size),
          label(whole.name.str()) {}

    Field(const qpd_column& array, int element)
        : column(&array),
          offset(array.offset + static_cast<size_t>(element) * array.element_size()),
          length(array.element_size()),
          label(formatted("%s[%d]", array.name.c_str(), element)) {}

    std::string_view value(ConstRow row) const {
        return column->combined() ? "" : as_text(row.subspan(offset, length));
    }
};

std::optional<Field> find_field(const qpd_table& table, std::string_view text) {
    const std::string_view name = text.substr(0, text.find('['));
    const bool of_table = qpd_is_field_name(name) && qpd_copy_table_name(name) == table.name;
    const qpd_column* const column = of_table ? qpd_find_column(table, column_name_proper(name)) : nullptr;
    if (!column) {
        std::fprintf(stderr, "\nUnknown column name %s", std::string(name).c_str());
        return std::nullopt;
    }
    const int element = name.size() < text.size() ? leading_number(text.substr(name.size() + 1)) : -1;
    return column->has(kColumnArray) && element >= 0 && element < column->dept ? Field(*column, element)
                                                                               : Field(*column);
}

/// `rest` follows a backslash.
char take_escape(std::string_view& rest) {
    constexpr std::string_view kLetters = "'\\bfnrt";
    constexpr std::string_view kMeanings = "'\\\b\f\n\r\t";
    if (const size_t letter = rest.empty() ? kLetters.npos : kLetters.find(rest.front()); letter != kLetters.npos) {
        rest.remove_prefix(1);
        return kMeanings[letter];
    }
    int code = 0;
    size_t digits = 0;
    for (; digits < std::min(kOctalDigits, rest.size()) && is_digit(rest[digits]); ++digits) {
        code = code * 8 + (rest[digits] - '0');
    }
    rest.remove_prefix(digits);
    if (digits > 0) return static_cast<char>(code);
    std::fputs("\nIllegal input character.\n", stderr);
    return '?';
}

std::string cmdfile_unescape(std::string_view text) {
    std::string plain;
    while (!text.empty()) {
        const char next = text.front();
        text.remove_prefix(1);
        plain += next == '\\' ? take_escape(text) : next;
    }
    return plain;
}

void store_in_all_languages(const qpd_column& column, Row row, std::string_view text) {
    const auto available = std::ranges::count(al_data_langs(), 'a', &DataLanguage::status);
    const size_t size = column.element_size();
    for (size_t slot = 0; slot < std::min<size_t>(column.dept, 1 + static_cast<size_t>(available)); ++slot) {
        const Row part = column.place(row).subspan(slot * size, size);
        put_text(part, text);
        part.back() = kDefaultLanguageByte;
    }
}

bool cmdfile_set_column(CommandLog& log, const Field& field, Row row, const std::string& text) {
    const ColumnType type = field.column->type;
    if (type == QDM_COMBINED) return true;
    const Row place = row.subspan(field.offset, field.length);
    if (is_integer_type(type)) {
        // Not refused when too large, on purpose: the column takes the number's low bytes (70000 in two bytes is 4464).
        put_integer(type, place, leading_number(text));
    } else if (is_real_type(type)) {
        put_real(type, place, std::strtod(text.c_str(), nullptr));
    } else if (field.column->multi_language()) {
        store_in_all_languages(*field.column, row, text);
    } else if (is_string_type(type)) {
        put_text(place, text);
    } else if (type == QDM_RAW) {
        std::ranges::fill(place, '\0');
        if (al_hex_to_bytes(place, std::string_view(text).substr(0, 2 * place.size()))) return true;
        std::fprintf(stderr, "\nInvalid input : %s\n", text.c_str());
        log.print("\n%s is not a valid hexadecimal string\n", text.c_str());
        return false;
    }
    return true;
}

/// Stores the value of a line, and returns where.
std::optional<Field> store_line(CommandLog& log, const qpd_table& table, Row row, std::string_view line) {
    const std::string_view name = take_word(line);
    if (take_word(line) != "=") {
        std::fputs("\nWrong operand in assignment ", stderr);
        return std::nullopt;
    }
    const std::string text = cmdfile_unescape(line.substr(std::min<size_t>(1, line.size())));
    std::optional<Field> field = find_field(table, name);
    return field && cmdfile_set_column(log, *field, row, text) ? field : std::nullopt;
}

std::string value_text(ColumnType type, std::string_view value) {
    if (storage_type(type) == QDM_CHAR) return formatted("<%d>", static_cast<int8_t>(value.front()));
    if (is_integer_type(type)) return formatted("<%d>", get_integer(type, value));
    if (is_real_type(type)) return formatted(type == QDM_FLOAT ? "<%f>" : "<%15f>", get_real(type, value));
    if (type == QDM_RAW) return hex_encode(value);
    const std::string text(up_to_nul(value));
    if (!is_string_type(type)) return text;
    return formatted("'%-*s'", static_cast<int>(std::min(value.size(), kShownText)), text.c_str());
}

std::string language_part_text(std::string_view part) {
    const auto indicator = static_cast<uint8_t>(part.back());
    const std::string_view text = up_to_nul(part.substr(0, std::min(part.size(), kShownText) - 1));
    return formatted("'%s'%c(%s)", padded(text, part.size() - 1).c_str(), (indicator & kMlvNeedsCheck) != 0 ? '?' : ' ',
                     std::string(al_lang_code(indicator & kMlvLanguageMask)).c_str());
}

void print_line(CommandLog& log, const char* prefix, const std::string& label, const std::string& value) {
    log.print("\n\t%s%-22s = %s", prefix, label.c_str(), value.c_str());
}

void cmdfile_print_value(CommandLog& log, const char* prefix, const Field& field, ConstRow row) {
    print_line(log, prefix, field.label, value_text(field.column->type, field.value(row)));
}

bool same_value(const qpd_column& column, std::string_view a, std::string_view b) {
    if (is_integer_type(column.type)) return get_integer(column.type, a) == get_integer(column.type, b);
    if (!is_real_type(column.type)) return (is_string_type(column.type) || column.type == QDM_RAW) && a == b;
    return std::abs(get_real(column.type, a) - get_real(column.type, b)) < kTolerance / al_pow10(column.domain->diga);
}

}  // namespace

bool cmdfile_assignment(CommandLog& log, const qpd_table& table, Row row, std::string_view line) {
    const std::optional<Field> field = store_line(log, table, row, line);
    if (field) cmdfile_print_value(log, "Assignment: ", *field, row);
    return field.has_value();
}

bool cmdfile_check(CommandLog& log, const qpd_table& table, ConstRow row, std::string_view line) {
    std::string expected(row.size(), '\0');
    const std::optional<Field> field = store_line(log, table, expected, line);
    if (!field) return false;
    cmdfile_print_value(log, "Check: ", *field, expected);
    if (same_value(*field->column, field->value(row), field->value(expected))) {
        log.print("   --> ok");
    } else {
        cmdfile_print_value(log, "!!! Failed : ", *field, row);
        log.cmdfile_file_positions();
    }
    return true;
}

void cmdfile_print_row(CommandLog& log, const qpd_table& table, ConstRow row) {
    for (const qpd_column& column : table.columns) {
        if (column.combined()) continue;
        for (int element = 0; element < column.dept; ++element) {
            if (column.multi_language()) {
                print_line(log, "", column.name.str() + '<' + std::string(al_lang_code(element)) + '>',
                           language_part_text(Field(column, element).value(row)));
            } else {
                cmdfile_print_value(log, "", column.has(kColumnArray) ? Field(column, element) : Field(column), row);
            }
        }
    }
}

}  // namespace tarv
