/*
 * Tests, empties and copies the column values that link a child row to its parent. The test and
 * the emptying refuse the same column types and share one empty byte per type, so a key emptied
 * here counts as not filled afterwards.
 */
#include "db/client/references/keys.h"

#include "db/client/client.h"
#include "db/client/column_store.h"
#include "db/client/failures.h"

namespace tarv {
namespace {

DbStatus check_types(ColumnList columns, const char* function) {
    for (const qpd_column* column : columns) {
        if (column->type == QDM_BLOB) {
            return c_failure(E_QDM_DD_CORRUPT, function,
                             "BLOB column (%s) cannot be a part of an index or references\n", column->name.c_str());
        }
        if (number_size(column->type) == 0 && !is_string_type(column->type) && column->type != QDM_RAW) {
            return c_failure(E_QDM_ILLEGAL_STATE, function, "unknown type in %s 0%o\n", function, column->type);
        }
    }
    return {};
}

char empty_byte(const qpd_column& column) {
    return is_string_type(column.type) ? ' ' : '\0';
}

}  // namespace

DbResult<bool> dbc_chk_key_filled(ColumnList columns, ConstRow row) {
    if (const DbStatus checked = check_types(columns, "dbc_chk_key_filled"); !checked)
        return DbFailure{checked.error()};
    // One empty part makes the whole key unfilled: a text "A1" beside a number 0 gives false. An
    // empty column list gives true.
    return std::ranges::all_of(columns, [&](const qpd_column* column) {
        const std::string_view value = column->value(row);
        // Reals are compared by value, since a negative zero has a byte that is not zero.
        if (is_real_type(column->type)) return get_real(column->type, value) != 0;
        return value.find_first_not_of(empty_byte(*column)) != std::string_view::npos;
    });
}

DbStatus nullify_key(ColumnList columns, Row row) {
    if (const DbStatus checked = check_types(columns, "nullify_key"); !checked) return checked;
    for (const qpd_column* column : columns) std::ranges::fill(column->place(row), empty_byte(*column));
    return {};
}

std::string c_ref_copy_key(const qpd_table& table, ColumnList columns, ColumnList source_columns, ConstRow source) {
    std::string row(as_text(table.default_row));
    // Parts pair up by position, so source_columns needs at least as many entries as columns. The
    // source type goes along because the two sides may store a value differently.
    for (size_t part = 0; part < columns.size(); ++part) {
        c_store_column_value(*columns[part], row, source_columns[part]->type, source_columns[part]->value(source));
    }
    return row;
}

}  // namespace tarv
