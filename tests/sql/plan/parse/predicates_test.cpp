/*
 * Checks the helpers that turn a parsed left operand and its right side into an IN, LIKE or IS
 * NULL condition. The last test feeds them braced rows, which they refuse with a syntax error
 * instead of building a condition.
 */
#include "sql/plan/parse/predicates.h"

#include <gtest/gtest.h>

#include "../conditions/condition_fixture.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/in_set.h"
#include "sql/plan/conditions/is_null.h"
#include "sql/plan/conditions/like.h"
#include "sql/plan/conditions/subquery_conditions.h"
#include "sql/plan/memory_node.h"

namespace tarv::test {
namespace {

SQLVTNodePtr subquery() {
    return std::make_unique<MemoryNode>("s", std::vector<ColumnDescriptor>{sql_column("x", QUARL_INTEGER)},
                                        std::vector<SQLRow>{});
}

TEST(ParseAidPredicates, ASingleValueBecomesThePredicateAtItsLineAndNotWrapsIt) {
    SQLVTSCSearchCondPtr in = sql_make_in_subquery(single(name("a", 3)), subquery(), 0);
    EXPECT_NE(dynamic_cast<SQLVTSCInSubquery*>(in.get()), nullptr);
    EXPECT_EQ(in->lineNumber, 3);

    SQLVTSCSearchCondPtr not_in = sql_make_in_set(single(name("a", 4)), list_of(integer(1), integer(2)), 1);
    auto* negation = dynamic_cast<SQLVTSCNot*>(not_in.get());
    ASSERT_NE(negation, nullptr);
    EXPECT_EQ(not_in->lineNumber, 4);
    EXPECT_NE(dump_of([&] { not_in->Dump(); }).find("InSet"), std::string::npos);

    SQLVTSCSearchCondPtr like = sql_make_like(single(name("s", 5)), text("x%"), nullptr, 0, SQLVTSCLike::kAnsi);
    EXPECT_NE(dynamic_cast<SQLVTSCLike*>(like.get()), nullptr);
    SQLVTSCSearchCondPtr is_null = sql_make_is_null(single(name("s", 6)), 1);
    EXPECT_NE(dynamic_cast<SQLVTSCNot*>(is_null.get()), nullptr);
    EXPECT_EQ(is_null->lineNumber, 6);
}

// What counts is the braced form and not the number of elements: row_of with one name is refused,
// while single with one name is accepted in the test above.
TEST(ParseAidPredicates, ABracedRowIsRefusedEvenWithOneElement) {
    struct Case {
        std::function<void()> build;
        const char* state;
        const char* message;
    } cases[] = {
        {[] { sql_make_in_set(row_of(name("a")), list_of(integer(1)), 0); }, "42I26",
         "Combined expression in IN predicate"},
        {[] { sql_make_in_subquery(row_of(name("a"), name("b")), subquery(), 1); }, "42I26",
         "Combined expression in IN predicate"},
        {[] { sql_make_like(row_of(name("a")), text("x%"), nullptr, 0, 1); }, "42I08",
         "Combined expression in LIKE predicate"},
        {[] { sql_make_is_null(row_of(name("a")), 0); }, "42I81", "Row value constructor in IS NULL predicate"},
    };
    for (Case& c : cases) {
        RaisedError error = raised_by([&] {
            auto build = c.build;
            build();
        });
        EXPECT_EQ(error.state, c.state);
        EXPECT_EQ(error.message, c.message);
    }
    auto braced = row_of(name("a"));
    // The line is set on the row itself, and the error must report it.
    braced->lineNumber = 9;
    EXPECT_EQ(raised_by([&] { sql_make_is_null(std::move(braced), 0); }).line, 9);
}

}  // namespace
}  // namespace tarv::test
