#pragma once

#include "db/client/statement_factory.h"

namespace tarv {

/// Stores all elements of a value of any type that fits the column. A text is cut or padded; a number of the wrong
/// kind, integer for real or the reverse, stores nothing.
void c_store_column_value(const qpd_column& column, Row row, ColumnType type, std::string_view value);

/// Whether a column's values can be bound as a parameter.
bool c_can_bind(const qpd_column& column);
/// Binds the values of the columns, none of them combined, as the parameters from `first` on.
DbStatus c_bind_columns(ClientStatement& statement, int first, ColumnList columns, ConstRow row);

/// Puts what a statement fetches into a row of one table.
class RowReceiver final : public RowBinder {
public:
    void aim_at(const qpd_table& table, Row row) {
        table_ = &table;
        aim(row);
    }

    const qpd_column* find_column(std::string_view field_name) override;

private:
    const qpd_table* table_ = nullptr;
};

}  // namespace tarv
