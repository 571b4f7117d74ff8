/*
 * Turns rows into readable text: element_texts cuts the columns into elements, c_format_value
 * renders each by its type, and the callers join the pieces into a line or a key.
 */
#include "db/client/row_printing.h"

#include <cstdio>

#include "db/dictionary/keys.h"
#include "env/texts/data_languages.h"
#include "util/calendar.h"
#include "util/hex.h"
#include "util/multi_language.h"
#include "util/strings.h"

namespace tarv {
namespace {

std::string in_quotes(std::string_view text) {
    return '\'' + std::string(up_to_nul(text)) + '\'';
}

/// A slot that still needs its check shows no language; the undetermined one shows as "und".
std::string language_slot(std::string_view slot) {
    // The last byte of a slot is its language indicator and the rest is text, so a slot of 11
    // bytes holds 10 of text. The slot must not be empty.
    const auto indicator = static_cast<uint8_t>(slot.back());
    const int32_t language = indicator & kMlvLanguageMask;
    const std::string_view code = (indicator & kMlvNeedsCheck) != 0   ? "     "
                                  : language == kUndeterminedLanguage ? "und"
                                                                      : al_lang_code(language);
    return in_quotes(slot.substr(0, slot.size() - 1)) + '(' + std::string(code) + ')';
}

std::vector<std::string> element_texts(ColumnList columns, ConstRow row) {
    std::vector<std::string> texts;
    for (const qpd_column* column : qpd_copy_column_list(columns)) {
        const size_t size = column->element_size();
        for (size_t element = 0; element < column->dept; ++element) {
            // Elements lie side by side in the column's value: with a size of 4 and a dept of 3
            // they start at bytes 0, 4 and 8.
            texts.push_back(c_format_value(*column, column->value(row).substr(element * size, size)));
        }
    }
    return texts;
}

}  // namespace

std::string c_format_value(const qpd_column& column, std::string_view element) {
    // Dates are tested before the integer types, so that they show as a calendar date and not as a
    // bare number.
    if (column.type == QDM_DATE) return al_format_date(get_integer(QDM_DATE, element), "MMDDYYYY");
    if (is_integer_type(column.type)) return std::to_string(get_integer(column.type, element));
    // With six decimals, 0.5 shows as 0.500000 and 0.0000001 as 0.000000.
    if (is_real_type(column.type)) return formatted("%f", get_real(column.type, element));
    if (column.type == QDM_RAW) return hex_encode(element);
    return column.multi_language() ? language_slot(element) : in_quotes(element);
}

std::string c_format_columns(ColumnList columns, ConstRow row) {
    std::string line;
    for (const std::string& text : element_texts(columns, row)) line += text + ' ';
    return line;
}

std::string c_format_key(const qpd_table& table, ConstRow row) {
    return join(element_texts(qpd_index_parts(table, kPrimaryIndex), row), ",");
}

void c_print_row(const qpd_table& table, ConstRow row, std::string_view heading) {
    // The heading is copied because %s needs a closing NUL, which a string_view does not promise.
    std::fprintf(stderr, "%s %s\n", std::string(heading).c_str(),
                 c_format_columns(qpd_sorted_columns(table), row).c_str());
}

}  // namespace tarv
