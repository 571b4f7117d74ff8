/*
 * Copies a column's value from a symbol into a row and back, converting between the column's type
 * and the symbol's. Both directions pass over combined columns and report success, then branch on
 * multi-language, single and array columns. An array is checked as a whole first and then moved
 * element by element with the code for single values. Strings whose bytes already match the row's
 * are copied directly; other text is converted and padded.
 */
#include "builtins/database/column_values.h"

#include <cstring>

#include "builtins/database/column_flags.h"
#include "env/system/tools_version.h"
#include "util/numbers.h"
#include "vm/fatal.h"
#include "vm/settings.h"
#include "vm/values/access.h"
#include "vm/values/assignment.h"
#include "vm/values/multi_language.h"
#include "vm/values/string_copy.h"
#include "vm/values/views.h"

namespace tarv::builtins {
namespace {

bool check_array(const qpd_column& column, const mir_symbol& symbol) {
    const char* const name = *symbol.name ? symbol.name : "<unnamed>";
    // Comparing the ARRAY bit together with the type bits also turns away a single variable of the
    // right type.
    const uint32_t expected = (sql_type_symbol_flags(column.type) & sym::kType) | sym::ARRAY;
    if ((symbol.flags & (sym::kType | sym::ARRAY)) != expected) {
        mir_fatal("type of symbol %s incompatible with type of field %s\n", name, column.name.c_str());
        return false;
    }
    // A string array has a second dimension for the characters, so an array field of 3 strings
    // needs 2 dimensions but still 3 elements.
    if (symbol.dims != (symbol.has(sym::STRING) ? 2 : 1) || element_count(symbol) != column.dept) {
        mir_fatal("structure of array symbol %s incompatible with that of array field %s\n", name, column.name.c_str());
        return false;
    }
    return true;
}

uint32_t text_flags(const qpd_column& column) {
    return sym::FIXED | (sql_type_symbol_flags(column.type) & (sym::STRING | sym::TSS_STRING));
}

void store_text(Row place, const qpd_column& column, std::string_view text, uint32_t flags) {
    // A multi-byte column's limit in positions comes from its domain, because its size in bytes
    // says nothing of how many characters may go in. Other text has one position per byte.
    const size_t positions = column.type == QDM_MBSTRING ? static_cast<size_t>(column.domain->p) : place.size();
    mir_copy_string(place, positions, text_flags(column), text, flags);
}

void store_value(Row place, const qpd_column& column, const mir_symbol& symbol) {
    if (is_integer_type(column.type)) {
        put_integer(column.type, place, get_lval(symbol));
    } else if (is_real_type(column.type)) {
        put_real(column.type, place, get_dval(symbol));
    } else if (has_row_form(symbol, place.size())) {
        // has_row_form has established equal lengths, so nothing needs padding or converting.
        // memmove stays correct even if the symbol's contents overlap the row.
        std::memmove(place.data(), symbol.contents, place.size());
    } else if (column.type == QDM_RAW) {
        put_text(place, get_sval(symbol), '\0');
    } else {
        store_text(place, column, get_sval(symbol), symbol.flags);
    }
}

// A slot is one language's text followed by a language byte. A symbol without languages yields a
// single slot, which is repeated for all languages of the column: "abc" becomes 4 bytes with the
// default language byte, read from position 0 each time. With languages, a symbol length of 30
// makes slots of 31 bytes, and language 2 starts at 62.
void store_languages(Row place, const qpd_column& column, const mir_symbol& symbol) {
    const bool has_languages = mir_is_ml_symbol(symbol) && symbol.contents;
    const std::string slots =
        has_languages ? mlsym_to_buffer(symbol) : std::string(get_sval(symbol)) + kDefaultLanguageByte;
    const size_t slot_size = has_languages ? mir_symbol_length(symbol) + 1 : slots.size();
    for (size_t language = 0; language < column.dept; ++language) {
        const auto from = std::string_view(slots).substr(has_languages ? language * slot_size : 0, slot_size);
        const Row to = place.subspan(language * column.element_size(), column.element_size());
        // The text gets one byte less than the element, as the last one is kept for the language
        // byte, which is copied unconverted.
        store_text(to.first(to.size() - 1), column, from.substr(0, slot_size - 1), symbol.flags);
        to.back() = from.back();
    }
}

void load_value(std::string_view value, const qpd_column& column, mir_symbol& symbol) {
    if (is_integer_type(column.type)) {
        put_lval(symbol, get_integer(column.type, value));
    } else if (is_real_type(column.type)) {
        put_dval(symbol, real_of(column.type, value));
    } else if (has_row_form(symbol, value.size())) {
        std::memmove(symbol.contents, value.data(), value.size());
    } else if (!symbol.has(sym::STRING) || !symbol.contents) {
        // Strings that have no contents yet are taken here too, so the branches below can write
        // into existing contents.
        put_sval(symbol, value);
    } else if (column.type == QDM_RAW) {
        put_raw_bytes(symbol, value);
    } else {
        mir_put_string_in_symbol(symbol, value, text_flags(column));
        mir_clean_dirty(symbol);
    }
}

}  // namespace

bool has_row_form(const mir_symbol& symbol, size_t size) {
    // EXPR is in the mask but not in the expected value, so it must be clear.
    return (symbol.flags & (sym::STRING | sym::FIXED | sym::EXPR)) == (sym::STRING | sym::FIXED) &&
           symbol.length == size && symbol.contents && !mir_is_ml_symbol(symbol);
}

double real_of(ColumnType type, std::string_view value) {
    const double real = get_real(type, value);
    // QDM_FLOAT alone is rounded, and then only if both the setting and the version flag ask for
    // it; other reals keep the value as read.
    const bool rounds = type == QDM_FLOAT && settings().round_floats_if_cast_to_double && al_dt_version_flag2();
    return rounds ? al_round_double(real) : real;
}

bool symbol_to_column(Row row, const qpd_column& column, const mir_symbol& symbol) {
    if (column.combined()) return true;
    const Row place = column.place(row);
    if (column.multi_language()) {
        store_languages(place, column, symbol);
    } else if (!column.has(kColumnArray)) {
        store_value(place, column, symbol);
    } else {
        // Checked before the loop, so a mismatch leaves the row unchanged.
        if (!check_array(column, symbol)) return false;
        const size_t size = column.element_size();
        for (size_t i = 0; i < column.dept; ++i)
            store_value(place.subspan(i * size, size), column, array_element(symbol, i));
    }
    return true;
}

bool column_to_symbol(ConstRow row, const qpd_column& column, mir_symbol& symbol) {
    if (column.combined()) return true;
    const std::string_view value = column.value(row);
    // The 1 taken off is the language byte that store_languages puts at the end of a slot.
    if (column.multi_language()) return mlsym_fill_from_mlvbuf(symbol, value, column.element_size() - 1U);
    if (!column.has(kColumnArray)) {
        load_value(value, column, symbol);
        return true;
    }
    if (!check_array(column, symbol)) return false;
    const size_t size = column.element_size();
    for (size_t i = 0; i < column.dept; ++i) {
        mir_symbol element = array_element(symbol, i);
        // With elements of 8 bytes, element 2 is read from bytes 16 to 23 of the value.
        load_value(value.substr(i * size, size), column, element);
    }
    return true;
}

void put_raw_bytes(mir_symbol& string, std::string_view bytes) {
    put_text(mir_symbol_text(string), bytes, '\0');
    string.set_flags(sym::DIRTY_SYM, false);
    mlsym_propagate_write(string);
}

}  // namespace tarv::builtins
