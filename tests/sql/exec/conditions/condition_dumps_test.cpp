/*
 * Checks, character for character, the text that conditions and a scalar subquery print to the
 * trace. Small builders make column references and an empty one-column table; dump_of then
 * switches the trace on, captures stderr during one Print and switches the trace off again. The
 * tests compare that text with literals, so a changed blank, line break or indent fails them.
 */
#include <gtest/gtest.h>

#include <string>

#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

SQLValueExprPtr column(int32_t number) {
    return std::make_unique<SQLRSSCColumnRef>(0, number, sql_column("c", QUARL_INTEGER));
}

pSQLRSSCValueExprList columns(std::initializer_list<int32_t> numbers) {
    pSQLRSSCValueExprList list;
    for (int32_t number : numbers) list.push_back(column(number));
    return list;
}

std::unique_ptr<SQLRSMemoryFetch> one_column_table() {
    return memory_table({sql_column("b", QUARL_INTEGER)}, {});
}

// A condition's or an expression's dump.
template <class Node>
std::string dump_of(const Node& node) {
    node.Print();  // silent while the trace is off
    // The flags go up before the captured Print and back to 0 after it, so that the next dump
    // starts from a silent trace.
    set_sql_trace(0x4);
    testing::internal::CaptureStderr();
    node.Print();
    std::string trace = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return trace;
}

TEST(ConditionDumps, PrintEveryOperandOneLevelDeeper) {
    EXPECT_EQ(dump_of(SQLRSSCComparison(columns({0, 1}), kCompLessThanOrEqual, columns({2, 3}))),
              "Comparison\n   ColumnRef(0,0)\n   ColumnRef(0,1)\n   LESS_THAN_OR_EQUAL\n   ColumnRef(0,2)\n"
              "   ColumnRef(0,3)\n");
    EXPECT_EQ(dump_of(SQLRSSCBetween(columns({0}), columns({1}), columns({2}))),
              "Between(\n   ColumnRef(0,0)\n   BETWEEN\n   ColumnRef(0,1)\n   AND\n   ColumnRef(0,2)\n)\n");
    // InSet nests twice: its own operands stand three blanks in, the members of its set six.
    EXPECT_EQ(dump_of(SQLRSSCInSet(column(0), columns({1, 2}))),
              "InSet(\n   expr:ColumnRef(0,0)\n   set:(\n      ColumnRef(0,1)\n      ColumnRef(0,2)\n   )\n)\n");
    EXPECT_EQ(dump_of(SQLRSSCLike(column(0), column(1), column(2), 1)),
              "ansi Like:\n   ColumnRef(0,0)ColumnRef(0,1)ColumnRef(0,2)\n");
    // With a null escape operand the line ends right after the pattern.
    EXPECT_EQ(dump_of(SQLRSSCLike(column(0), column(1), nullptr, 0)),
              "regexp Like:\n   ColumnRef(0,0)ColumnRef(0,1)\n");
    EXPECT_EQ(dump_of(SQLRSSCIsNull(column(0))), "Is Null:\n   ColumnRef(0,0)\n");
}

// A subquery's tree prints between the condition's own lines, one level deeper.
TEST(ConditionDumps, SubqueriesPrintTheirTreesBetweenTheirOwnLines) {
    // A row source prints its number, which the test does not choose, so it is read from the tree
    // being dumped.
    const auto leaf = [](SQLRowSource& tree) {
        return "   [" + std::to_string(tree.GetNumber()) + "]SQLRSMemoryFetch(\n      Rows: 0\n   )\n";
    };
    SQLRSSCInSubquery in(column(0), one_column_table());
    EXPECT_EQ(dump_of(in), "InSubquery(\n   ColumnRef(0,0)\n" + leaf(in.Subquery()) + "   \n)\n");
    SQLRSSCExists exists(one_column_table());
    EXPECT_EQ(dump_of(exists), "Exists(\n" + leaf(exists.Subquery()) + "   \n)\n");

    SQLRSSCScalarSubquery scalar(one_column_table());
    // Unlike the two conditions above, the scalar subquery ends without a line break.
    EXPECT_EQ(dump_of(scalar), "ScalarSubquery(\n" + leaf(scalar.Subquery()) + "\n)");
}

}  // namespace
}  // namespace tarv::test
