/*
 * Builds random query trees over three small integer tables and turns them into SQL text. Node
 * picks a kind of tree and recurses with a smaller depth, while each result carries its column
 * count so that the parent draws only column indexes that exist. All choices go through Pick, fed
 * by a random generator or by a byte string. The same table data fills the leaves in memory and
 * the database tables, which is what makes the two results comparable.
 */
#include "sql/native/support/native_trees.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/union.h"
#include "sql/native/conversion.h"
#include "sql/native/subquery.h"
#include "sql/native/support/native_table.h"
#include "sql/support/rows.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {
namespace {

ColumnDescriptor column(std::string name) {
    return sql_column(std::move(name), QUARL_INTEGER);
}

struct Table {
    const char* name;
    std::vector<std::vector<int32_t>> rows;  // kNull for NULL
};

// Marks a null in the table data, so no row may hold -999 as a real value.
constexpr int32_t kNull = -999;

// The x values overlap, repeat and include nulls, so joins meet all these cases. Equating x of r1
// and r2 matches four pairs: 1 once, 2 twice and 5 once; the nulls match nothing.
const Table kTables[] = {
    {"r1", {{1, 10}, {2, 20}, {2, 21}, {kNull, 5}, {5, kNull}, {7, 7}}},
    {"r2", {{1, 100}, {2, 200}, {4, 400}, {5, 5}, {kNull, kNull}}},
    {"r3", {{5, 1}, {6, 2}, {7, 3}, {1, 1}}},
};

// Level 0 reads the row of the query itself, -1 that of the query around it.
SQLValueExprPtr ref(int32_t column, int32_t level = 0) {
    return std::make_unique<SQLRSSCColumnRef>(level, column, sql_column("", QUARL_INTEGER));
}

SQLSearchCondPtr compare(SQLValueExprPtr left, int oper, SQLValueExprPtr right) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::move(left));
    r.push_back(std::move(right));
    return std::make_unique<SQLRSSCComparison>(std::move(l), oper, std::move(r));
}

}  // namespace

// At depth 0 a leaf is returned without drawing a kind, which ends the recursion. A node has at
// most two children, so depth 4 gives no more than 16 leaves.
NativeTree NativeTreeGenerator::Node(int32_t depth) {
    switch (depth <= 0 ? 0 : Pick(7)) {
        case 1: return Filtered(depth);
        case 2: return Projected(depth);
        case 3: return Grouped(depth);
        case 4: return Joined(depth);
        case 5: return United(depth);
        case 6: return Exists(depth);
        default: return Leaf();
    }
}

NativeTree NativeTreeGenerator::Leaf() {
    const Table& table = kTables[Pick(3)];
    std::vector<SQLRow> rows;
    for (const auto& values : table.rows) {
        SQLRow row;
        for (const int32_t value : values) row.push_back(value == kNull ? sql_null(QUARL_INTEGER) : sql_integer(value));
        rows.push_back(std::move(row));
    }
    // The owner prefix becomes part of the table name in the SQL text; the rows in memory do not
    // depend on it.
    return {std::make_unique<NativeTable>(owner_ + table.name, std::vector{column("x"), column("y")}, std::move(rows)),
            2};
}

SQLSearchCondPtr NativeTreeGenerator::Condition(int32_t columns) {
    // Constants run from 0 to 7, close to the x values, so that comparisons often split the rows.
    SQLSearchCondPtr condition = compare(ref(Pick(columns)), Pick(6), std::make_unique<SQLRSSCIntegerConst>(Pick(8)));
    if (Pick(3) == 0) {
        condition = std::make_unique<SQLRSSCAnd>(std::move(condition),
                                                 compare(ref(Pick(columns)), Pick(6), ref(Pick(columns))));
    }
    return condition;
}

NativeTree NativeTreeGenerator::Filtered(int32_t depth) {
    NativeTree child = Node(depth - 1);
    SQLSearchCondPtr condition = Condition(child.columns);
    return {std::make_unique<SQLRSFilter>(std::move(child.tree), std::move(condition)), child.columns};
}

NativeTree NativeTreeGenerator::Projected(int32_t depth) {
    NativeTree child = Node(depth - 1);
    SQLRSSCValueExprRefPtrList projection;
    // One to three output columns, which may repeat a child column; about a third of them add 1 to
    // it.
    const int32_t count = 1 + Pick(3);
    for (int32_t i = 0; i < count; ++i) {
        if (Pick(3) == 0) {
            projection.push_back(
                std::make_unique<SQLRSSCAdd>(ref(Pick(child.columns)), std::make_unique<SQLRSSCIntegerConst>(1)));
        } else {
            projection.push_back(ref(Pick(child.columns)));
        }
    }
    return {std::make_unique<SQLRSProject>(std::move(child.tree), std::move(projection), Pick(2)), count};
}

NativeTree NativeTreeGenerator::Grouped(int32_t depth) {
    NativeTree child = Node(depth - 1);
    SQLRSGroupColList columns;
    SQLRSGroupSpecList specs;
    // Three times in four there is a grouping key. It goes into both lists: one says what to group
    // by, the other puts the key in the output. Otherwise the whole input forms a single group.
    if (Pick(4) != 0) {
        const int32_t key = Pick(child.columns);
        columns.push_back({key, -1});
        SQLRSGroupSpec spec;
        spec.columnId = key;
        specs.push_back(spec);
    }
    SQLRSGroupSpec count;
    count.kind = SQLRSGroupSpec::kCountStar;
    specs.push_back(count);
    SQLRSGroupSpec function;
    function.kind = SQLRSGroupSpec::kSetFunction;
    constexpr SQLRSGroupSpec::SetFunction kFunctions[] = {SQLRSGroupSpec::kMin, SQLRSGroupSpec::kMax,
                                                          SQLRSGroupSpec::kSum, SQLRSGroupSpec::kCount};
    function.setFunction = kFunctions[Pick(4)];
    function.expression = ref(Pick(child.columns));
    specs.push_back(function);
    // The width follows the output list: three columns with a key, two without.
    const auto width = static_cast<int32_t>(specs.size());
    return {std::make_unique<SQLRSGroup>(std::move(child.tree), std::move(columns), std::move(specs)), width};
}

NativeTree NativeTreeGenerator::Joined(int32_t depth) {
    NativeTree left = Node(depth - 1);
    NativeTree right = Node(depth - 1);
    SQLSearchCondPtr condition;
    // The condition sees the left row followed by the right one, so right columns start at
    // left.columns: with two left columns, right column 1 is index 3. One join in five has no
    // condition.
    if (Pick(5) != 0) condition = compare(ref(Pick(left.columns)), 0, ref(left.columns + Pick(right.columns)));
    const int32_t type = Pick(4);
    return {std::make_unique<SQLRSJoin>(type, std::move(left.tree), std::move(right.tree), std::move(condition)),
            left.columns + right.columns};
}

// Cuts a tree to one column so that both sides of a union agree in width. The depth is passed on
// unreduced because United has already lowered it.
NativeTree NativeTreeGenerator::OneColumn(int32_t depth) {
    NativeTree child = Node(depth);
    SQLRSSCValueExprRefPtrList projection;
    projection.push_back(ref(Pick(child.columns)));
    return {std::make_unique<SQLRSProject>(std::move(child.tree), std::move(projection), 0), 1};
}

NativeTree NativeTreeGenerator::United(int32_t depth) {
    NativeTree left = OneColumn(depth - 1);
    NativeTree right = OneColumn(depth - 1);
    return {std::make_unique<SQLRSUnion>(std::move(left.tree), std::move(right.tree), Pick(2)), 1};
}

NativeTree NativeTreeGenerator::Exists(int32_t depth) {
    NativeTree outer = Node(depth - 1);
    NativeTree inner = Node(depth - 1);
    // The condition ties the inner query to the current outer row through level -1. The inner
    // column index is bounded by the inner width and the outer one by the outer width.
    SQLSearchCondPtr correlated = compare(ref(Pick(inner.columns)), 0, ref(Pick(outer.columns), -1));
    auto subquery = std::make_unique<SQLRSFilter>(std::move(inner.tree), std::move(correlated));
    SQLSearchCondPtr exists = std::make_unique<SQLRSSCExists>(std::move(subquery));
    if (Pick(2) == 0) exists = std::make_unique<SQLRSSCNot>(std::move(exists));
    // The test only keeps or drops outer rows, so the width stays that of the outer tree.
    return {std::make_unique<SQLRSFilter>(std::move(outer.tree), std::move(exists)), outer.columns};
}

// Creates the tables under their bare names, without the owner prefix that leaves may carry. Being
// temporary, they are visible only to the connection given here.
void create_native_tree_tables(const DirectConnection& database) {
    const auto text = [](int32_t value) { return value == kNull ? std::string("NULL") : std::to_string(value); };
    for (const Table& table : kTables) {
        database.execute(std::string("CREATE TEMP TABLE ") + table.name + " (x integer, y integer)");
        for (const auto& row : table.rows) {
            database.execute(std::string("INSERT INTO ") + table.name + " VALUES (" + text(row[0]) + "," +
                             text(row[1]) + ")");
        }
    }
}

// The first byte sets the depth, 0 to 5, and each later byte answers one Pick by its remainder.
// When the bytes run out each choice is 0, so any nonempty input yields a finite tree. Bytes 1 and
// 4 give depth 1 and a join; the remaining zeros make both sides r1 and leave out the condition.
std::optional<std::string> native_tree_text(const uint8_t* data, size_t size, std::string owner) {
    if (size == 0) return std::nullopt;
    size_t next = 1;
    NativeTreeGenerator generator(
        [&](int32_t n) { return next < size ? static_cast<int32_t>(data[next++] % static_cast<uint32_t>(n)) : 0; },
        std::move(owner));
    NativeTree built = generator.Node(data[0] % 6);
    std::unique_ptr<SQLRSNatSubquery> subquery;
    try {
        subquery = sql_nat_create_subquery(*built.tree, nullptr);
    } catch (const SQLExUnsupported&) {
        return std::nullopt;
    }
    if (!subquery) return std::nullopt;
    SQLRSNatPrintContext context;
    std::string text = subquery->ToString(context);
    // The caller gets only the text, so a parameter in it would have no value; the process stops
    // at once.
    if (context.GetParameterCount() != 0) std::abort();
    return text;
}

void prepare_native_translation(const DirectConnection& database, const std::string& text, const std::string& sql) {
    try {
        // PREPARE has the server parse and analyse the statement without running it. DEALLOCATE
        // then frees the name, which the next call uses again.
        database.execute("PREPARE native_tree AS " + sql);
        database.execute("DEALLOCATE native_tree");
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n%s\n%s\n", failure.what(), text.c_str(), sql.c_str());
        std::abort();
    }
}

}  // namespace tarv::test
