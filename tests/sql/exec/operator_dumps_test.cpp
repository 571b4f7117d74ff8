/*
 * Builds one small operator tree and compares the text that its dumps write to standard error
 * under different trace flags. A builder stacks the tree from the leaf up, and a second helper
 * switches the flags on, captures what the dump writes and switches them off again. Expected texts
 * name nodes by their distance from the root's number, so they do not depend on how many nodes
 * were made before. The flags are shared by the whole process, so each use puts them back to 0.
 */
#include <gtest/gtest.h>

#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

/// The first column of (SELECT DISTINCT n, 7 FROM t WHERE n > 2) and 8, as a prepared set, as the operators stack it:
/// leaf, filter, projection, projection extension and prepare, numbered in that order.
std::unique_ptr<SQLRowSource> stacked_tree() {
    const ColumnDescriptor n = test::sql_column("n", QUARL_INTEGER);
    pSQLRSSCValueExprList left;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, n));
    pSQLRSSCValueExprList right;
    right.push_back(std::make_unique<SQLRSSCIntegerConst>(2));
    // The leaf is built as an argument, so it has its number before the filter's constructor runs.
    // Of its rows 1 and 3 only 3 passes n > 2.
    auto filter = std::make_unique<SQLRSFilter>(
        test::memory_table({n}, {{test::sql_integer(1)}, {test::sql_integer(3)}}),
        std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right)));
    SQLRSSCValueExprRefPtrList list = {std::make_shared<SQLRSSCColumnRef>(0, 0, n),
                                       std::make_shared<SQLRSSCIntegerConst>(7)};
    // The last argument asks for distinct rows, which the dump shows as its own line "distinct".
    auto project = std::make_unique<SQLRSProject>(std::move(filter), std::move(list), 1);
    SQLRSSCValueExprRefPtrList further = {std::make_shared<SQLRSSCIntegerConst>(8)};
    // The 1 lets only the first column of the projection below through, so the 7 is dropped and 8
    // takes its place: the row 3|7 becomes 3|8.
    auto extension = std::make_unique<SQLRSProjectExtension>(std::move(project), 1, std::move(further));
    return std::make_unique<SQLRSPrepare>(std::move(extension));
}

// Returns the text of one dump. The flags go back to 0 once the capture has ended, so that later
// calls on the tree write no trace.
std::string dump_of(SQLRowSource& tree, int32_t flags) {
    test::set_sql_trace(flags);
    CaptureStderr();
    tree.PrintColumnDescriptors();
    const std::string dump = GetCapturedStderr();
    test::set_sql_trace(0);
    return dump;
}

/// The tag of the node made `below` nodes before the root.
std::string tag(const SQLRowSource& root, uint32_t below) {
    // With a root numbered 12, `below` 4 gives "[8]", the leaf. This holds only while the five
    // nodes are made one directly after the other.
    return "[" + std::to_string(root.GetNumber() - below) + "]";
}

TEST(SQLRowSourceDump, NestsEachOperatorUnderItsParentWithItsTag) {
    std::unique_ptr<SQLRowSource> tree = stacked_tree();
    // Each level adds three blanks of indent. The extension prints its own name before that of a
    // projection, and its list shows the column it passes through as ColumnRef(0,0) ahead of the
    // constant it adds.
    EXPECT_EQ(
        dump_of(*tree, 1),
        tag(*tree, 0) + "SQLRSPrepare(\n" + "   Child: " + tag(*tree, 1) + "SQLRSProjectExtension: SQLRSProject(\n" +
            "      Projection list: ColumnRef(0,0), IntegerConst(Int:8)\n" + "      Child: " + tag(*tree, 2) +
            "SQLRSProject(\n" + "         distinct\n" +
            "         Projection list: ColumnRef(0,0), IntegerConst(Int:7)\n" + "         Child: " + tag(*tree, 3) +
            "SQLRSFilter(\n" + "            Filter: Comparison\n" + "               ColumnRef(0,0)\n" +
            "               GREATER_THAN\n" + "               IntegerConst(Int:2)\n" +
            "            Child: " + tag(*tree, 4) + "SQLRSMemoryFetch(\n" + "               Rows: 2\n" +
            "            )\n" + "         )\n" + "      )\n" + "   )\n" + ")\n");
    EXPECT_EQ(dump_of(*tree, 0), "");

    // The tree is prepared only after both dumps, which shows that an unprepared tree can be
    // printed and still runs afterwards.
    test::prepare_tree(*tree);
    EXPECT_EQ(test::rows_text(test::run_tree(*tree)), "3|8\n");
}

TEST(SQLRowSourceDump, ListsColumnDescriptorsWithFlag0x100) {
    std::unique_ptr<SQLRowSource> tree = stacked_tree();
    const std::string dump = dump_of(*tree, 0x100);
    // Cutting at the root's name leaves only what is printed before it, the root's tag and
    // columns. The constant has an empty name and is not nullable, unlike n.
    EXPECT_EQ(dump.substr(0, dump.find("SQLRSPrepare(")),
              tag(*tree, 0) + "Column descriptors:\n" +
                  "   0: ColumnDescriptor(\"n\",QUARL_INTEGER,length=0,depth=1,nullable)\n" +
                  "   1: ColumnDescriptor(\"\",QUARL_INTEGER,length=0,depth=1)\n");
    EXPECT_NE(dump.find("Child: " + tag(*tree, 4) + "Column descriptors:\n"), std::string::npos) << dump;
}

TEST(SQLRowSourceDump, SimplifyTreeDumpsTheTreeWithFlag2OrFlag0x100) {
    // The last flag is the counter-example: 0x1 makes PrintColumnDescriptors write the tree, but
    // SimplifyTree must stay silent under it.
    for (const int32_t flags : {0x2, 0x100, 0x1}) {
        std::unique_ptr<SQLRowSource> tree = stacked_tree();
        test::set_sql_trace(flags);
        CaptureStderr();
        SQLRowSource* root = tree->SimplifyTree();
        const std::string dump = GetCapturedStderr();
        test::set_sql_trace(0);
        EXPECT_EQ(root, tree.get()) << "the tree stays until the optimiser rewrites it";
        const std::string heading = "SQL execution tree after simplification:\n";
        if (flags == 0x1) {
            EXPECT_EQ(dump, "");
            continue;
        }
        // With 0x100 the column descriptors stand between the tag and the operator's name, so the
        // second cut shortens the text to heading and tag, and one expectation serves both flags.
        EXPECT_EQ(dump.substr(0, dump.find("SQLRSPrepare(")).substr(0, heading.size() + tag(*tree, 0).size()),
                  heading + tag(*tree, 0))
            << flags;
        EXPECT_NE(dump.find("Child: " + tag(*tree, 4)), std::string::npos) << dump;
    }
}

}  // namespace
}  // namespace tarv
