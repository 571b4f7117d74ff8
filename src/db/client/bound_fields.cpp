/*
 * Copies values between a caller's variables and the columns of a row, in either direction. A
 * descriptor is made once, and that step checks name and type and limits the number of elements.
 * The two copy functions rely on it and check no types again: integers pass through a 32-bit
 * number, reals through a double, and the rest goes as padded bytes.
 */
#include "db/client/bound_fields.h"

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/dictionary/dictionary.h"
#include "util/numbers.h"

namespace tarv {
namespace {

// Sizes may differ within the integers or within the reals, since the copy converts them; all
// other types must be the same on both sides.
bool fits(ColumnType variable, ColumnType column) {
    if (column == QDM_NO_TYPE || column == QDM_COMBINED) return false;
    return variable == column || (is_integer_type(variable) && is_integer_type(column)) ||
           (is_real_type(variable) && is_real_type(column));
}

int32_t load_integer(ColumnType type, ConstRow variable) {
    switch (type) {
        // Read as unsigned, so the byte 0xFF gives 255 and not -1.
        case QDM_CHAR: return static_cast<uint8_t>(variable.front());
        case QDM_SHORT: return load_native<int16_t>(variable.data());
        default: return load_native<int32_t>(variable.data());
    }
}

// A number too large for the variable keeps its low bits: 70000 stored as QDM_SHORT becomes 4464.
void store_integer(ColumnType type, Row variable, int32_t number) {
    switch (type) {
        case QDM_CHAR: variable.front() = static_cast<char>(number); break;
        case QDM_SHORT: store_native(variable.data(), static_cast<int16_t>(number)); break;
        default: store_native(variable.data(), number);
    }
}

/// Between float and double a value is rounded as its domain says, so that neither shows digits that were never there.
void copy_real(const qpd_domain& domain, ColumnType to_type, Row to, ColumnType from_type, ConstRow from) {
    // Widening alone would show false digits: the float 0.1 becomes about 0.10000000149 as a
    // double.
    const double number = get_real(from_type, from);
    const auto round = from_type == QDM_FLOAT ? al_round_by_type2 : al_round_by_type;
    put_real(to_type, to, to_type == from_type ? number : round(number, domain.diga, static_cast<Rounding>(domain.rn)));
}

void copy_bytes(ColumnType type, Row to, ConstRow from) {
    put_text(to, as_text(from), type == QDM_RAW ? '\0' : ' ');
}

/// Calls `convert` with each element of the variable and that of the column. An inactive column may lie beyond the row.
template <typename AnyRow, typename Convert>
void for_each_element(const dbc_field_desc& field, AnyRow row, Convert convert) {
    const qpd_column& column = *field.column;
    // The field is skipped without an error, and the receiving side keeps what it held.
    if (size_t{column.offset} + column.size > row.size()) return;
    // Each side advances by its own element size. With 4-byte variables and 2-byte column elements
    // at offset 10, element 2 pairs variable byte 8 with row byte 14. An empty variable ends the
    // loop at once, even when the element size is 0.
    for (size_t element = 0; element * field.element_size < field.variable.size(); ++element) {
        convert(field.variable.subspan(element * field.element_size, field.element_size),
                row.subspan(column.offset + element * column.element_size(), column.element_size()));
    }
}

}  // namespace

DbStatus c_make_field_desc(dbc_field_desc& field, const qpd_table& table, const FieldDescription& description) {
    if (!description.buffer) return DbFailure{E_QDM_BAD_ADDRESS};
    // A column of another table counts as invalid, even if this table has one of the same name.
    const bool of_table = qpd_is_field_name(description.name) && qpd_copy_table_name(description.name) == table.name;
    field.column = of_table ? qpd_find_column(table, column_name_proper(description.name)) : nullptr;
    if (!field.column) {
        return c_failure(E_QDM_BAD_COLUMN, "Invalid dd column", "Invalid column '%s'",
                         std::string(description.name).c_str());
    }
    if (!fits(description.type, field.column->type)) return DbFailure{E_QDM_BAD_COLUMN};
    field.type = storage_type(description.type);
    // The caller's length counts only for types without a number size.
    field.element_size = number_size(field.type) != 0 ? number_size(field.type) : description.length;
    // The smaller count wins: five variables on a column of depth 3 give three elements, and the
    // last two are left alone.
    const size_t elements = std::min<size_t>(description.elements, field.column->dept);
    // The span points into the caller's buffer, which must stay in place as long as the descriptor
    // is used.
    field.variable = {static_cast<char*>(description.buffer), elements * field.element_size};
    return {};
}

void c_field_to_row(const dbc_field_desc& field, Row row) {
    const qpd_column& column = *field.column;
    for_each_element(field, row, [&](ConstRow variable, Row value) {
        // The variable's type is enough to choose the branch, because `fits` has already matched
        // it with the column's.
        if (is_integer_type(field.type)) {
            put_integer(column.type, value, load_integer(field.type, variable));
        } else if (is_real_type(field.type)) {
            copy_real(*column.domain, column.type, value, field.type, variable);
        } else {
            copy_bytes(field.type, value, variable);
        }
    });
}

// Writes straight into the caller's variables, with the conversions of `c_field_to_row` reversed.
void c_row_to_field(const dbc_field_desc& field, ConstRow row) {
    const qpd_column& column = *field.column;
    for_each_element(field, row, [&](Row variable, ConstRow value) {
        if (is_integer_type(field.type)) {
            store_integer(field.type, variable, get_integer(column.type, value));
        } else if (is_real_type(field.type)) {
            copy_real(*column.domain, field.type, variable, column.type, value);
        } else {
            copy_bytes(field.type, variable, value);
        }
    });
}

}  // namespace tarv
