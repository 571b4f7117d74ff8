/*
 * Checks column references in a plan: the types they may be asked for, how their ids follow a
 * renumbering, what makes two of them equal and which run-time node they become. A reference is
 * built from a nesting level and a column id, and these two also decide equality and appear in the
 * dump. References to the company number column and pseudo columns, which hold a list of other
 * expressions, have tests of their own.
 */
#include "sql/plan/expressions/column_ref.h"

#include "plan_fixture.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/plan/expressions/constants.h"

namespace tarv::test {
namespace {

SQLVTSCValueExprPtr reference(int32_t type, int32_t depth = 1) {
    auto ref = std::make_unique<SQLVTSCColumnRef>(0, 1, column("amount", type, depth));
    ref->lineNumber = 6;
    return ref;
}

TEST(PlanColumnRef, CastsOnlyToItsTypeOrTheTypeItPromotesTo) {
    // INTEGER promotes to REAL and STRING to ML STRING. The reference accepts the wider type
    // without being replaced or wrapped in a cast.
    const std::pair<int32_t, uint32_t> kept[] = {
        {QUARL_INTEGER, QUARL_INTEGER}, {QUARL_INTEGER, QUARL_REAL}, {QUARL_STRING, QUARL_ML_STRING}};
    for (auto [type, asked] : kept) {
        SQLVTSCValueExprPtr ref = reference(type);
        const SQLVTSCValueExpr* before = ref.get();
        sql_cast(ref, asked, 0);
        EXPECT_EQ(ref.get(), before);
    }
    // Promotion works one way only, so ML STRING can't be asked for as STRING.
    const std::pair<int32_t, uint32_t> refused[] = {{QUARL_INTEGER, QUARL_DATE}, {QUARL_ML_STRING, QUARL_STRING}};
    for (auto [type, asked] : refused) {
        SQLVTSCValueExprPtr ref = reference(type);
        RaisedError error = raised_by([&] { sql_cast(ref, asked, 1); });
        EXPECT_EQ(error.state, "42T12");
        EXPECT_EQ(error.message, std::string("Type conflict on column 'amount'. Type ") +
                                     (asked == QUARL_DATE ? "DATE" : "STRING") + " expected");
        EXPECT_EQ(error.line, 6);
    }
}

TEST(PlanColumnRef, DepthRenumberingAndEquality) {
    // An ML STRING column reports depth 1 even when declared with 4, so its declared depth doesn't
    // make it an array; an INTEGER column reports its 5.
    EXPECT_EQ(reference(QUARL_ML_STRING, 4)->GetDepth(), 1);
    EXPECT_EQ(reference(QUARL_INTEGER, 5)->GetDepth(), 5);

    SQLVTSCColumnRef ref(0, 2, column("a", QUARL_INTEGER));
    SQLVTSCColumnRef outer(-1, 2, column("a", QUARL_INTEGER));
    // Id 2 becomes 4 through the first range, and the second range isn't applied on top of that
    // result.
    const SQLVTColumnIdRangeList ranges = {{0, 3, 2}, {2, 9, 10}};
    ref.MapColumnIds(0, ranges);
    outer.MapColumnIds(0, ranges);
    EXPECT_EQ(ref.GetColumnId(), 4);
    // Renumbering at level 0 leaves a reference of level -1 alone.
    EXPECT_EQ(outer.GetColumnId(), 2);
    // Id 4 now lies outside the only range and stays as it is.
    ref.MapColumnIds(0, {{0, 3, 2}});
    EXPECT_EQ(ref.GetColumnId(), 4);

    // Name and type play no part in equality, and neither does the class: the same level and id
    // match a company number reference too.
    EXPECT_TRUE(ref.Equals(SQLVTSCColumnRef(0, 4, column("other", QUARL_STRING))));
    EXPECT_FALSE(ref.Equals(SQLVTSCColumnRef(-1, 4, column("a", QUARL_INTEGER))));
    EXPECT_TRUE(ref.Equals(SQLVTSCCompnrColumnRef(0, 4, column("_compnr", QUARL_INTEGER), {})));
    EXPECT_FALSE(ref.Equals(SQLVTSCIntegerConst(4)));
    EXPECT_EQ(dump_of(ref), "ColumnRef(0,4)");
    EXPECT_EQ(dump_of(SQLVTSCCompnrColumnRef(0, 7, column("_compnr", QUARL_INTEGER), {})), "CompnrColumnRef(0,7)");
}

TEST(PlanColumnRef, ACompanyNumberColumnOfSeveralTablesOrKeptStaysAColumn) {
    // Table nodes are only carried here; the reference of one table asks it for its company only outside 0x10.
    SQLVTSCCompnrColumnRef single(0, 7, column("_compnr", QUARL_INTEGER), {nullptr});
    SQLVTSCCompnrColumnRef pair(0, 7, column("_compnr", QUARL_INTEGER), {nullptr, nullptr});
    SQLVTCreateRSContext keep;
    keep.mode = 0x10;
    // Only the reference to a single table needs the mode to stay a column; the one over two
    // tables stays a column in a default context.
    SQLValueExprPtr columns[] = {single.CreateRS(keep), pair.CreateRS({})};
    for (SQLValueExprPtr& evaluable : columns) {
        ASSERT_NE(dynamic_cast<SQLRSSCCompnrColumnRef*>(evaluable.get()), nullptr);
        EXPECT_EQ(static_cast<SQLRSSCColumnRef&>(*evaluable).GetColumnId(), 7);
    }

    // The clone must keep its class as well as both table entries, which a plain column reference
    // would lose.
    SQLVTSCValueExprPtr copy = pair.Clone();
    ASSERT_TRUE(copy->AsColumnRef()->IsCompnrColumnRef());
    EXPECT_EQ(copy->AsColumnRef()->AsCompnrColumnRef()->GetTables().size(), 2U);
    auto plain = SQLVTSCColumnRef(-1, 3, column("a", QUARL_REAL)).CreateRS({});
    EXPECT_EQ(dynamic_cast<SQLRSSCCompnrColumnRef*>(plain.get()), nullptr);
    EXPECT_EQ(static_cast<SQLRSSCColumnRef&>(*plain).GetNestingLevel(), -1);
}

TEST(PlanPseudoColumnRef, HandsOverItsComponentsAndKeepsALongName) {
    // Longer than fifteen characters, so that a clone that cut the name short would be noticed.
    const std::string name = "a_combined_column_longer_than_fifteen";
    SQLVTSCValueExprList components;
    components.Append(std::make_unique<SQLVTSCColumnRef>(0, 1, column("x", QUARL_INTEGER)));
    components.Append(std::make_unique<SQLVTSCColumnRef>(0, 2, column("y", QUARL_STRING)));
    SQLVTSCValueExprPtr pseudo = std::make_unique<SQLVTSCPseudoColumnRef>(name, std::move(components));
    // A pseudo column has no type, equals nothing, not even itself, and prints nothing, so the
    // checks below go through its name and elements.
    EXPECT_TRUE(pseudo->GetTypeFlags().IsEmpty());
    EXPECT_FALSE(pseudo->Equals(*pseudo));
    EXPECT_EQ(dump_of(*pseudo), "");

    // Cloned before the original is given away further down; the copy has its own two elements.
    SQLVTSCValueExprPtr copy = pseudo->Clone();
    EXPECT_EQ(static_cast<SQLVTSCPseudoColumnRef&>(*copy).GetName(), name);
    EXPECT_EQ(static_cast<SQLVTSCPseudoColumnRef&>(*copy).GetElements().Count(), 2);

    // Consumes the pseudo column and returns its first component, the reference to id 1.
    SQLVTSCValueExprPtr first = SQLVTSCPseudoColumnRef::TakeFirstElement(std::move(pseudo));
    EXPECT_TRUE(first->Equals(SQLVTSCColumnRef(0, 1, column("x", QUARL_INTEGER))));
}

}  // namespace
}  // namespace tarv::test
