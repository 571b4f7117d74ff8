/*
 * Moves column values between a row and the statements of the database client. Binding reads each
 * column's bytes from the row, turns numbers into what get_integer or get_real returns, and passes
 * texts and raw bytes on as they lie there.
 */
#include "db/client/column_store.h"

#include "db/client/client.h"
#include "db/client/failures.h"

namespace tarv {

void c_store_column_value(const qpd_column& column, Row row, ColumnType type, std::string_view value) {
    ColumnWriter(column, type).write(row, value);
}

bool c_can_bind(const qpd_column& column) {
    return is_integer_type(column.type) || is_real_type(column.type) || is_string_type(column.type) ||
           column.type == QDM_RAW;
}

DbStatus c_bind_columns(ClientStatement& statement, int first, ColumnList columns, ConstRow row) {
    for (int number = first; const qpd_column* column : columns) {
        const std::string_view value = column->value(row);
        SqlInput input = value;
        if (is_integer_type(column->type)) {
            input = get_integer(column->type, value);
        } else if (is_real_type(column->type)) {
            input = get_real(column->type, value);
        } else if (!c_can_bind(*column)) {
            // The columns ahead of this one are already bound when this fails.
            return c_failure(E_QDM_ILLEGAL_STATE, "Illegal type", "Unimplemented type %d in ssts_bind", column->type);
        }
        const DbStatus bound = qdm_status(statement.bind_input(number++, input, column->type == QDM_RAW));
        if (!bound) return bound;
    }
    return {};
}

const qpd_column* RowReceiver::find_column(std::string_view field_name) {
    // Without a dot, find() gives npos and adding 1 wraps to 0, so the whole name is taken; "a.b"
    // gives "b". aim_at() must have set the table before.
    return qpd_find_column(*table_, field_name.substr(field_name.find('.') + 1));
}

}  // namespace tarv
