/*
 * Checks how the plan's IS NULL predicate types its operand, resolves the names in it, yields an
 * evaluable condition and clones itself. Conditions come from is_null, which puts a line number on
 * the operand so that an expected error can be traced to it. One test runs CheckTypes on constants
 * and on a parameter without a type; the other resolves identifiers against a single table whose
 * combined columns cover one column or two.
 */
#include "sql/plan/conditions/is_null.h"

#include "../expressions/plan_fixture.h"
#include "sql/exec/conditions/like.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

SQLVTSCSearchCondPtr is_null(SQLVTSCValueExprPtr operand, int32_t line = 0) {
    operand->lineNumber = line;
    return std::make_unique<SQLVTSCIsNull>(std::move(operand));
}

SQLVTSCValueExprPtr identifier(const std::string& text) {
    return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(text));
}

TEST(PlanIsNull, TheOperandTakesItsOneType) {
    SQLVTSCSearchCondPtr number = is_null(std::make_unique<SQLVTSCIntegerConst>(4));
    number->CheckTypes();
    EXPECT_EQ(dump_of([&] { number->Dump(); }), "IsNull(IntegerConst(4))\n");
    SQLVTSCSearchCondPtr real = is_null(std::make_unique<SQLVTSCRealConst>(4));
    real->CheckTypes();
    EXPECT_EQ(dump_of([&] { real->Dump(); }), "IsNull(RealConst(4.000000))\n");

    SQLParameter parameter;
    SQLVTSCSearchCondPtr untyped = is_null(std::make_unique<SQLVTSCParameterRef>(&parameter), 6);
    RaisedError error = raised_by([&] { untyped->CheckTypes(); });
    EXPECT_EQ(error.state, "42T26");
    EXPECT_EQ(error.message, "Value expression in IS NULL predicate has ambiguous type");
    EXPECT_EQ(error.line, 6);
    // The refusal must leave the parameter as it was, still without a type.
    EXPECT_EQ(parameter.GetType(), QUARL_UNDEFINED);
    EXPECT_DEATH(number->MapColumnIds(0, {}), "SQLVTSCIsNull::MapColumnIds\\(\\) called");
}

TEST(PlanIsNull, ACombinedColumnMayStandOnlyForOneColumn) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    CompnrRestrictionMap restrictions;
    // The numbers in braces are positions in the column list: "one" covers position 1, column b,
    // hence ColumnRef(0,1) below, while "both" covers a and b and is refused.
    scopes.Push(std::make_unique<MemoryScopeLevel>(
        std::vector<ScopeTable>{{"tccom001",
                                 "t",
                                 {column("a", QUARL_INTEGER), column("b", QUARL_STRING)},
                                 -1,
                                 {{"one", {1}}, {"both", {0, 1}}}}}));
    SQLVTSCSearchCondPtr single = is_null(identifier("one"));
    sql_resolve_names(single, scopes, data, 0, restrictions, nullptr);
    EXPECT_EQ(dump_of([&] { single->Dump(); }), "IsNull(ColumnRef(0,1))\n");
    EXPECT_NE(dynamic_cast<SQLRSSCIsNull*>(single->CreateRS({}).get()), nullptr);
    SQLVTSCSearchCondPtr copy = single->Clone();
    // Destroying the source before the copy is dumped shows that the copy shares no nodes with it.
    single.reset();
    EXPECT_EQ(dump_of([&] { copy->Dump(); }), "IsNull(ColumnRef(0,1))\n");

    SQLVTSCSearchCondPtr row = is_null(identifier("both"), 3);
    RaisedError error = raised_by([&] { sql_resolve_names(row, scopes, data, 0, restrictions, nullptr); });
    EXPECT_EQ(error.state, "42I81");
    EXPECT_EQ(error.message, "Row value constructor in IS NULL predicate");
    EXPECT_EQ(error.line, 3);
}

}  // namespace
}  // namespace tarv::test
