// The shapes of query of the SQL benchmark as libpq and SQLite run them: the same SQL, prepared once, its rows
// summed as the program sums them, in the 32 bits of a 4GL long.
#pragma once

#include "support/postgres/direct_connection.h"
#include "support/sqlite/sqlite_database.h"

namespace tarv::test {

struct Shape {
    const char* name;  // as queries.src knows it
    const char* sql;   // over ttcbnc001000 and ttcbnc002000, in PostgreSQL and in SQLite alike
};

constexpr size_t kShapeCount = 17;
extern const Shape kShapes[kShapeCount];

/// Each row adds its first column and the product of the other two, `runs` times.
int64_t shape_by_libpq(const DirectConnection& database, const Shape& shape, int32_t runs);
int64_t shape_by_sqlite(SqliteDatabase& database, const Shape& shape, int32_t runs);

/// The rows that fill_tables gives the server, in SQLite, with the same keys.
void fill_sqlite(SqliteDatabase& database, int32_t items);

}  // namespace tarv::test
