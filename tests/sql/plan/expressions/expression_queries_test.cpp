// Whole queries over rows in memory whose select lists and conditions use the operators, functions, CASE forms and
// scalar subqueries of the plan: mapped, checked and run as the statement runs them.

#include <gtest/gtest.h>

#include <cstring>

#include "plan_fixture.h"
#include "sql/plan/conditions/is_null.h"
#include "sql/plan/conditions/range.h"
#include "sql/plan/expressions/case.h"
#include "sql/plan/expressions/cast.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/date_time_functions.h"
#include "sql/plan/expressions/dyadic_operators.h"
#include "sql/plan/expressions/fold.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/row_value_constr.h"
#include "sql/plan/expressions/scalar_subquery.h"
#include "sql/plan/expressions/set_func_spec.h"
#include "sql/plan/expressions/substr.h"
#include "sql/plan/expressions/trim.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/filter.h"
#include "sql/plan/nodes/group.h"
#include "sql/plan/nodes/project.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv::test {
namespace {

// A qualified name such as t.i is passed whole, as one part with the dot in it. The line is that
// of the part, where errors about the name are reported.
SQLVTSCValueExprPtr name(std::string text, int32_t line = 0) {
    auto part = std::make_unique<SQLVTSCIdentifier::String>(std::move(text));
    part->lineNumber = line;
    return std::make_unique<SQLVTSCIdentifier>(std::move(part));
}

SQLVTSCValueExprPtr integer(int32_t value) {
    return std::make_unique<SQLVTSCIntegerConst>(value);
}

SQLVTSCValueExprPtr text(const char* value) {
    // The length comes from strlen, so the text must end with a NUL and cannot hold one inside.
    return std::make_unique<SQLVTSCStringConst>(value, static_cast<int64_t>(std::strlen(value)));
}

std::unique_ptr<SQLVTSCRowValueConstr> row(SQLVTSCValueExprPtr value) {
    // BETWEEN compares row values, so a single expression has to be wrapped as a row of one.
    return std::make_unique<SQLVTSCImplicitRowValueConstr>(std::move(value));
}

// The subquery tests pass the same expression as lower and upper bound, which makes this an
// equality.
SQLVTSCSearchCondPtr between(SQLVTSCValueExprPtr value, SQLVTSCValueExprPtr lower, SQLVTSCValueExprPtr upper) {
    return std::make_unique<SQLVTSCBetween>(row(std::move(value)), row(std::move(lower)), row(std::move(upper)));
}

SQLVTSCCaseWhenClauseListPtr clauses(std::vector<SQLVTSCCaseWhenClausePtr> list) {
    auto result = std::make_unique<SQLVTSCCaseWhenClauseList>();
    // Each clause is moved out of the vector, and the list keeps their order, which decides the
    // clause that is tried first.
    for (SQLVTSCCaseWhenClausePtr& clause : list) result->Append(std::move(clause));
    return result;
}

std::unique_ptr<MemoryNode> table_t() {
    return std::make_unique<MemoryNode>(
        "t",
        std::vector<ColumnDescriptor>{sql_column("i", QUARL_INTEGER), sql_column("r", QUARL_REAL),
                                      sql_column("d", QUARL_DATE), sql_column("ts", QUARL_TIMESTAMP),
                                      sql_column("s", QUARL_STRING, 8)},
        std::vector<SQLRow>{
            {sql_integer(2), sql_real(0.5), sql_date(738000), sql_timestamp(86400), sql_string("  ab ")},
            {sql_integer(2147483647), sql_real(-1.25), sql_date(1), sql_timestamp(0), sql_string("XyZ")},
        });
}

/// A projection of `items` over `from`, mapped in `scopes` and checked.
SQLVTNodePtr query(SQLVTNodePtr from, std::vector<SQLVTSCValueExprPtr> items, SQLVTScopeStack& scopes,
                   SQLVTreeData& data) {
    // The caller keeps the scopes and the tree data, so that a test can look at them after the
    // names are mapped.
    auto list = std::make_unique<SQLVTSelectList>();
    for (SQLVTSCValueExprPtr& item : items)
        list->Add(std::make_unique<SQLVTSelectItem>(std::move(item), std::nullopt, std::nullopt));
    SQLVTNodePtr node = std::make_unique<SQLVTProject>(std::move(from), std::move(list), 0);
    // Names come before Check, which works on the tree with its columns already found.
    sql_map_names(node, scopes, data, 0x601, nullptr);
    node->Check();
    return node;
}

std::string run(std::vector<SQLVTSCValueExprPtr> items) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    // The plan is a temporary that lives until run_plan has returned, and the scopes and tree data
    // outlive it.
    return run_plan(*query(table_t(), std::move(items), scopes, data));
}

template <class... Expressions>
std::vector<SQLVTSCValueExprPtr> items(Expressions... expressions) {
    // The expressions are pushed one by one because an initializer list would copy its elements,
    // and a unique_ptr cannot be copied. The order of the arguments becomes the order of the
    // result columns.
    std::vector<SQLVTSCValueExprPtr> list;
    (list.push_back(std::move(expressions)), ...);
    return list;
}

TEST(ExpressionQueries, ArithmeticPromotesIntegersAndAddsIntervalsToDatesAndTimes) {
    // The result has one line per row with the columns divided by bars. In the first row 2 / 4
    // gives 0.5 and not 0, since division yields REAL, and 86400 less 60 seconds gives 86340. In
    // the second row 2147483647 modulo 7 is 1, and a timestamp of 0 may go below zero to -60.
    EXPECT_EQ(
        run(items(std::make_unique<SQLVTSCAdd>(name("i"), name("r")),
                  std::make_unique<SQLVTSCAdd>(name("d"), integer(1)),
                  std::make_unique<SQLVTSCSubtract>(name("ts"), std::make_unique<SQLVTSCIntervalSecondsConst>(60)),
                  std::make_unique<SQLVTSCDivide>(name("i"), integer(4)),
                  std::make_unique<SQLVTSCSubtract>(name("i"), integer(1)),
                  std::make_unique<SQLVTSCModulo>(name("i"), integer(7)))),
        "2.5|738001|86340|0.5|1|2\n2147483645.75|2|-60|536870911.75|2147483646|1\n");
    // The largest INTEGER and one more are out of range.
    EXPECT_THROW(run(items(std::make_unique<SQLVTSCAdd>(name("i"), integer(1)))), SQLExDENumericValueOutOfRange);
}

TEST(ExpressionQueries, StringFunctionsCastAndExtract) {
    // Positions count from 1: three characters of '  ab ' from position 2 are ' ab', and 'XyZ' has
    // just 'yZ' left there, which is no error. Without a trim character blanks go from both ends;
    // with X only the second row changes. Fold gives upper case for 1 and lower case for 0. The
    // timestamp 86400 is exactly one day, so its hour is 0, and a DATE has hour 0 as well.
    EXPECT_EQ(run(items(std::make_unique<SQLVTSCConcatenate>(name("s"), text("|")),
                        std::make_unique<SQLVTSCSubstr>(name("s"), integer(2), integer(3)),
                        std::make_unique<SQLVTSCSubstrOrIndexing>(name("s"), integer(3)),
                        std::make_unique<SQLVTSCTrim>(kTrimBoth, nullptr, name("s")),
                        std::make_unique<SQLVTSCTrim>(kTrimLeading, text("X"), name("s")),
                        std::make_unique<SQLVTSCFold>(1, name("s")), std::make_unique<SQLVTSCFold>(0, name("s")),
                        std::make_unique<SQLVTSCCast>(name("i"), SQLVTSCCastType{QUARL_STRING, 12, 0}),
                        std::make_unique<SQLVTSCExtract>(kFieldYear, name("d")),
                        std::make_unique<SQLVTSCExtract>(kFieldHour, name("ts")),
                        std::make_unique<SQLVTSCExtract>(kFieldHour, name("d")))),
              "'  ab |'|' ab'|'ab '|'ab'|'  ab '|'  AB '|'  ab '|'2'|2021|0|0\n"
              "'XyZ|'|'yZ'|'Z'|'XyZ'|'yZ'|'XYZ'|'xyz'|'2147483647'|1|0|0\n");
}

TEST(ExpressionQueries, CaseFormsAndCoalesce) {
    std::vector<SQLVTSCCaseWhenClausePtr> simple;
    simple.push_back(std::make_unique<SQLVTSCCaseWhenClause>(integer(2), text("two")));
    // A clause with a null pointer as its result stands for THEN NULL. No row has i = 3, so this
    // checks that the remaining texts still give the CASE its type.
    simple.push_back(std::make_unique<SQLVTSCCaseWhenClause>(integer(3), nullptr));
    std::vector<SQLVTSCCaseWhenClausePtr> searched;
    // The CASE has no ELSE: r = 0.5 lies between 0 and 1 and is returned, while -1.25 matches
    // nothing and gives NULL.
    searched.push_back(std::make_unique<SQLVTSCCaseWhenClause>(between(name("r"), integer(0), integer(1)), name("r")));
    std::vector<SQLVTSCCaseWhenClausePtr> coalesce;
    // The first operand is a literal NULL and is passed over. The first row then stops at 0.5, and
    // the second, where the CASE gives NULL, falls through to i.
    coalesce.push_back(std::make_unique<SQLVTSCCaseWhenClause>(nullptr));
    coalesce.push_back(std::make_unique<SQLVTSCCaseWhenClause>(
        std::make_unique<SQLVTSCSearchedCase>(clauses(std::move(searched)), nullptr)));
    coalesce.push_back(std::make_unique<SQLVTSCCaseWhenClause>(name("i")));
    std::vector<SQLVTSCCaseWhenClausePtr> searched_else;
    // No s is null, so both rows take the ELSE branch and return i.
    searched_else.push_back(
        std::make_unique<SQLVTSCCaseWhenClause>(std::make_unique<SQLVTSCIsNull>(name("s")), integer(1)));
    EXPECT_EQ(run(items(std::make_unique<SQLVTSCSimpleCase>(name("i"), clauses(std::move(simple)), text("other")),
                        std::make_unique<SQLVTSCCoalesce>(clauses(std::move(coalesce))),
                        std::make_unique<SQLVTSCSearchedCase>(clauses(std::move(searched_else)), name("i")))),
              "'two'|0.5|2\n'other'|2147483647|2147483647\n");
}

std::unique_ptr<MemoryNode> keyed(std::string table, std::vector<std::pair<int32_t, const char*>> pairs) {
    std::vector<SQLRow> rows;
    // Tables are built anew for each use, because a plan node owns its input and cannot share it
    // with another subquery.
    for (auto [key, value] : pairs) rows.push_back({sql_integer(key), sql_string(value)});
    return std::make_unique<MemoryNode>(
        table, std::vector<ColumnDescriptor>{sql_column("k", QUARL_INTEGER), sql_column("v", QUARL_STRING, 4)},
        std::move(rows));
}

/// SELECT ... FROM `from` WHERE `condition`, as a subquery's node.
SQLVTNodePtr subquery(SQLVTNodePtr from, SQLVTSCSearchCondPtr condition, SQLVTSCValueExprPtr item) {
    auto list = std::make_unique<SQLVTSelectList>();
    list->Add(std::make_unique<SQLVTSelectItem>(std::move(item), std::nullopt, std::nullopt));
    // The filter lies below the projection, so the condition can use columns that the select list
    // does not return. Names are not mapped here; that happens with the whole statement, when the
    // outer tables are in scope.
    SQLVTNodePtr filtered = std::make_unique<SQLVTFilter>(std::move(from), std::move(condition));
    return std::make_unique<SQLVTProject>(std::move(filtered), std::move(list), 0);
}

TEST(ExpressionQueries, ScalarSubqueriesAreCorrelatedTwoLevelsDeepInTheSelectListAndWhere) {
    // SELECT i, (SELECT (SELECT v.v FROM v WHERE v.k BETWEEN u.k AND t.i) FROM u WHERE u.k BETWEEN t.i AND t.i)
    // FROM t WHERE (SELECT u.k FROM u WHERE u.k BETWEEN t.i AND t.i) BETWEEN 1 AND 5
    auto inner = std::make_unique<SQLVTSCScalarSubquery>(
        subquery(keyed("v", {{2, "two"}, {3, "tri"}}), between(name("v.k"), name("u.k"), name("t.i")), name("v.v")));
    // The inner subquery is the select item of this one and is moved into it, so it has to be
    // built first. It takes u.k from one level out and t.i from two.
    auto middle = std::make_unique<SQLVTSCScalarSubquery>(
        subquery(keyed("u", {{1, "a"}, {2, "b"}}), between(name("u.k"), name("t.i"), name("t.i")), std::move(inner)));
    auto in_where = std::make_unique<SQLVTSCScalarSubquery>(
        subquery(keyed("u", {{1, "a"}, {2, "b"}}), between(name("u.k"), name("t.i"), name("t.i")), name("u.k")));
    std::vector<SQLRow> rows;
    // The values 0 and 3 have no row in u, so the subquery in WHERE gives NULL for them and the
    // condition drops both.
    for (int32_t i = 0; i < 4; ++i) rows.push_back({sql_integer(i)});
    SQLVTNodePtr from = std::make_unique<SQLVTFilter>(
        std::make_unique<MemoryNode>("t", std::vector<ColumnDescriptor>{sql_column("i", QUARL_INTEGER)}, rows),
        between(std::move(in_where), integer(1), integer(5)));
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    SQLVTNodePtr node = query(std::move(from), items(name("i"), std::move(middle)), scopes, data);
    // The levels opened for the subqueries are gone again after mapping, and a single one is left.
    EXPECT_EQ(scopes.Count(), 1);
    // For i = 1 the middle subquery finds its row in u, but v has no key 1, so the inner one gives
    // NULL. For i = 2 both find one row and return 'two'.
    EXPECT_EQ(run_plan(*node), "1|NULL\n2|'two'\n");
}

std::unique_ptr<SQLVTGroup> grouped_by_g() {
    std::vector<SQLRow> rows;
    // The keys run 0, 1, 2 in turn, so the three groups sum v to 0+3+6 = 9, 1+4+7 = 12 and 2+5+8 =
    // 15. The string column is there for the refused SUM.
    for (int32_t n = 0; n < 9; ++n) rows.push_back({sql_integer(n % 3), sql_integer(n), sql_string("x")});
    auto by = std::make_unique<SQLVTGroupByList>();
    by->push_back(std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>("g")));
    return std::make_unique<SQLVTGroup>(
        std::make_unique<MemoryNode>(
            "t",
            std::vector<ColumnDescriptor>{sql_column("g", QUARL_INTEGER), sql_column("v", QUARL_INTEGER),
                                          sql_column("s", QUARL_STRING, 2)},
            std::move(rows)),
        std::move(by), true);
}

TEST(ExpressionQueries, AScalarSubqueryInHavingReadsTheGroupsColumn) {
    // SELECT g, SUM(v) + 1 FROM t GROUP BY g HAVING (SELECT u.v FROM u WHERE u.k BETWEEN t.g AND t.g) BETWEEN 1 AND 9
    auto in_having = std::make_unique<SQLVTSCScalarSubquery>(
        subquery(keyed("u", {{0, "a"}, {2, "c"}}), between(name("u.k"), name("t.g"), name("t.g")), name("u.k")));
    // HAVING is a filter placed above the group node, so its subquery sees t.g as a column of the
    // group.
    SQLVTNodePtr having =
        std::make_unique<SQLVTFilter>(grouped_by_g(), between(std::move(in_having), integer(1), integer(9)));
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    SQLVTNodePtr node =
        query(std::move(having),
              items(name("g"), std::make_unique<SQLVTSCAdd>(
                                   std::make_unique<SQLVTSCSetFuncSpec>(SQLRSGroupSpec::kSum, name("v")), integer(1))),
              scopes, data);
    // Group 0 finds key 0, which is below 1, and group 1 finds no row and gets NULL, so both are
    // dropped. Group 2 finds 2 and returns 15 + 1.
    EXPECT_EQ(run_plan(*node), "2|16\n");
}

TEST(ExpressionQueries, ASumOfAStringIsRefusedAtItsArgument) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    RaisedError error = raised_by([&] {
        query(grouped_by_g(), items(std::make_unique<SQLVTSCSetFuncSpec>(SQLRSGroupSpec::kSum, name("s", 6))), scopes,
              data);
    });
    EXPECT_EQ(error.state, "42T20");
    EXPECT_EQ(error.message, "Invalid argument type for SUM function");
    EXPECT_EQ(error.line, 6);
}

TEST(ExpressionQueries, AMultiLanguageColumnIsSelectedInTheStatementLanguage) {
    // Flag 0x200 keeps the column as it is stored, except under DISTINCT, which compares one language.
    struct Case {
        uint32_t flags;
        int32_t distinct;
        bool converted;
    };
    // 0x401 lacks the bit 0x200 and 0x601 has it, so the last two cases differ in DISTINCT alone.
    for (const Case& c : {Case{0x401, 0, true}, Case{0x601, 0, false}, Case{0x601, 1, true}}) {
        SQLVTScopeStack scopes;
        SQLVTreeData data;
        auto list = std::make_unique<SQLVTSelectList>();
        list->Add(std::make_unique<SQLVTSelectItem>(SQLVTIdentifierName{.text = "m", .column = "m"}, std::nullopt,
                                                    std::nullopt));
        SQLVTNodePtr node = std::make_unique<SQLVTProject>(
            std::make_unique<MemoryNode>("t", std::vector<ColumnDescriptor>{sql_column("m", QUARL_ML_STRING, 6)},
                                         std::vector<SQLRow>{}),
            std::move(list), c.distinct);
        sql_map_names(node, scopes, data, c.flags, nullptr);
        // The tree data records whether the statement language was needed, which must agree with
        // the conversion.
        EXPECT_EQ(data.language_used, c.converted ? 1 : 0) << c.flags << " " << c.distinct;
        EXPECT_EQ(node->GetColumnDescriptor(0)->type, c.converted ? QUARL_STRING : QUARL_ML_STRING);
        const SQLVTProjectItem& item = static_cast<SQLVTProject&>(*node).GetItems().front();
        if (!c.converted) {
            // A column kept as stored is passed on from the child and has no expression, so the
            // checks below do not apply to it.
            EXPECT_EQ(item.kind, SQLVTProjectItem::kChildColumn);
            continue;
        }
        // An assertion that ends the test, since the next line follows the expression pointer,
        // which is there only for this kind of item.
        ASSERT_EQ(item.kind, SQLVTProjectItem::kExpression);
        EXPECT_EQ(dump_of(*item.expression).rfind("MLOneLang(ParameterRef(", 0), 0U);
    }
}

}  // namespace
}  // namespace tarv::test
