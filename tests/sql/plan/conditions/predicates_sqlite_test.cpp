// Plan predicates mapped, checked and run over rows in memory give the rows that SQLite gives for the same WHERE.
#include <algorithm>
#include <functional>
#include <sstream>

#include "condition_fixture.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/in_set.h"
#include "sql/plan/conditions/is_null.h"
#include "sql/plan/conditions/like.h"
#include "sql/plan/conditions/range.h"
#include "sql/plan/conditions/subquery_conditions.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/filter.h"
#include "support/sqlite/sqlite_database.h"
#include "text/support/text_environment.h"

namespace tarv::test {
namespace {

using Build = std::function<SQLVTSCSearchCondPtr()>;

// One definition feeds both sides: `leaf` gives the rows to the engine's plan, and the test
// inserts the same rows into SQLite.
struct Table {
    const char* name;
    std::vector<ColumnDescriptor> columns;
    std::vector<SQLRow> rows;
};

// t(a, s, r), u(b), w(c): no NULLs, as stored columns have none; ties and values on both sides of every bound.
Table table_t_rows() {
    Table table{
        "t", {sql_column("a", QUARL_INTEGER), sql_column("s", QUARL_STRING, 8), sql_column("r", QUARL_REAL)}, {}};
    const char* texts[] = {"apple", "apricot", "banana", "b_x", "cherry", "a%b", "Apple", "date"};
    // Each text occurs twice and r cycles through 0, 1.5, 3, 4.5 and 6. For a = 7 the row is (7,
    // "date", 3.0), since 7 % 8 = 7 and 7 % 5 = 2.
    for (int32_t a = 0; a < 16; ++a)
        table.rows.push_back({sql_integer(a), sql_string(texts[a % 8]), sql_real((a % 5) * 1.5)});
    return table;
}

Table table_of(const char* name, const char* column, std::vector<int32_t> values) {
    Table table{name, {sql_column(column, QUARL_INTEGER)}, {}};
    for (int32_t value : values) table.rows.push_back({sql_integer(value)});
    return table;
}

// The node is built from the table's members, so a subquery's table needs no setup beyond being
// captured by the case that uses it.
SQLVTNodePtr leaf(const Table& table) {
    return std::make_unique<MemoryNode>(table.name, table.columns, table.rows);
}

// `op` is a number: the cases below use 0 for =, 1 for <>, 2 for <, 3 for > and 5 for >=. Both
// sides are wrapped as rows of one element, the form in which the comparison takes its operands.
SQLVTSCSearchCondPtr comparison(SQLVTSCValueExprPtr left, int32_t op, SQLVTSCValueExprPtr right) {
    return std::make_unique<SQLVTSCComparison>(single(std::move(left)), op, single(std::move(right)));
}

SQLVTNodePtr filtered(const Table& table, SQLVTSCSearchCondPtr condition) {
    return std::make_unique<SQLVTFilter>(leaf(table), std::move(condition));
}

// Returns the selected values of a as one string, each followed by a space, in the same form as
// engine_values, so that a failed comparison prints both row sets. An empty result gives an empty
// string.
std::string sqlite_values(SqliteDatabase& sqlite, const std::string& where) {
    std::vector<int64_t> values;
    for (const SqliteRow& row : sqlite.query("SELECT a FROM t WHERE " + where))
        values.push_back(std::get<int64_t>(row[0]));
    // Neither side orders its rows, so both sort before comparing; duplicates stay and would show
    // as a difference.
    std::sort(values.begin(), values.end());
    std::string text;
    for (int64_t value : values) text += std::to_string(value) + " ";
    return text;
}

// Takes ownership of the condition and runs the plan in phases: names are mapped first, as the
// type checks need resolved columns, then Check, then the run. The scopes and tree data are made
// anew for each call, so no case sees the names of another.
std::string engine_values(SQLVTSCSearchCondPtr condition, const Table& t) {
    SQLVTNodePtr plan = filtered(t, std::move(condition));
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    sql_map_names(plan, scopes, data, kMapAnsi, nullptr);
    plan->Check();
    std::vector<int32_t> values;
    std::istringstream rows(run_plan(*plan));
    // The filter passes whole rows of t on, so a is the first field. Of a line such as "7|...",
    // only the part before the first bar is converted.
    for (std::string line; std::getline(rows, line);) values.push_back(std::stoi(line.substr(0, line.find('|'))));
    std::sort(values.begin(), values.end());
    std::string text;
    for (int32_t value : values) text += std::to_string(value) + " ";
    return text;
}

TEST(PlanPredicatesAgainstSqlite, EveryPredicateSelectsTheRowsThatSqliteSelects) {
    TextEnvironment environment;
    const Table t = table_t_rows();
    // The duplicate 3 makes sure that a row of t matching twice is still selected once; 13 has no
    // partner in w.
    const Table u = table_of("u", "b", {1, 3, 3, 5, 8, 13});
    const Table w = table_of("w", "c", {3, 8, 9});

    SqliteDatabase sqlite;
    // SQLite's LIKE ignores the case of ASCII letters by default, and 'a%' would then select
    // "Apple" too.
    sqlite.execute("PRAGMA case_sensitive_like = ON");
    sqlite.execute("CREATE TABLE t(a INTEGER, s TEXT, r REAL); CREATE TABLE u(b INTEGER); CREATE TABLE w(c INTEGER)");
    for (const SQLRow& row : t.rows)
        sqlite.execute("INSERT INTO t VALUES(" + value_text(row[0]) + ", " + value_text(row[1]) + ", " +
                       value_text(row[2]) + ")");
    for (const SQLRow& row : u.rows) sqlite.execute("INSERT INTO u VALUES(" + value_text(row[0]) + ")");
    for (const SQLRow& row : w.rows) sqlite.execute("INSERT INTO w VALUES(" + value_text(row[0]) + ")");

    // The SQL text and the builder of a case must state the same predicate; nothing but the
    // comparison of their rows ties them together.
    struct Case {
        const char* where;
        Build build;
    };
    const Case cases[] = {
        {"a = 3", [] { return comparison(name("a"), 0, integer(3)); }},
        {"a <> 3", [] { return comparison(name("a"), 1, integer(3)); }},
        {"a < r", [] { return comparison(name("a"), 2, name("r")); }},
        {"a >= 2.5", [] { return comparison(name("a"), 5, real(2.5)); }},
        {"s = 'banana'", [] { return comparison(name("s"), 0, text("banana")); }},
        {"(a, r) < (4, 3.0)",
         [] {
             // Operator 2 on rows compares lexicographically: a = 3 passes although its r is 4.5,
             // because 3 < 4 already decides, while a = 4 ties and fails on r = 6.0 against 3.0.
             return SQLVTSCSearchCondPtr(
                 std::make_unique<SQLVTSCComparison>(row_of(name("a"), name("r")), 2, row_of(integer(4), real(3.0))));
         }},
        {"a <= 9 AND r <= 3.0",
         [] {
             // Operator 8 requires <= of every element, unlike a lexicographic comparison. The row
             // a = 4, r = 6.0 is rejected here, although 4 < 9 would settle it lexicographically.
             return SQLVTSCSearchCondPtr(
                 std::make_unique<SQLVTSCComparison>(row_of(name("a"), name("r")), 8, row_of(integer(9), real(3.0))));
         }},
        {"a BETWEEN 4 AND 9",
         [] {
             // Both bounds belong to the range, so a = 4 and a = 9 are selected.
             return SQLVTSCSearchCondPtr(
                 std::make_unique<SQLVTSCBetween>(single(name("a")), single(integer(4)), single(integer(9))));
         }},
        {"a IN (1, 5, 7, 99)",
         [] {
             // 99 lies beyond the largest a, 15, so one element of the list matches nothing.
             return SQLVTSCSearchCondPtr(
                 std::make_unique<SQLVTSCInSet>(name("a"), list_of(integer(1), integer(5), integer(7), integer(99))));
         }},
        {"NOT (r IN (1.5, 3))",
         [] {
             // The list mixes REAL and INTEGER: the 3 must match r = 3.0. That removes a = 2, 7
             // and 12, and 1.5 removes a = 1, 6 and 11, which leaves ten rows.
             return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCNot>(
                 std::make_unique<SQLVTSCInSet>(name("r"), list_of(real(1.5), integer(3)))));
         }},
        {"s LIKE 'a%'",
         [] { return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCLike>(name("s"), text("a%"), nullptr, 1)); }},
        {"s LIKE 'b__x' OR s LIKE '_p%'",
         [] {
             // 'b__x' needs four characters, so "b_x" does not match and the first operand selects
             // nothing. The rows come from '_p%': "apple", "apricot" and "Apple".
             return SQLVTSCSearchCondPtr(
                 std::make_unique<SQLVTSCOr>(std::make_unique<SQLVTSCLike>(name("s"), text("b__x"), nullptr, 1),
                                             std::make_unique<SQLVTSCLike>(name("s"), text("_p%"), nullptr, 1)));
         }},
        {"s LIKE 'a!%%' ESCAPE '!'",
         [] { return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCLike>(name("s"), text("a!%%"), text("!"), 1)); }},
        {"s LIKE 'ap%' OR s LIKE '%na'",
         [] {
             // The engine gets regular expressions where SQLite gets the equivalent LIKE patterns.
             // They have to match the whole text: "ap.*" stands for 'ap%' and ".*na" for '%na',
             // which finds "banana".
             return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCOr>(
                 std::make_unique<SQLVTSCLike>(name("s"), text("ap.*"), nullptr, SQLVTSCLike::kRegularExpression),
                 std::make_unique<SQLVTSCLike>(name("s"), text(".*na"), nullptr, SQLVTSCLike::kRegularExpression)));
         }},
        {"a IS NULL", [] { return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCIsNull>(name("a"))); }},
        {"NOT (s IS NULL)",
         [] { return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCNot>(std::make_unique<SQLVTSCIsNull>(name("s")))); }},
        {"a IN (SELECT b FROM u)",
         [u] { return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCInSubquery>(name("a"), leaf(u))); }},
        {"NOT (r IN (SELECT b FROM u))",
         [u] {
             // r is REAL and b INTEGER, so the values must be compared across types. Only r = 3.0
             // occurs in u, and NOT keeps the other thirteen rows.
             return SQLVTSCSearchCondPtr(
                 std::make_unique<SQLVTSCNot>(std::make_unique<SQLVTSCInSubquery>(name("r"), leaf(u))));
         }},
        {"EXISTS (SELECT * FROM u WHERE b = a + 0)",
         [u] {
             // u has no column a, so the name is found in the enclosing query's table, which makes
             // the subquery correlated.
             return SQLVTSCSearchCondPtr(
                 std::make_unique<SQLVTSCExists>(filtered(u, comparison(name("b"), 0, name("a")))));
         }},
        {"EXISTS (SELECT * FROM u WHERE b > a AND EXISTS (SELECT * FROM w WHERE c = b AND c > r))",
         [u, w] {
             // The innermost condition reaches out by one level for b and by two for r. The row a
             // = 7 is kept through b = c = 8, whereas a = 8 would need b = 13, which w lacks.
             auto inner =
                 std::make_unique<SQLVTSCAnd>(comparison(name("c"), 0, name("b")), comparison(name("c"), 3, name("r")));
             // The inner EXISTS is part of the filter over u, so it is evaluated for the b of the
             // current row there.
             auto outer = std::make_unique<SQLVTSCAnd>(comparison(name("b"), 3, name("a")),
                                                       std::make_unique<SQLVTSCExists>(filtered(w, std::move(inner))));
             return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCExists>(filtered(u, std::move(outer))));
         }},
    };
    // Every case builds its condition afresh, as engine_values consumes it. The WHERE text is
    // added to a failure because the row strings alone do not tell which case differs.
    for (const Case& c : cases) EXPECT_EQ(engine_values(c.build(), t), sqlite_values(sqlite, c.where)) << c.where;
}

}  // namespace
}  // namespace tarv::test
