#include <gtest/gtest.h>

#include <optional>

#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/visitor.h"
#include "sql/support/memory_fetch.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
constexpr Int N = std::nullopt;

std::unique_ptr<SQLRSMemoryFetch> pairs(std::initializer_list<std::pair<Int, Int>> values) {
    std::vector<SQLRow> rows;
    for (auto [a, b] : values)
        rows.push_back({a ? sql_integer(*a) : sql_null(QUARL_INTEGER), b ? sql_integer(*b) : sql_null(QUARL_INTEGER)});
    return memory_table({sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER)}, std::move(rows));
}

// Column 0 of the child equals the parameter: the outer row's value.
SQLSearchCondPtr key_is(SQLParameter& parameter) {
    pSQLRSSCValueExprList left, right;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, sql_column("a", QUARL_INTEGER)));
    right.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
    return std::make_unique<SQLRSSCComparison>(std::move(left), kCompEqual, std::move(right));
}

std::string rows_for(SQLRSConstLeftOuterJoin& join, SQLParameter& parameter, Int key) {
    if (key)
        SQLParameter::AssignChecked(parameter, *key);
    else
        parameter.SetNull();
    join.Break();
    return rows_text(run_tree(join));
}

// The names of what a walk meets, in order, and the row source on top of the stack at each column reference.
class RecordingVisitor : public SQLVisitor {
public:
    void Visit(SQLRSFetch&) override { met.push_back("fetch"); }
    void Visit(SQLRSFilter&) override { met.push_back("filter"); }
    void Visit(SQLRSConstLeftOuterJoin&) override { met.push_back("join"); }
    void Visit(SQLRSSCComparison&) override { met.push_back("="); }
    void Visit(SQLRSSCColumnRef&) override {
        met.push_back("col");
        tops.push_back(TopRowSource());
    }
    std::vector<std::string> met;
    std::vector<SQLRowSource*> tops;
};

TEST(ConstLeftOuterJoin, IsVisitedAfterItsChildAndBeforeItsCondition) {
    SQLParameter key;
    auto child = pairs({{1, 10}});
    SQLRSConstLeftOuterJoin join(std::move(child), key_is(key));
    RecordingVisitor visitor;
    join.Accept(visitor);
    EXPECT_EQ(visitor.met, (std::vector<std::string>{"fetch", "join", "col", "="}));
    EXPECT_EQ(visitor.tops, (std::vector<SQLRowSource*>{&join}));
    EXPECT_EQ(visitor.GetStackCount(), 1);
    EXPECT_EQ(visitor.TopRowSource(), &join);
}

TEST(ConstLeftOuterJoin, DeliversTheMatchingRowsOrExactlyOneRowOfNulls) {
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    SQLRSConstLeftOuterJoin join(pairs({{1, 10}, {2, 20}, {2, 21}, {N, 30}}), key_is(key));
    prepare_tree(join);
    EXPECT_EQ(rows_for(join, key, 1), "1|10\n");
    EXPECT_EQ(rows_for(join, key, 2), "2|20\n2|21\n");
    EXPECT_EQ(rows_for(join, key, 3), "NULL|NULL\n");
    EXPECT_EQ(rows_for(join, key, N), "NULL|NULL\n") << "UNKNOWN rejects every row";
    EXPECT_EQ(rows_for(join, key, 1), "1|10\n") << "after a row of NULLs";
    EXPECT_EQ(join.Fetch(), 0) << "a fetch after the end";
}

TEST(ConstLeftOuterJoin, WithoutAConditionEveryRowMatchesAndAnEmptyChildGivesTheNullRow) {
    SQLRSConstLeftOuterJoin all(pairs({{1, 10}, {2, 20}}), nullptr);
    prepare_tree(all);
    EXPECT_EQ(rows_text(run_tree(all)), "1|10\n2|20\n");
    SQLRSConstLeftOuterJoin none(pairs({}), nullptr);
    prepare_tree(none);
    EXPECT_EQ(rows_text(run_tree(none)), "NULL|NULL\n");
    ASSERT_NE(none.DoClone(nullptr), nullptr);
    EXPECT_EQ(static_cast<SQLRSConstLeftOuterJoin&>(*none.DoClone(nullptr)).GetJoinCondition(), nullptr);
}

TEST(ConstLeftOuterJoin, EveryColumnIsNullableAndAnArrayKeepsItsShapeInTheNullRow) {
    ColumnDescriptor array = sql_column("a", QUARL_INTEGER);
    array.depth = 2;
    array.nullable = kColumnNotNullable;
    SQLRSConstLeftOuterJoin join(memory_table({array}, {}), nullptr);
    prepare_tree(join);
    EXPECT_EQ(join.GetColumnDescriptor(0)->nullable, kColumnNullable);
    EXPECT_EQ(rows_text(run_tree(join)), "[NULL,NULL]\n");
    EXPECT_EQ(join.GetRSType(), 12);
}

/// A leaf of three columns that keeps a pushed projection as it comes, and that reports itself combined over
/// `tables` tables of a database whose instance it hands up.
class CombiningLeaf : public SQLRSMemoryFetch {
public:
    explicit CombiningLeaf(int32_t tables)
        : SQLRSMemoryFetch(
              {sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER), sql_column("c", QUARL_INTEGER)}, {}),
          tables(tables) {}

    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override {
        distinct = 0;
        for (const SQLRSSCValueExprRefPtr& item : projection)
            pushed.push_back(item->IsColumnRef() ? static_cast<const SQLRSSCColumnRef&>(*item).GetColumnId() : -1);
        return this;
    }
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& count, SQLEnclosingCondList*,
                              int32_t& combined) override {
        instance = new SQLDatabaseInstance();
        count = tables;
        combined = 1;
        return this;
    }
    SQLRowSource* CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) override {
        taken = std::move(condition);
        return this;
    }

    int32_t tables;
    std::vector<int32_t> pushed;
    SQLSearchCondPtr taken;
};

SQLSearchCondPtr column_is(int32_t column, SQLParameter& parameter) {
    pSQLRSSCValueExprList left, right;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, column, sql_column("c", QUARL_INTEGER)));
    right.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
    return std::make_unique<SQLRSSCComparison>(std::move(left), kCompEqual, std::move(right));
}

TEST(ConstLeftOuterJoin, AProjectionTakesTheConditionsColumnsAlongAndTheConditionFollowsTheirNewPlaces) {
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    auto leaf = std::make_unique<CombiningLeaf>(1);
    CombiningLeaf& child = *leaf;
    SQLRSConstLeftOuterJoin join(std::move(leaf), column_is(2, key));
    SQLRSSCValueExprRefPtrList projection;
    projection.push_back(std::make_shared<SQLRSSCColumnRef>(0, 0, sql_column("a", QUARL_INTEGER)));
    int32_t distinct = 1;
    EXPECT_EQ(join.PushProject(projection, distinct), &join);
    EXPECT_EQ(distinct, 0);
    EXPECT_EQ(child.pushed, (std::vector<int32_t>{0, 2})) << "column c goes along for the condition";
    pSQLRSSCColumnRefList references;
    join.GetJoinCondition()->GetColumnRefs(0, 1, references);
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references.front()->GetColumnId(), 1) << "c is the projection's second item";

    // Every filter is refused whole.
    SQLSearchCondPtr rest;
    EXPECT_EQ(join.PushFilter(column_is(0, key), rest), &join);
    EXPECT_NE(rest, nullptr);
}

TEST(ConstLeftOuterJoin, CombinesOnlyWhileTheDatabaseJoinsOneTableMore) {
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    for (const int32_t tables : {MAX_TABLES_JOINED, MAX_TABLES_JOINED - 1}) {
        auto leaf = std::make_unique<CombiningLeaf>(tables);
        CombiningLeaf* child = leaf.get();
        auto* join = new SQLRSConstLeftOuterJoin(std::move(leaf), column_is(0, key));
        const SQLDatabaseInstance* instance = nullptr;
        int32_t count = 0;
        int32_t combined = -1;
        SQLRowSource* result = join->CombineJoin(instance, count, nullptr, combined);
        if (tables == MAX_TABLES_JOINED) {
            EXPECT_EQ(combined, 0) << "999 < 999 + 1";
            EXPECT_EQ(result, join);
            EXPECT_NE(join->GetJoinCondition(), nullptr);
            delete join;
            continue;
        }
        std::unique_ptr<SQLRowSource> kept(result);
        std::unique_ptr<const SQLDatabaseInstance> handed(instance);
        EXPECT_EQ(combined, 1);
        EXPECT_EQ(count, MAX_TABLES_JOINED);
        EXPECT_EQ(result, child) << "the combined child takes the join";
        EXPECT_NE(child->taken, nullptr) << "with its condition";
        EXPECT_NE(handed, nullptr);
    }
}

TEST(ConstLeftOuterJoin, DumpsItsChildAndConditionAndRefusesToBePulledFrom) {
    SQLRSConstLeftOuterJoin join(pairs({}), nullptr);
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    join.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_NE(dump.find("SQLRSConstLeftOuterJoin(\n   ChildRS: "), std::string::npos) << dump;
    EXPECT_TRUE(dump.ends_with("   Join condition: -- none --\n)\n")) << dump;

    SQLSearchCondPtr condition;
    SQLColumnIdList columns;
    EXPECT_EQ(refusal_of([&] { join.PullFilter(condition); }),
              "Unexpected message SQLRSConstLeftOuterJoin::PullFilter");
    EXPECT_EQ(refusal_of([&] { join.PullNullify(columns, condition); }),
              "Unexpected message SQLRSConstLeftOuterJoin::PullNullify");
}

TEST(ConstLeftOuterJoin, OptimisingHandsTheConditionToTheChildAsAFilter) {
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    auto join = std::make_unique<SQLRSConstLeftOuterJoin>(pairs({{1, 10}, {2, 20}}), key_is(key));
    SQLRowSource* optimised = join->Optimize(nullptr, nullptr);
    ASSERT_EQ(optimised, join.get());
    EXPECT_EQ(join->GetJoinCondition(), nullptr);
    EXPECT_EQ(join->GetChild().GetRSType(), kRSFilter);
    prepare_tree(*join);
    EXPECT_EQ(rows_for(*join, key, 2), "2|20\n");
    EXPECT_EQ(rows_for(*join, key, 5), "NULL|NULL\n");
}

}  // namespace
}  // namespace tarv::test
