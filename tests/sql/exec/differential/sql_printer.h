// A query description as SQLite's SQL, told what the engine does otherwise: NULL above every value, strings compared
// by their bytes with trailing blanks ignored, LIKE case-sensitive, SUBSTRING with a start below 1, real division,
// integer arithmetic and sums within 32 bits, strings out of a union padded to the column.
#pragma once

#include <string>
#include <vector>

#include "sql/exec/differential/query.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv::test {

/// Whether an INTEGER result outside 32 bits stops the query, as the engine's "22003" does (the default), or wraps:
/// where the engine gives rows, the value it did not meet changed none of them.
extern bool sqlite_integers_checked;

/// Registers what the printed SQL calls, sets the pragmas it needs and creates the tables with their rows.
void prepare_sqlite(SqliteDatabase& sqlite, const std::vector<Table>& tables);

/// The query as one SELECT whose result columns are c0, c1, ...
std::string sql_of(const Relation& query, const std::vector<Table>& tables, const UnionPadding* padding = nullptr);

/// A value as an SQL literal.
std::string literal(const Cell& value);

}  // namespace tarv::test
