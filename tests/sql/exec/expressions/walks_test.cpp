/*
 * Checks the walks over expression trees: visiting, the questions whether a tree is variable or
 * constant, the collection of column references, and printing. A recording visitor writes down
 * each node it is shown, which makes the order visible and shows what happens when it declines to
 * enter the operands. The other tests build nested trees, including subqueries with a scope of
 * their own, and check that levels are counted correctly on the way down. The printing tests
 * switch the global trace flags on around each call and compare the text exactly, except for one
 * prefix check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_fixture.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/trim.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/visitor.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

/// Names the visited nodes in the order of their visits, and answers the walk questions as it is told.
class Recorder : public SQLVisitor {
public:
    // With 1 the walk goes into the operands before it visits the node; with 0 the node is visited
    // alone.
    int32_t case_operands = 1, cast_operand = 1, ml_operands = 1;
    std::vector<std::string> visits;

    int32_t WantsCaseOperands() override { return case_operands; }
    int32_t WantsCastOperand() override { return cast_operand; }
    int32_t WantsMLOperands() override { return ml_operands; }
    // Constants are recorded by their value, so giving each operand a different number makes the
    // order of the visits readable.
    void Visit(SQLRSSCIntegerConst& node) override { visits.push_back(sql_itoa(node.GetValue().GetInteger())); }
    void Visit(SQLRSSCAdd&) override { visits.push_back("+"); }
    void Visit(SQLRSSCCase&) override { visits.push_back("case"); }
    void Visit(SQLRSSCCast&) override { visits.push_back("cast"); }
    void Visit(SQLRSSCMLOneLang&) override { visits.push_back("one"); }
    void Visit(SQLRSSCColumnRef&) override { visits.push_back("column"); }
    void Visit(SQLRSSCComparison&) override { visits.push_back("="); }
};

// Builds a list with a single WHEN clause. The result may be null, which stands for THEN NULL.
SQLRSSCCase::WhenClauses one_clause(SQLValueExprPtr when, SQLValueExprPtr result) {
    SQLRSSCCase::WhenClauses clauses(1);
    clauses[0].when = std::move(when);
    clauses[0].result = std::move(result);
    return clauses;
}

TEST(Walks, OperandsComeBeforeTheirNodeUnlessTheVisitorDeclines) {
    // The constants are numbered in the expected order: the CASE operand, the WHEN value, the two
    // operands of the sum, and the ELSE value. The sum follows its own operands and the case comes
    // last.
    SQLRSSCSimpleCase simple(integer(1), one_clause(integer(2), std::make_unique<SQLRSSCAdd>(integer(3), integer(4))),
                             integer(5));
    Recorder all;
    simple.Accept(all);
    EXPECT_EQ(all.visits, (std::vector<std::string>{"1", "2", "3", "4", "+", "5", "case"}));
    Recorder no_case;
    // Declining skips the whole subtree, including the sum nested in the result, and not just the
    // direct operands.
    no_case.case_operands = 0;
    simple.Accept(no_case);
    EXPECT_EQ(no_case.visits, std::vector<std::string>{"case"});

    SQLRSSCCast cast(QUARL_STRING, 5, 0);
    cast.AddArgument(integer(7));
    Recorder no_cast;
    no_cast.cast_operand = 0;
    cast.Accept(no_cast);
    EXPECT_EQ(no_cast.visits, std::vector<std::string>{"cast"});

    SQLRSSCMLOneLang one(0);
    one.AddArgument(std::make_unique<SQLRSSCColumnRef>(0, 0, ColumnDescriptor("", QUARL_STRING, kColumnNullable)));
    Recorder with_ml, without_ml;
    without_ml.ml_operands = 0;
    one.Accept(with_ml);
    // Both recorders walk the same expression, so the missing column can only come from the
    // visitor's answer.
    one.Accept(without_ml);
    EXPECT_EQ(with_ml.visits, (std::vector<std::string>{"column", "one"}));
    EXPECT_EQ(without_ml.visits, std::vector<std::string>{"one"});
}

TEST(Walks, VariableAndConstantQuestions) {
    SQLIntegerParameter parameter;
    auto column = [](int32_t level) {
        return std::make_unique<SQLRSSCColumnRef>(level, 0, ColumnDescriptor("", QUARL_INTEGER, kColumnNullable));
    };
    SQLRSSCAdd constant(integer(1), integer(2));
    EXPECT_EQ(constant.IsVariable(), 0);
    EXPECT_EQ(constant.IsConstant(), 1);
    SQLRSSCAdd variable(integer(1), column(0));
    EXPECT_EQ(variable.IsVariable(), 1);
    EXPECT_EQ(variable.IsConstant(), 0);
    // A parameter does not change from row to row, so the sum is not variable, but its value is
    // not fixed in the expression either, so it is not constant. The two questions are therefore
    // not opposites.
    SQLRSSCAdd bound(integer(1), std::make_unique<SQLRSSCParameterRef>(&parameter));
    EXPECT_EQ(bound.IsVariable(), 0);
    EXPECT_EQ(bound.IsConstant(), 0);

    // A subquery's references to its own rows make it neither; one to the row around it makes it variable.
    auto subquery = [&](int32_t level) {
        auto rows = memory_table({ColumnDescriptor("b", QUARL_INTEGER, kColumnNotNullable)}, {{sql_integer(1)}});
        pSQLRSSCValueExprList left, right;
        left.push_back(column(0));
        right.push_back(column(level));
        auto filter = std::make_unique<SQLRSFilter>(
            std::move(rows), std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right)));
        return SQLRSSCScalarSubquery(std::move(filter));
    };
    SQLRSSCScalarSubquery own_rows = subquery(0);
    // Column references inside the filter would make a plain expression variable. Here they stay
    // within the subquery's own scope, so seen from outside it is constant.
    EXPECT_EQ(own_rows.IsVariable(), 0);
    EXPECT_EQ(own_rows.IsConstant(), 1);
    SQLRSSCScalarSubquery correlated = subquery(-1);
    EXPECT_EQ(correlated.IsVariable(), 1);
    EXPECT_EQ(correlated.IsConstant(), 0);
}

TEST(Walks, CompositeExpressionsCollectTheReferencesOfEveryOperand) {
    auto column = [](int32_t level, int32_t number) {
        return std::make_unique<SQLRSSCColumnRef>(level, number, ColumnDescriptor("", QUARL_STRING, kColumnNullable));
    };
    // The clause has a local WHEN value, column 1, and an outer result, column 2, so one clause
    // must deliver to both lists.
    SQLRSSCCase::WhenClauses clauses = one_clause(column(0, 1), column(-1, 2));
    auto simple = std::make_unique<SQLRSSCSimpleCase>(column(0, 0), std::move(clauses), column(-1, 3));
    // The case is the source of the trim, and the trim is the source of the substring, so the
    // references lie up to three operators deep.
    SQLRSSCSubstr substr(std::make_unique<SQLRSSCTrim>(kTrimBoth, column(0, 4), std::move(simple)), integer(1),
                         nullptr);
    pSQLRSSCColumnRefList local, outer;
    substr.GetColumnRefs(0, kLocalColumnRefs, local);
    substr.GetColumnRefs(0, kOuterColumnRefs, outer);
    auto numbers = [](const pSQLRSSCColumnRefList& list) {
        std::vector<int32_t> result;
        for (const SQLRSSCColumnRef* ref : list) result.push_back(ref->GetColumnId());
        return result;
    };
    // The lists keep the order of the operands: the trim character 4 comes before the CASE operand
    // 0 and the WHEN value 1. The outer list has the THEN result 2 before the ELSE value 3.
    EXPECT_EQ(numbers(local), (std::vector<int32_t>{4, 0, 1}));
    EXPECT_EQ(numbers(outer), (std::vector<int32_t>{2, 3}));
}

// Returns what Print writes to the error stream. The trace flag has to be set before the call, as
// printing is silent without it, and goes back to 0 so that later tests stay silent.
std::string printed(const SQLRSSCValueExpr& expression) {
    set_sql_trace(0x4);
    testing::internal::CaptureStderr();
    expression.Print();
    std::string written = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return written;
}

TEST(Walks, TracesIndentTheOperandsOfOperators) {
    // Each level of nesting indents by three more spaces, and the closing bracket lines up with
    // the name of its node. The constants of the inner sum are therefore indented by six.
    SQLRSSCMultiply product(integer(2), std::make_unique<SQLRSSCAdd>(integer(3), integer(4)));
    EXPECT_EQ(printed(product),
              "Multiply(\n   IntegerConst(Int:2)\n   Add(\n      IntegerConst(Int:3)\n      IntegerConst(Int:4)\n"
              "   )\n)");
    // An operand that was left out is named as unspecified instead of being dropped, both here and
    // for the length of the substring below.
    SQLRSSCTrim trim(kTrimLeading, nullptr, text("a"));
    EXPECT_EQ(printed(trim),
              "Trim(\n   spec: LEADING\n   character: character unspecified\n   source: StringConst(Str(1):'a')\n)");
    SQLRSSCSubstr substr(text("a"), integer(1), nullptr);
    EXPECT_EQ(printed(substr),
              "Substr(\n   expr: StringConst(Str(1):'a')\n   start: IntegerConst(Int:1)\n   length: length "
              "unspecified\n)");
    // A null THEN result and a null ELSE are both printed as NULL.
    SQLRSSCSimpleCase simple(integer(1), one_clause(integer(2), nullptr), nullptr);
    EXPECT_EQ(printed(simple),
              "SimpleCase(\n   CASE IntegerConst(Int:1)\n   WHEN IntegerConst(Int:2) THEN NULL\n   ELSE NULL\n)");
    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(integer(1));
    arguments.push_back(integer(2));
    EXPECT_EQ(printed(SQLRSSCCoalesce(std::move(arguments))),
              "Coalesce(\n   IntegerConst(Int:1)\n   IntegerConst(Int:2)\n)");
    // The clause gets no condition, and a searched case has no operand after CASE. Both places
    // stay empty in the text, which leaves the blank behind CASE and the double blank before THEN.
    SQLRSSCCase::WhenClauses searched_clauses(1);
    searched_clauses[0].result = integer(5);
    SQLRSSCSearchedCase searched(std::move(searched_clauses), integer(6));
    EXPECT_EQ(printed(searched),
              "SearchedCase(\n   CASE \n   WHEN  THEN IntegerConst(Int:5)\n   ELSE IntegerConst(Int:6)\n)");
    // Casts and the function calls below are printed on one line without indenting. The length
    // appears for CHAR and not for DATE.
    SQLRSSCCast cast(QUARL_STRING, 5, 1);
    cast.AddArgument(integer(7));
    EXPECT_EQ(printed(cast), "CAST(IntegerConst(Int:7) AS CHAR(5))");
    SQLRSSCCast as_date(QUARL_DATE, 0, 0);
    as_date.AddArgument(integer(7));
    EXPECT_EQ(printed(as_date), "CAST(IntegerConst(Int:7) AS DATE)");
    // The values 9 and -1 name no known field and must print a placeholder.
    for (const auto& [field, name] : {std::pair<int32_t, const char*>{kFieldYear, "YEAR"},
                                      {kFieldMonth, "MONTH"},
                                      {kFieldDay, "DAY"},
                                      {kFieldHour, "HOUR"},
                                      {kFieldMinute, "MINUTE"},
                                      {kFieldSecond, "SECOND"},
                                      {9, "<?>"},
                                      {-1, "<?>"}}) {
        SQLRSSCExtract extract(field);
        extract.AddArgument(integer(7));
        EXPECT_EQ(printed(extract), std::string("EXTRACT(") + name + " FROM IntegerConst(Int:7))");
    }
    SQLRSSCConvertTZ convert;
    // The arguments are numbered 1 to 3, so the text also proves that they print in the order they
    // were added.
    for (int32_t n = 1; n <= 3; ++n) convert.AddArgument(integer(n));
    EXPECT_EQ(printed(convert), "CONVERT_TZ(IntegerConst(Int:1),IntegerConst(Int:2),IntegerConst(Int:3))");
    SQLRSSCFold lower(0);
    lower.AddArgument(integer(1));
    EXPECT_EQ(printed(lower), "LOWER(IntegerConst(Int:1))");
    // Only the start of the text is compared here, as the layout of a sum is already checked
    // inside the product.
    EXPECT_EQ(printed(SQLRSSCAdd(integer(1), integer(2))).find("Add("), 0u);
    // With the flags at 0 the same product that printed several lines above must write nothing.
    set_sql_trace(0);
    testing::internal::CaptureStderr();
    product.Print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tarv::test
