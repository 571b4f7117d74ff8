/*
 * Runs a fixed list of queries through libpq and through SQLite and folds the rows of each into
 * one 32-bit total, so that both engines give the same number for the same data. Both paths feed
 * the first three columns of each row to one function for the arithmetic. The tables must be
 * filled beforehand with the same number of items on both sides.
 */
#include "shape_work.h"

#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr int kBinary = 1;
constexpr Oid kInt4 = 23, kInt8 = 20;

// The type that the server reports decides the width: COUNT and SUM arrive as int8, and anything
// else is read as a four-byte integer. The columns must not be null, as a null has no bytes to
// read.
int64_t number(const PGresult* result, int row, int column) {
    ByteReader reader(std::string_view(PQgetvalue(result, row, column), PQgetlength(result, row, column)));
    return PQftype(result, column) == kInt8 ? reader.read<int64_t>() : reader.read<int32_t>();
}

/// What `total = total + r + n * s` leaves in a 4GL long.
uint32_t added(uint32_t total, int64_t r, int64_t n, int64_t s) {
    // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined. From
    // 4294967290, adding 3 + 2 * 5 leaves 7. Cutting the operands to 32 bits first does not change
    // the low 32 bits of the result.
    return total + static_cast<uint32_t>(r) + static_cast<uint32_t>(n) * static_cast<uint32_t>(s);
}

}  // namespace

// Each query needs three leading integer columns that are never null, which is why "distinct"
// selects t_stock twice and "left join on null" takes its columns from a alone. The CASE without
// ELSE yields null, so that join condition is never true: the cross join returns no rows, the left
// join each row of a once. A further column, such as t_name, is not summed.
const Shape kShapes[kShapeCount] = {
    {"keyed read", "SELECT t_stock, t_supp, t_item FROM ttcbnc001000 WHERE t_item = 77"},
    {"filter scan", "SELECT t_stock, t_supp, t_item FROM ttcbnc001000 WHERE t_stock < 10"},
    {"cross join on null",
     "SELECT a.t_stock, a.t_supp, b.t_item FROM ttcbnc001000 a JOIN ttcbnc001000 b ON 1 = CASE WHEN 1 = 2 THEN 1 END"},
    {"left join on null",
     "SELECT a.t_stock, a.t_supp, a.t_item FROM ttcbnc001000 a LEFT OUTER JOIN ttcbnc001000 b "
     "ON 1 = CASE WHEN 1 = 2 THEN 1 END"},
    {"filter scan of three",
     "SELECT t_stock, t_supp, t_item FROM ttcbnc001000 WHERE t_stock < 10 AND t_supp > 5 AND t_item > 100"},
    {"join", "SELECT s.t_rating, i.t_stock, i.t_supp FROM ttcbnc001000 i, ttcbnc002000 s WHERE i.t_supp = s.t_supp"},
    {"join of three",
     "SELECT s.t_rating, i.t_stock, j.t_stock FROM ttcbnc001000 i, ttcbnc002000 s, ttcbnc001000 j "
     "WHERE i.t_supp = s.t_supp AND j.t_item = s.t_supp"},
    {"group by", "SELECT t_supp, COUNT(*), SUM(t_stock) FROM ttcbnc001000 GROUP BY t_supp"},
    {"in subquery",
     "SELECT t_stock, t_supp, t_item FROM ttcbnc001000 "
     "WHERE t_supp IN (SELECT t_supp FROM ttcbnc002000 WHERE t_rating = 3)"},
    {"order by", "SELECT t_stock, t_supp, t_item FROM ttcbnc001000 ORDER BY t_stock DESC, t_item"},
    {"join with group by",
     "SELECT s.t_rating, COUNT(*), SUM(i.t_stock) FROM ttcbnc001000 i, ttcbnc002000 s "
     "WHERE i.t_supp = s.t_supp GROUP BY s.t_supp, s.t_rating"},
    {"order by text and key",
     "SELECT t_stock, t_supp, t_item, t_name FROM ttcbnc001000 WHERE t_stock < 10 ORDER BY t_name, t_item"},
    {"order by expression",
     "SELECT t_stock + t_supp, t_supp, t_item FROM ttcbnc001000 WHERE t_stock < 10 ORDER BY 1, 3"},
    {"order by descending", "SELECT t_stock, t_supp, t_item FROM ttcbnc001000 WHERE t_stock < 10 ORDER BY t_item DESC"},
    {"distinct", "SELECT DISTINCT t_stock, t_supp, t_stock FROM ttcbnc001000"},
    {"union",
     "SELECT t_stock, t_supp, t_item FROM ttcbnc001000 WHERE t_stock < 10 "
     "UNION SELECT t_rating, t_supp, t_supp FROM ttcbnc002000"},
    {"left outer join",
     "SELECT s.t_rating, i.t_stock, i.t_supp FROM ttcbnc001000 i LEFT OUTER JOIN ttcbnc002000 s "
     "ON i.t_supp = s.t_supp"},
};

int64_t shape_by_libpq(const DirectConnection& database, const Shape& shape, int32_t runs) {
    database.checked(PQprepare(database.link(), "shape", shape.sql, 0, nullptr));
    uint32_t total = 0;
    for (int32_t run = 0; run < runs; ++run) {
        // The last argument asks for binary results, which number() relies on. For "keyed read",
        // item 77 has stock 77 and supplier 78, so each run adds 77 + 78 * 77 = 6083.
        const postgres::Rows rows =
            database.checked(PQexecPrepared(database.link(), "shape", 0, nullptr, nullptr, nullptr, kBinary));
        for (int row = 0; row < rows.size(); ++row) {
            const PGresult* result = rows.result();
            total = added(total, number(result, row, 0), number(result, row, 1), number(result, row, 2));
        }
    }
    // Frees the name for the next shape, which is prepared under the same one.
    database.execute("DEALLOCATE shape");
    // Reads the 32 bits as signed, so 4294967295 comes back as -1.
    return static_cast<int32_t>(total);
}

int64_t shape_by_sqlite(SqliteDatabase& database, const Shape& shape, int32_t runs) {
    uint32_t total = 0;
    for (int32_t run = 0; run < runs; ++run) {
        for (const SqliteRow& row : database.query(shape.sql)) {
            // std::get accepts only a value held as int64_t, so a REAL or TEXT among the first
            // three columns would fail here.
            const auto value = [&](size_t column) { return std::get<int64_t>(row.at(column)); };
            total = added(total, value(0), value(1), value(2));
        }
    }
    return static_cast<int32_t>(total);
}

void fill_sqlite(SqliteDatabase& database, int32_t items) {
    // Dropping the tables first lets the same database be filled again with another number of
    // items.
    database.execute(
        "DROP TABLE IF EXISTS ttcbnc001000; DROP TABLE IF EXISTS ttcbnc002000;"
        "CREATE TABLE ttcbnc002000 (t_supp INTEGER PRIMARY KEY, t_name TEXT, t_rating INTEGER);"
        "CREATE TABLE ttcbnc001000 (t_item INTEGER PRIMARY KEY, t_name TEXT, t_price REAL, t_stock INTEGER, "
        "t_supp INTEGER);");
    // A WITH clause belongs to one statement, so n is defined for each INSERT. The 1000 suppliers
    // and the formulas for stock, price and supplier repeat those of fill_tables and must change
    // together with them, or the totals of the two engines drift apart.
    database.execute(
        formatted("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 1000) "
                  "INSERT INTO ttcbnc002000 SELECT v, 'supplier ' || v, v %% 5 FROM n;"
                  "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < %d) "
                  "INSERT INTO ttcbnc001000 SELECT v, 'item ' || v, v / 4.0, v %% 100, 1 + v %% 1000 FROM n;"
                  "ANALYZE",
                  items));
}

}  // namespace tarv::test
