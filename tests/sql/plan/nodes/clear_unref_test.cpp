/*
 * Checks how a plan node sorts its child's output columns by the unref code and key each carries,
 * and which operations its row source then holds. A stand-alone child, CodedNode, publishes chosen
 * codes and keys as a scope level when names are mapped, so mapping has to come before the column
 * lists are read or a row source is built. The remaining cases cover columns with code 0, the fill
 * character taken from the user record, a call that stops the process, and a union as the child.
 */
#include "sql/plan/nodes/clear_unref.h"

#include <gtest/gtest.h>

#include "env/users/user_record.h"

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/rowsource/clear_unref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/union.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

// Wraps the value in a one-element row, since the key takes a row of operands. The result is
// shared, so a test can hand the same key object to several columns; columns 1 and 6 of the first
// test are grouped that way.
SQLVTClearUnrefKeyRef key(int32_t number, int32_t value) {
    auto operand = std::make_unique<SQLVTSCGenericRowValueConstr>();
    operand->AddElement(std::make_unique<SQLVTSCIntegerConst>(value));
    return std::make_shared<SQLVTClearUnrefKey>(number, std::move(operand));
}

/// A query whose output columns carry the given unref codes and keys.
class CodedNode final : public SQLVTNode {
public:
    // The two vectors run in parallel by column: mapping reads keys[column] for each code, so keys
    // needs at least as many entries as codes, with nullptr where a column has no key. The
    // parameters hide the members and have been moved from by the time the body runs, hence
    // this->codes.
    CodedNode(std::vector<int32_t> codes, std::vector<SQLVTClearUnrefKeyRef> keys)
        : codes(std::move(codes)), keys(std::move(keys)) {
        for (size_t column = 0; column < this->codes.size(); ++column)
            columns.push_back(sql_column("c" + std::to_string(column), QUARL_INTEGER));
    }

    SQLVTNode* BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) override { return this; }
    std::unique_ptr<SQLRowSource> DoCreateRS(const SQLVTCreateRSContext&) const override {
        return memory_table(columns, {});
    }
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override { return &columns.at(static_cast<size_t>(column)); }
    int32_t GetNumCols() const override { return static_cast<int32_t>(columns.size()); }
    bool IsForUpdate() const override { return false; }
    void Dump() const override {
        SQLLogger& logger = SQLLogger::Instance();
        if (logger.GetFlags() != 0) logger << "Memory(q)" << sql_endl;
    }
    // Publishes one scope level in which each column carries its code as null_kind and its key as
    // null_reference; this is where the node above finds them. The flags are kept so that a test
    // can see what the parent passed down. Returning self leaves the node in place.
    SQLVTNodePtr MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData&, uint32_t flags,
                                     const SQLWhereUsedHook*) override {
        seen_flags = flags;
        std::vector<SQLVTColumnInfo> level;
        for (size_t column = 0; column < codes.size(); ++column)
            level.push_back(
                {.descriptor = columns[column], .null_kind = codes[column], .null_reference = keys[column]});
        scopes.Push(std::make_unique<SQLVTColumnScopeLevel>(std::move(level)));
        return self;
    }
    void CheckTypes() override {}
    void CheckArrayUse() override {}
    void SetIndexHintsOnTables(SQLVTIndexHintList&) override {}
    bool IsGroupByQuery() const override { return false; }

    uint32_t seen_flags = 0;

private:
    std::vector<int32_t> codes;
    std::vector<SQLVTClearUnrefKeyRef> keys;
    std::vector<ColumnDescriptor> columns;
};

TEST(ClearUnrefNode, SortsTheOutputColumnsByTheirCodesAndKeys) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    SQLVTClearUnrefKeyRef first = key(1, 10);
    SQLVTClearUnrefKeyRef second = key(2, 20);
    auto coded = std::make_unique<CodedNode>(
        std::vector<int32_t>{0, 3, 1, 2, 3, 1, 3},
        std::vector<SQLVTClearUnrefKeyRef>{nullptr, first, nullptr, nullptr, second, nullptr, first});
    // The references to the child and the node are taken before ownership moves on. Moving a
    // unique_ptr leaves the object where it is, so both stay usable while plan owns the tree.
    CodedNode& query = *coded;
    auto node = std::make_unique<SQLVTClearUnref>(std::move(coded));
    SQLVTClearUnref& clear = *node;
    SQLVTNodePtr plan = std::move(node);
    sql_map_names(plan, scopes, data, kMapTopLevel, nullptr);
    // The child sees the caller's flags with kMapClearUnref added by the node above it.
    EXPECT_EQ(query.seen_flags, kMapTopLevel | kMapClearUnref);
    EXPECT_EQ(plan->GetNumCols(), 7);
    // Reading the codes {0, 3, 1, 2, 3, 1, 3} by position: code 1 stands at 2 and 5 and gives the
    // clear list, code 2 at 3 gives the unref list, and column 0 with code 0 lands in no list.
    EXPECT_EQ(*clear.GetClearColumns(), (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(*clear.GetUnrefColumns(), (std::vector<int32_t>{3}));
    // Code 3 stands at 1, 4 and 6. Columns 1 and 6 share the key first and so form one spec, while
    // column 4 has second and gets its own; the specs follow the order in which their keys first
    // appear.
    ASSERT_EQ(clear.GetKeyedSpecs()->size(), 2u);
    EXPECT_EQ(clear.GetKeyedSpecs()->at(0).columns, (std::vector<int32_t>{1, 6}));
    EXPECT_EQ(clear.GetKeyedSpecs()->at(1).GetKeyNumber(), 2);
    EXPECT_EQ(dump_text([&] { plan->Dump(); }),
              "VTClearUnref(\n   ClearSpec(\n      ColumnIds: 2,5\n   )\n   UnrefSpec(\n      ColumnIds: 3\n   )\n"
              "   ClearUnrefSpec(\n      ColumnIds: 1,6\n      Key: ClearUnrefKey(1,( IntegerConst(10) ))\n   )\n"
              "   ClearUnrefSpec(\n      ColumnIds: 4\n      Key: ClearUnrefKey(2,( IntegerConst(20) ))\n   )\n"
              "   Child:\n      Memory(q)\n)\n");
    EXPECT_EQ(first->CreateRS({}).size(), 1u);
    std::unique_ptr<SQLRowSource> tree = plan->CreateRS({});
    auto& operator_node = static_cast<SQLRSClearUnref&>(*tree);
    ASSERT_EQ(operator_node.GetRSType(), kRSClearUnref);
    EXPECT_EQ(operator_node.GetFillCharacter(), '*');
    const SQLRSClearUnref::SQLRSClearUnrefOpList& operations = operator_node.GetOperations();
    // The operations run in a different order from the dump: the dump prints the clear list before
    // the unref list, whereas the row source puts unref first. The keyed operations come last, in
    // spec order, and carry a foreign key, which the unref operation leaves null.
    ASSERT_EQ(operations.size(), 4u) << "unref, clear, then one per key";
    EXPECT_EQ(operations[0].mode, SQLRSClearUnref::kUnref);
    EXPECT_EQ(operations[0].columns, (std::vector<int32_t>{3}));
    EXPECT_EQ(operations[0].foreign_key, nullptr);
    EXPECT_EQ(operations[1].mode, SQLRSClearUnref::kClear);
    EXPECT_EQ(operations[1].columns, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(operations[2].mode, SQLRSClearUnref::kClearUnref);
    EXPECT_EQ(operations[2].columns, (std::vector<int32_t>{1, 6}));
    ASSERT_NE(operations[2].foreign_key, nullptr);
    EXPECT_EQ(operations[2].foreign_key->size(), 1u);
    EXPECT_EQ(operations[3].columns, (std::vector<int32_t>{4}));
}

TEST(ClearUnrefNode, ColumnsLeftAloneGiveNoOperationAndTheFillIsTheUsersCharacter) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    SQLVTNodePtr plan = std::make_unique<SQLVTClearUnref>(
        std::make_unique<CodedNode>(std::vector<int32_t>{0, 0}, std::vector<SQLVTClearUnrefKeyRef>{nullptr, nullptr}));
    sql_map_names(plan, scopes, data, 0, nullptr);
    struct Case {
        char resource;
        char fill;
    };
    // A set character is used as it is, and a zero character falls back to '*'. The plan is mapped
    // once but builds a new row source in each pass, so a character set after mapping still
    // counts.
    for (Case c : {Case{'#', '#'}, Case{'\0', '*'}}) {
        user_record().noref_ch = c.resource;
        std::unique_ptr<SQLRowSource> tree = plan->CreateRS({});
        auto& operator_node = static_cast<SQLRSClearUnref&>(*tree);
        EXPECT_TRUE(operator_node.GetOperations().empty());
        EXPECT_EQ(operator_node.GetFillCharacter(), c.fill) << c.resource;
    }
    // The user record outlives this test, and other tests here expect '*' as the fill.
    user_record().noref_ch = '*';
}

TEST(ClearUnrefNodeDeathTest, ARetryFilterIsNeverAskedOfIt) {
    SQLVTClearUnref node(
        std::make_unique<CodedNode>(std::vector<int32_t>{0}, std::vector<SQLVTClearUnrefKeyRef>{nullptr}));
    SQLVTreeData data;
    SQLRetrySpecList specs;
    EXPECT_DEATH(node.BuildRetryFilter(data, 1, specs), "SQLVTClearUnref::BuildRetryFilter\\(\\) called");
}

TEST(ClearUnrefNode, OverAUnionNoColumnIsRewritten) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    auto union_node = std::make_unique<SQLVTUnion>(
        std::make_unique<CodedNode>(std::vector<int32_t>{1}, std::vector<SQLVTClearUnrefKeyRef>{nullptr}),
        std::make_unique<CodedNode>(std::vector<int32_t>{2}, std::vector<SQLVTClearUnrefKeyRef>{nullptr}), true);
    auto node = std::make_unique<SQLVTClearUnref>(std::move(union_node));
    SQLVTClearUnref& clear = *node;
    SQLVTNodePtr plan = std::move(node);
    sql_map_names(plan, scopes, data, 0, nullptr);
    // With a union below, the codes 1 and 2 of its two sides produce no lists at all: the getters
    // return null pointers, not empty vectors, so a caller has to test them before dereferencing.
    EXPECT_EQ(clear.GetClearColumns(), nullptr);
    EXPECT_EQ(clear.GetUnrefColumns(), nullptr);
    EXPECT_EQ(clear.GetKeyedSpecs(), nullptr);
    EXPECT_EQ(sql_noref_character(), '*');
}

}  // namespace
}  // namespace tarv::test
