/*
 * Tests the behaviour that plan nodes share, using an in-memory table node as the leaf and a
 * prepare node above it. A node is mapped, checked, turned into a row source and run, and an
 * optional log shared with the leaf records which of its steps were called and in what order.
 * Dumps go to the standard error stream, so they are captured with tracing switched on for that
 * moment.
 */
#include "sql/plan/nodes/node.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/prepare.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Gives one integer column with the rows 1 and 2; the log is borrowed, so it must outlive the
// node.
std::unique_ptr<MemoryNode> numbers(std::vector<std::string>* log = nullptr) {
    return std::make_unique<MemoryNode>("t", std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER)},
                                        std::vector<SQLRow>{{sql_integer(1)}, {sql_integer(2)}}, log);
}

TEST(PlanNode, StatementHintsWrapTheNodesOwnRowSource) {
    auto bare = numbers();
    std::unique_ptr<SQLRowSource> plain = bare->CreateRS({});
    EXPECT_NE(dynamic_cast<SQLRSMemoryFetch*>(plain.get()), nullptr);

    auto hinted = numbers();
    auto hints = std::make_unique<SQLHints>();
    hints->SetBufferSize(7);
    hinted->SetHints(std::move(hints));
    std::unique_ptr<SQLRowSource> wrapped = hinted->CreateRS({});
    auto* operator_ = dynamic_cast<SQLRSHints*>(wrapped.get());
    ASSERT_NE(operator_, nullptr);
    // The operator sits above the node's usual row source instead of replacing it, so the rows
    // stay the same and the hints can be read from the operator.
    EXPECT_NE(dynamic_cast<SQLRSMemoryFetch*>(&operator_->GetChild()), nullptr);
    int32_t size = 0;
    EXPECT_EQ(operator_->GetHints().GetBufferSize(size), 1);
    EXPECT_EQ(size, 7);
    prepare_tree(*wrapped);
    EXPECT_EQ(rows_text(run_tree(*wrapped)), "1\n2\n");
    EXPECT_FALSE(hinted->IsTable());
    EXPECT_EQ(hinted->AsTable(), nullptr);
}

TEST(PlanNode, CheckRunsArrayUseThenTypesThenIntegrityAndStopsAtTheFirstError) {
    std::vector<std::string> log;
    auto node = numbers(&log);
    node->Check();
    EXPECT_EQ(log, (std::vector<std::string>{"t:CheckArrayUse", "t:CheckTypes", "t:CheckIntegrity"}));

    // Both faults are armed at once, yet a single error comes out: array use is checked before
    // types, and the exception ends the sequence.
    node->array_error = true;
    node->type_error = true;
    try {
        node->Check();
        ADD_FAILURE();
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I50");
    }
}

TEST(PlanNode, MappingFlagsFollowTheStatementMode) {
    struct Case {
        int32_t mode;
        uint32_t flags;
    };
    // Mode 0 gives 0x601. Mode 0x20 adds 0x4, 0x40 adds 0x8 and 0x80 adds 0x100, while 0x10 adds
    // 0x10 and drops 0x400, and 0x200 drops 0x200. The last case sets them together: 0x1 + 0x4 +
    // 0x8 + 0x10 + 0x100 = 0x11d.
    for (const Case& c : {Case{0, 0x601}, Case{0x10, 0x211}, Case{0x20, 0x605}, Case{0x40, 0x609}, Case{0x80, 0x701},
                          Case{0x200, 0x401}, Case{0x2f0, 0x11d}}) {
        EXPECT_EQ(sql_map_flags(c.mode), c.flags) << c.mode;
    }
}

TEST(PlanNodeDeathTest, AskingTheBaseWhetherItGroupsStopsTheEngine) {
    SQLVTPrepare prepare(numbers());
    EXPECT_DEATH(prepare.IsGroupByQuery(), "SQLVTNode::IsGroupByQuery\\(\\) called");
    SQLVTreeData data;
    SQLRetrySpecList specs;
    EXPECT_DEATH(prepare.BuildRetryFilter(data, 1, specs), "SQLVTPrepare::BuildRetryFilter\\(\\) called");
}

TEST(PrepareNode, StaysOnTopOfItsMappedChildAndReadsTheWholeSetFirst) {
    std::vector<std::string> log;
    SQLVTNodePtr root = std::make_unique<SQLVTPrepare>(numbers(&log));
    SQLVTNode* prepare = root.get();
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    sql_map_names(root, scopes, data, 0x601, nullptr);
    // Mapping may swap the root for another node, so the address is compared to show that the
    // prepare node stays in place.
    EXPECT_EQ(root.get(), prepare);
    EXPECT_EQ(scopes.Count(), 1);
    EXPECT_EQ(root->GetNumCols(), 1);
    EXPECT_EQ(root->GetColumnDescriptor(0)->name, "a");

    std::unique_ptr<SQLRowSource> tree = root->CreateRS({});
    auto* operator_ = dynamic_cast<SQLRSPrepare*>(tree.get());
    ASSERT_NE(operator_, nullptr);
    prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), "1\n2\n");

    set_sql_trace(1);
    CaptureStderr();
    root->Dump();
    std::string dump = GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(dump, "VTPrepare(\n   Child:\n      Memory(t)\n)\n");
    // The leaf logs its mapping flags in decimal, and 0x601 is 1537, so the prepare node passed
    // them down unchanged. CreateRS appears once: running the rows and dumping the plan add no
    // entry.
    EXPECT_EQ(log, (std::vector<std::string>{"t:Map1537", "t:CreateRS"}));
}

}  // namespace
}  // namespace tarv::test
