// Values, rows and whole runs of row-source trees, for tests of the SQL engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/exec/row_source.h"
#include "sql/support/memory_fetch.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv::test {

SQLValueStore sql_integer(int32_t value);
SQLValueStore sql_real(double value);
SQLValueStore sql_string(std::string_view text);
SQLValueStore sql_date(int32_t day_number);
SQLValueStore sql_timestamp(int64_t seconds);
/// A NULL of the type.
SQLValueStore sql_null(int32_t type);

/// A nullable column; strings are variable and `length` bytes long.
ColumnDescriptor sql_column(std::string name, int32_t type, int32_t length = 0);

/// A leaf over the rows, with the column descriptors.
std::unique_ptr<SQLRSMemoryFetch> memory_table(std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows);

/// The current values of the tree's result columns.
SQLRow current_row(SQLRowSource& tree);
/// Fetches to the end of the set and answers the rows.
std::vector<SQLRow> fetch_rows(SQLRowSource& tree);
/// Prepares the tree in a fresh context and attaches it to session 1.
void prepare_tree(SQLRowSource& tree);
/// `Exec`, then every row.
std::vector<SQLRow> run_tree(SQLRowSource& tree);

/// How many references to the enclosing query block's columns the tree's walk finds.
size_t outer_column_refs(SQLRowSource& tree);
/// Stands `value` in for the enclosing block's column 0, as the join above a correlated subquery does.
void bind_outer_column(SQLRowSource& tree, SQLIntegerParameter& parameter, int32_t value);

/// The text of the refusal that `message` throws for an optimiser message that its receiver never gets from the
/// engine's own trees ("Unexpected message ..."), or "no refusal".
std::string refusal_of(const std::function<void()>& message);

/// Rows as text, one per line, for comparisons that print well: "1|NULL|'ab'".
std::string rows_text(const std::vector<SQLRow>& rows);
std::string value_text(const SQLValueStore& value);

}  // namespace tarv::test
