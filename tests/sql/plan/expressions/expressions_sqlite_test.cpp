// Select lists of operators, functions, CASE forms and scalar subqueries, mapped, checked and run over rows in
// memory, give the rows that SQLite gives for the same SELECT.
#include <cstdio>
#include <functional>
#include <variant>

#include "../conditions/condition_fixture.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/range.h"
#include "sql/plan/expressions/case.h"
#include "sql/plan/expressions/cast.h"
#include "sql/plan/expressions/dyadic_operators.h"
#include "sql/plan/expressions/fold.h"
#include "sql/plan/expressions/scalar_subquery.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/expressions/trim.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/filter.h"
#include "sql/plan/nodes/project.h"
#include "support/sqlite/sqlite_database.h"
#include "text/support/text_environment.h"

namespace tarv::test {
namespace {

using Build = std::function<SQLVTSCValueExprPtr()>;

// Sample data kept once for both engines: `leaf` turns it into a plan node and the test writes the
// same rows to SQLite as INSERT statements, so a difference in the results does not come from
// different input.
struct Table {
    const char* name;
    std::vector<ColumnDescriptor> columns;
    std::vector<SQLRow> rows;
};

// Sixteen rows, with a from -3 to 12. The negative keys bring out the sign rule of %, whose result
// follows the dividend: -3 % 4 is -3. The texts have blanks at either end and mixed case for the
// trim and fold items, and r is a multiple of 1.5, which a double holds exactly.
Table table_t_rows() {
    Table table{
        "t", {sql_column("a", QUARL_INTEGER), sql_column("s", QUARL_STRING, 8), sql_column("r", QUARL_REAL)}, {}};
    const char* texts[] = {"apple", " pad ", "Banana", "x  ", "cherry", "  y", "MiXed", "date"};
    // Keep a ascending and unique: the engine's plan has no sort, while the SQLite query orders by
    // a. Adding 3 keeps the text index from going negative, so a = -3 takes "apple" with r = -4.5,
    // and a = 5 takes "apple" again with r = 0.
    for (int32_t a = -3; a < 13; ++a)
        table.rows.push_back({sql_integer(a), sql_string(texts[(a + 3) % 8]), sql_real((a % 5) * 1.5)});
    return table;
}

// Keys run from 0 without duplicates, so a subquery that tests k for equality finds at most one
// row. With count 4 and step 10 the rows are (0,0), (1,10), (2,20) and (3,30).
Table keyed(const char* name, int32_t count, int32_t step) {
    Table table{name, {sql_column("k", QUARL_INTEGER), sql_column("v", QUARL_INTEGER)}, {}};
    for (int32_t k = 0; k < count; ++k) table.rows.push_back({sql_integer(k), sql_integer(k * step)});
    return table;
}

SQLVTNodePtr leaf(const Table& table) {
    return std::make_unique<MemoryNode>(table.name, table.columns, table.rows);
}

SQLVTSCSearchCondPtr equal(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right) {
    return std::make_unique<SQLVTSCComparison>(single(std::move(left)), kCompEqual, single(std::move(right)));
}

// Both bounds belong to the range, as in SQL: 2 and 5 themselves satisfy BETWEEN 2 AND 5.
SQLVTSCSearchCondPtr between(SQLVTSCValueExprPtr value, int32_t lower, int32_t upper) {
    return std::make_unique<SQLVTSCBetween>(single(std::move(value)), single(integer(lower)), single(integer(upper)));
}

/// SELECT `item` FROM `table` WHERE `condition` as a scalar subquery.
SQLVTSCValueExprPtr scalar(const Table& table, SQLVTSCSearchCondPtr condition, SQLVTSCValueExprPtr item) {
    auto list = std::make_unique<SQLVTSelectList>();
    list->Add(std::make_unique<SQLVTSelectItem>(std::move(item), std::nullopt, std::nullopt));
    // The filter lies below the projection, so the condition can read k although the select list
    // passes on another column.
    SQLVTNodePtr filtered = std::make_unique<SQLVTFilter>(leaf(table), std::move(condition));
    return std::make_unique<SQLVTSCScalarSubquery>(
        std::make_unique<SQLVTProject>(std::move(filtered), std::move(list), 0));
}

// Serves operator classes whose constructor takes just a left and a right operand. It returns the
// base pointer, so calls can be nested.
template <class Operator>
SQLVTSCValueExprPtr op(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right) {
    return std::make_unique<Operator>(std::move(left), std::move(right));
}

SQLVTSCCaseWhenClauseListPtr one_clause(SQLVTSCCaseWhenClausePtr clause) {
    auto list = std::make_unique<SQLVTSCCaseWhenClauseList>();
    list->Append(std::move(clause));
    return list;
}

// The outcome is compared as plain text with what `run_plan` prints, so the two must spell every
// kind of value alike.
std::string sqlite_text(const SqliteValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return "NULL";
    if (const int64_t* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
    if (const double* real = std::get_if<double>(&value)) {
        char text[64];
        // Seventeen significant digits tell any two doubles apart. A whole number gets no decimal
        // point: for a = 2, a + r is 5.0 and prints as 5, so an integer and a real of equal value
        // look the same here.
        std::snprintf(text, sizeof text, "%.17g", *real);
        return text;
    }
    // The quotes show blanks at the ends and separate the text '5' from the number 5, on which the
    // CAST item depends.
    return "'" + std::get<std::string>(value) + "'";
}

std::string sqlite_rows(SqliteDatabase& sqlite, const std::string& item) {
    std::string text;
    for (const SqliteRow& row : sqlite.query("SELECT a, " + item + " FROM t ORDER BY a"))
        text += sqlite_text(row[0]) + "|" + sqlite_text(row[1]) + "\n";
    return text;
}

std::string engine_rows(const Table& t, SQLVTSCValueExprPtr item) {
    auto list = std::make_unique<SQLVTSelectList>();
    list->Add(std::make_unique<SQLVTSelectItem>(name("a"), std::nullopt, std::nullopt));
    list->Add(std::make_unique<SQLVTSelectItem>(std::move(item), std::nullopt, std::nullopt));
    SQLVTNodePtr plan = std::make_unique<SQLVTProject>(leaf(t), std::move(list), 0);
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    // Names are bound to columns first, because the check needs the types of the columns they
    // stand for.
    sql_map_names(plan, scopes, data, 0x601, nullptr);
    plan->Check();
    return run_plan(*plan);
}

TEST(PlanExpressionsAgainstSqlite, EverySelectItemGivesTheValuesThatSqliteGives) {
    TextEnvironment environment;
    const Table t = table_t_rows();
    // Of the keys of t only 0 to 3 occur in u, so the correlated subquery gives NULL for the other
    // rows of t.
    const Table u = keyed("u", 4, 10);
    const Table w = keyed("w", 40, 3);

    SqliteDatabase sqlite;
    sqlite.execute(
        "CREATE TABLE t(a INTEGER, s TEXT, r REAL); CREATE TABLE u(k INTEGER, v INTEGER);"
        "CREATE TABLE w(k INTEGER, v INTEGER)");
    // SQLite gets its literals from the very rows that the engine reads, so a change to the sample
    // data reaches both sides.
    for (const SQLRow& row : t.rows)
        sqlite.execute("INSERT INTO t VALUES(" + value_text(row[0]) + ", " + value_text(row[1]) + ", " +
                       value_text(row[2]) + ")");
    for (const Table* table : {&u, &w})
        for (const SQLRow& row : table->rows)
            sqlite.execute(std::string("INSERT INTO ") + table->name + " VALUES(" + value_text(row[0]) + ", " +
                           value_text(row[1]) + ")");

    // Pairs the SQL text for SQLite with a builder of the equivalent tree. The tree is built by
    // hand, so whoever changes one must change the other.
    struct Case {
        const char* item;
        Build build;
    };
    // One pair is written differently on purpose: SQLite gets a / 4.0 while the tree divides by
    // the integer 4. SQLite truncates when it divides two integers, 7 / 4 = 1, whereas the engine
    // is expected to give 1.75.
    const Case cases[] = {
        {"a + r", [] { return op<SQLVTSCAdd>(name("a"), name("r")); }},
        {"a * 3 - r", [] { return op<SQLVTSCSubtract>(op<SQLVTSCMultiply>(name("a"), integer(3)), name("r")); }},
        {"a / 4.0", [] { return op<SQLVTSCDivide>(name("a"), integer(4)); }},
        {"r / 2", [] { return op<SQLVTSCDivide>(name("r"), integer(2)); }},
        {"a % 4", [] { return op<SQLVTSCModulo>(name("a"), integer(4)); }},
        {"s || '|' || s",
         [] { return op<SQLVTSCConcatenate>(op<SQLVTSCConcatenate>(name("s"), text("|")), name("s")); }},
        {"substr(s, 2, 3)", [] { return std::make_unique<SQLVTSCSubstr>(name("s"), integer(2), integer(3)); }},
        {"substr(s, 3)", [] { return std::make_unique<SQLVTSCSubstrOrIndexing>(name("s"), integer(3)); }},
        {"trim(s)", [] { return std::make_unique<SQLVTSCTrim>(kTrimBoth, nullptr, name("s")); }},
        {"ltrim(s)", [] { return std::make_unique<SQLVTSCTrim>(kTrimLeading, nullptr, name("s")); }},
        {"rtrim(s, 'e')", [] { return std::make_unique<SQLVTSCTrim>(kTrimTrailing, text("e"), name("s")); }},
        {"upper(s)", [] { return std::make_unique<SQLVTSCFold>(1, name("s")); }},
        {"lower(s) || upper(s)",
         [] {
             return op<SQLVTSCConcatenate>(std::make_unique<SQLVTSCFold>(0, name("s")),
                                           std::make_unique<SQLVTSCFold>(1, name("s")));
         }},
        {"CAST(a AS TEXT)",
         [] {
             return std::make_unique<SQLVTSCCast>(name("a"), SQLVTSCCastType{QUARL_STRING, 12, 0});
         }},
        {"CASE a % 3 WHEN 0 THEN 'zero' WHEN 1 THEN 'one' ELSE s END",
         [] {
             // For a = 4 the remainder is 1 and the result 'one'. For a = -2 it is -2, which
             // matches no WHEN, so ELSE gives the text " pad ".
             auto list = std::make_unique<SQLVTSCCaseWhenClauseList>();
             list->Append(std::make_unique<SQLVTSCCaseWhenClause>(integer(0), text("zero")));
             list->Append(std::make_unique<SQLVTSCCaseWhenClause>(integer(1), text("one")));
             return std::make_unique<SQLVTSCSimpleCase>(op<SQLVTSCModulo>(name("a"), integer(3)), std::move(list),
                                                        name("s"));
         }},
        {"CASE WHEN a BETWEEN 2 AND 5 THEN upper(s) END",
         [] {
             // The null pointer is a missing ELSE: a = 1 gives NULL, and a = 2 gives "  Y".
             return std::make_unique<SQLVTSCSearchedCase>(
                 one_clause(std::make_unique<SQLVTSCCaseWhenClause>(between(name("a"), 2, 5),
                                                                    std::make_unique<SQLVTSCFold>(1, name("s")))),
                 nullptr);
         }},
        {"COALESCE(NULL, CASE WHEN a BETWEEN 0 AND 4 THEN r END, a)",
         [] {
             // COALESCE borrows the clause list of CASE, with one operand in each clause and no
             // WHEN part. A null pointer stands for the NULL literal. For a = 3 the inner CASE
             // gives r = 4.5; for a = 5 it gives NULL, so the last operand supplies 5.
             auto list = std::make_unique<SQLVTSCCaseWhenClauseList>();
             list->Append(std::make_unique<SQLVTSCCaseWhenClause>(nullptr));
             list->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::make_unique<SQLVTSCSearchedCase>(
                 one_clause(std::make_unique<SQLVTSCCaseWhenClause>(between(name("a"), 0, 4), name("r"))), nullptr)));
             list->Append(std::make_unique<SQLVTSCCaseWhenClause>(name("a")));
             return std::make_unique<SQLVTSCCoalesce>(std::move(list));
         }},
        {"(SELECT u.v FROM u WHERE u.k = t.a)",
         [&u] { return scalar(u, equal(name("u.k"), name("t.a")), name("u.v")); }},
        {"(SELECT (SELECT w.v FROM w WHERE w.k = u.k + t.a) FROM u WHERE u.k = t.a % 4) + 1",
         [&u, &w] {
             // The inner condition reads names from one and from two levels out. For a = 5: 5 % 4
             // = 1 picks u.k = 1, then w.k = 6 has v = 18, and adding 1 gives 19.
             SQLVTSCValueExprPtr inner =
                 scalar(w, equal(name("w.k"), op<SQLVTSCAdd>(name("u.k"), name("t.a"))), name("w.v"));
             // For a = -1 the remainder is -1, which is no key of u. The subquery is then NULL,
             // and NULL + 1 stays NULL.
             return op<SQLVTSCAdd>(
                 scalar(u, equal(name("u.k"), op<SQLVTSCModulo>(name("t.a"), integer(4))), std::move(inner)),
                 integer(1));
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(engine_rows(t, c.build()), sqlite_rows(sqlite, c.item)) << c.item;
}

}  // namespace
}  // namespace tarv::test
