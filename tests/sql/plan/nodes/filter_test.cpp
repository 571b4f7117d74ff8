/*
 * Follows a filter plan node through its life: mapping names, checking, building the row source
 * and dumping. Probe conditions and a memory table write their calls to logs or fail on request,
 * which makes the order of the steps and the source of an error visible. Mapping can also end the
 * node's life, since a condition that resolves to nothing leaves the child in its place. A company
 * restriction that comes from another column is refused during mapping.
 */
#include "sql/plan/nodes/filter.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/plan/conditions/compnr_set_column_ref.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/probes.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Nodes made by a test write to these logs through pointers, so the fixture is declared before
// them and is destroyed after them.
struct Fixture {
    std::vector<std::string> log;
    ProbeLog probes;
    SQLVTScopeStack scopes;
    SQLVTreeData data;

    std::unique_ptr<MemoryNode> table() {
        return std::make_unique<MemoryNode>("t", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)},
                                            std::vector<SQLRow>{{sql_integer(1)}, {sql_integer(2)}}, &log);
    }
};

TEST(FilterNode, MapsItsChildFirstAndResolvesTheConditionWithoutTheMultiLanguageAndBlobBits) {
    Fixture f;
    SQLVTNodePtr node = std::make_unique<SQLVTFilter>(f.table(), std::make_unique<PlanProbe>("c", &f.probes));
    SQLVTNode* filter = node.get();
    sql_map_names(node, f.scopes, f.data, 0x611, nullptr);
    EXPECT_EQ(node.get(), filter);
    // The child logs its flags in decimal: 0x611 is 1553, so the whole value reached it unchanged.
    EXPECT_EQ(f.log, (std::vector<std::string>{"t:Map1553"}));
    EXPECT_EQ(f.probes, (ProbeLog{"c:ResolveNames"}));
    EXPECT_EQ(node->GetNumCols(), 1);

    // Checking does array use first and types second, for the condition as well as for the child.
    // Each keeps its own log, so these expectations do not show how the calls of the two
    // interleave.
    node->Check();
    EXPECT_EQ(f.probes, (ProbeLog{"c:ResolveNames", "c:CheckArrayUse", "c:CheckTypes"}));
    EXPECT_EQ(f.log, (std::vector<std::string>{"t:Map1553", "t:CheckArrayUse", "t:CheckTypes"}));
}

// Plants a type error in the child and an array error in the condition. Only the array error comes
// out, so the array pass has covered the condition before the child's types are looked at.
// Position 6 is the one given to the probe.
TEST(FilterNode, AnArrayUseErrorOfTheConditionComesBeforeATypeErrorOfTheChild) {
    Fixture f;
    auto table = f.table();
    table->type_error = true;
    auto condition = std::make_unique<PlanProbe>("c", &f.probes, 6);
    condition->array_error = true;
    SQLVTFilter filter(std::move(table), std::move(condition));
    try {
        filter.Check();
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I50");
        EXPECT_EQ(error.GetPosition(), 6);
    }
}

TEST(FilterNode, BecomesAFilterOperatorOverItsChild) {
    Fixture f;
    // A condition that is true for each row lets both rows through, and one that is false gives an
    // empty result, not an error.
    for (SQLTruthValue answer : {kTruthTrue, kTruthFalse}) {
        auto condition = std::make_unique<PlanProbe>("c", &f.probes);
        condition->answer = answer;
        SQLVTFilter filter(f.table(), std::move(condition));
        std::unique_ptr<SQLRowSource> tree = filter.CreateRS({});
        ASSERT_NE(dynamic_cast<SQLRSFilter*>(tree.get()), nullptr);
        prepare_tree(*tree);
        EXPECT_EQ(rows_text(run_tree(*tree)), answer == kTruthTrue ? "1\n2\n" : "");
    }

    auto failing = std::make_unique<PlanProbe>("c", &f.probes);
    // An error raised while the condition is being built passes out of the filter's CreateRS to
    // the caller.
    failing->fail_create = true;
    SQLVTFilter broken(f.table(), std::move(failing));
    EXPECT_THROW(broken.CreateRS({}), SQLException);
}

TEST(FilterNode, DumpsConditionAndChild) {
    Fixture f;
    SQLVTFilter filter(f.table(), std::make_unique<PlanProbe>("c", &f.probes));
    set_sql_trace(1);
    CaptureStderr();
    filter.Dump();
    std::string dump = GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(dump, "VTFilter(\n   SearchCond: \n      c\n   Child: \n      Memory(t)\n)\n");
}

TEST(FilterNode, GivesWayToItsChildWhenTheConditionIsUsedUp) {
    Fixture f;
    // A condition that resolves to nothing without restricting a table.
    struct Vanishing final : SQLVTSCSearchCond {
        SQLSearchCondPtr CreateRS(const SQLVTCreateRSContext&) const override { return nullptr; }
        void Dump() const override {}
        void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
        SQLVTSCSearchCondPtr ResolveNames(SQLVTSCSearchCondPtr, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                          CompnrRestrictionMap&, const SQLWhereUsedHook*) override {
            return nullptr;
        }
        SQLVTSCSearchCondPtr ExtractRefers(SQLVTSCSearchCondPtr self, SQLVTReferCollector&) override { return self; }
        void CheckArrayUse() override {}
        void CheckTypes() override {}
        SQLVTSCSearchCondPtr Clone() const override { return std::make_unique<Vanishing>(); }
    };
    SQLVTNodePtr vanishing = std::make_unique<SQLVTFilter>(f.table(), std::make_unique<Vanishing>());
    // The child's address is taken before mapping, because mapping replaces the filter held by the
    // pointer. Afterwards the same child must be the plan itself, not a copy of it.
    SQLVTNode* child = &static_cast<SQLVTFilter&>(*vanishing).GetChild();
    sql_map_names(vanishing, f.scopes, f.data, 0, nullptr);
    EXPECT_EQ(vanishing.get(), child);
}

TEST(FilterNode, ACompanyNumberTakenFromAnotherColumnBelongsInAnOnClause) {
    // The same refusal is worded in two ways: with flag 0x10 the message speaks of company_nr,
    // without it of _compnr.
    for (uint32_t flags : {0u, 0x10u}) {
        Fixture f;
        SQLVTSCColumnRef column(0, 0, sql_column("a", QUARL_INTEGER));
        auto condition = std::make_unique<PlanProbe>("c", &f.probes, 4);
        // The probe reports that it restricts table 0 to a company number read from a column
        // reference. A filter has no second side to take that number from row by row, so mapping
        // fails with 42I89.
        condition->restricts = 0;
        condition->restriction = std::make_shared<SQLVTCompnrSetColumnRef>(column);
        SQLVTNodePtr node = std::make_unique<SQLVTFilter>(f.table(), std::move(condition));
        node->lineNumber = 4;
        try {
            sql_map_names(node, f.scopes, f.data, flags, nullptr);
            ADD_FAILURE();
        } catch (const SQLExSyntaxError& error) {
            EXPECT_STREQ(error.GetSQLState(), "42I89");
            EXPECT_EQ(error.GetMessage(), std::string("Multi ") + (flags != 0 ? "company_nr" : "_compnr") +
                                              " join can be used only in the ON clause of a join");
            EXPECT_EQ(error.GetPosition(), 4);
        }
    }
}

}  // namespace
}  // namespace tarv::test
