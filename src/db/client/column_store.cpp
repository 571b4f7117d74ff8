#include "db/client/column_store.h"

#include <cstring>

#include "db/client/client.h"
#include "db/client/failures.h"
#include "util/multi_language.h"

namespace tarv {
namespace {

void store_numbers(const qpd_column& column, Row place, ColumnType type, ConstRow value) {
    const size_t given = std::min<size_t>(column.dept, value.size() / number_size(type));
    for (size_t element = 0; element < given; ++element) {
        const ConstRow from = value.subspan(element * number_size(type));
        const Row to = place.subspan(element * column.element_size());
        if (is_integer_type(type) && is_integer_type(column.type)) {
            put_integer(column.type, to, get_integer(type, from));
        } else if (is_real_type(type) && is_real_type(column.type)) {
            put_real(column.type, to, get_real(type, from));
        }
    }
}

}  // namespace

void c_store_column_value(const qpd_column& column, Row row, ColumnType type, std::string_view value) {
    if (type == QDM_NO_TYPE || size_t{column.offset} + column.size > row.size()) return;
    const Row place = column.place(row);
    if (type == column.type && column.dept == 1 && number_size(type) == column.size && value.size() >= column.size &&
        type != QDM_FLOAT) {
        // A number of the column's own type has the column's bytes (a float would go through a double).
        std::memcpy(place.data(), value.data(), column.size);
    } else if (number_size(type) != 0) {
        store_numbers(column, place, type, value);
    } else if (column.dept > 1 || type == QDM_MULTI_LANGUAGE) {
        mlv_copy_slots(place, value, column.dept, type == QDM_MULTI_LANGUAGE);
    } else {
        put_text(place, value);
    }
}

bool c_can_bind(const qpd_column& column) {
    return is_integer_type(column.type) || is_real_type(column.type) || is_string_type(column.type) ||
           column.type == QDM_RAW;
}

DbStatus c_bind_columns(ClientStatement& statement, int first, ColumnList columns, ConstRow row) {
    for (int number = first; const qpd_column* column : columns) {
        char widened[sizeof(double)];
        ColumnType type = column->type == QDM_RAW ? QDM_RAW : QDM_STRING;
        std::string_view value = column->value(row);
        if (is_integer_type(column->type)) {
            type = QDM_LONG;
            put_integer(type, widened, get_integer(column->type, value));
        } else if (is_real_type(column->type)) {
            type = QDM_DOUBLE;
            put_real(type, widened, get_real(column->type, value));
        } else if (!c_can_bind(*column)) {
            return c_failure(E_QDM_ILLEGAL_STATE, "Illegal type", "Unimplemented type %d in ssts_bind", column->type);
        }
        if (number_size(type) != 0) value = {widened, number_size(type)};
        if (const DbStatus bound = qdm_status(statement.bind_input(number++, type, value)); !bound) return bound;
    }
    return {};
}

const qpd_column* RowReceiver::find_column(std::string_view field_name) {
    return qpd_find_column(*table_, field_name.substr(field_name.find('.') + 1));
}

void RowReceiver::store(const qpd_column& column, ColumnType type, std::string_view value) {
    c_store_column_value(column, row_, type, value);
}

}  // namespace tarv
