/*
 * Writes a column's default value into a row, and reads it back as text, both according to the
 * column's type. Writing puts the same value into all elements of the column; reading takes a
 * single one. Neither direction reports a failure to its caller: an unknown type is logged, and
 * then the row is left as it was, or the text is empty.
 */
#include "db/dictionary/defaults.h"

#include "db/dictionary/source_file.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "util/hex.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// False for a type that has no default.
bool fill_element(const qpd_column& column, Row element, std::string_view text) {
    if (is_integer_type(column.type)) {
        put_integer(column.type, element, leading_decimal(text));
    } else if (is_real_type(column.type)) {
        put_real(column.type, element, al_atof(text));
    } else if (is_string_type(column.type)) {
        // The last byte of a multi-language element is its language byte, so the text gets one
        // byte less.
        put_text(column.multi_language() ? element.first(element.size() - 1) : element, text);
        if (column.multi_language()) element.back() = kDefaultLanguageByte;
    } else if (column.type == QDM_RAW) {
        // Takes the leading hexadecimal digits and drops an odd last one, as two digits make a
        // byte: 1A2 gives the single byte 1A, and zeros fill the rest of the element.
        const std::string_view digits = text.substr(0, text.find_first_not_of("0123456789abcdefABCDEF"));
        put_text(element, hex_decode(digits.substr(0, digits.size() / 2 * 2)).value_or(""), '\0');
    } else if (column.type == QDM_BLOB) {
        put_text(element, "");
    } else {
        return false;
    }
    return true;
}

}  // namespace

void fill_default(const qpd_column& column, Row row, std::string_view text) {
    const size_t size = column.element_size();
    for (size_t i = 0; i < column.dept; ++i) {
        // Elements lie side by side, `size` bytes apart. They share one type, so an unknown type
        // shows at the first element, before anything is written.
        if (fill_element(column, column.place(row).subspan(i * size, size), text)) continue;
        log_mesg("fill_default", 0, "(%d) unknown type in fill_default 0%o\n", column.has(kColumnArray) ? 1 : 2,
                 column.type);
        return;
    }
}

void qpd_set_compnr_default(const qpd_table& table, Row row) {
    c_set_row_compnr(table, row, kNoCompnr);
}

std::string qpd_default_value(const qpd_table& table, const qpd_column& column) {
    if (column.combined()) return {};
    const size_t size = column.element_size();
    std::string_view element = column.value(table.default_row).substr(0, size);
    if (column.multi_language()) {
        // The current language chooses the slot, clamped to those that the column has. With
        // elements of 31 bytes, language 2 reads the 30 bytes from offset 62 and leaves out the
        // language byte.
        const auto slot = static_cast<size_t>(std::clamp(al_current_lang(), 0, column.dept - 1));
        element = column.value(table.default_row).substr(slot * size, size - 1);
    }
    if (is_integer_type(column.type)) return std::to_string(get_integer(column.type, element));
    if (is_real_type(column.type)) return formatted("%f", get_real(column.type, element));
    // Text ends at a NUL, if there is one; raw values below are returned whole, NULs included.
    if (is_string_type(column.type) || column.type == QDM_BLOB) return std::string(up_to_nul(element));
    if (column.type == QDM_RAW) return std::string(element);
    log_mesg("_defa_domain", 0, "unknown type in defa domain 0%o\n", column.type);
    return {};
}

}  // namespace tarv
