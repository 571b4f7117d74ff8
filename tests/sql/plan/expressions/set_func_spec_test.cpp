/*
 * Tests how a set function such as SUM or COUNT(*) is resolved away. Its argument is resolved
 * first, then the aggregate is registered with a grouping scope level, and the expression itself
 * is replaced by a reference to the output column the level assigned. GroupingLevel plays that
 * level and records what it receives, so the tests can also show that a refused function
 * registered nothing. A last group of checks covers the unresolved form: its dump, copies,
 * equality and type flags.
 */
#include "sql/plan/expressions/set_func_spec.h"

#include "plan_fixture.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/identifier.h"

namespace tarv::test {
namespace {

SQLVTSCValueExprPtr identifier(const char* text, int32_t line) {
    auto part = std::make_unique<SQLVTSCIdentifier::String>(text);
    part->lineNumber = line;
    return std::make_unique<SQLVTSCIdentifier>(std::move(part));
}

// A null argument builds COUNT(*) through the default constructor, and kind is then ignored, so
// passing another kind with null still gives COUNT(*).
SQLVTSCValueExprPtr set_function(int32_t kind, SQLVTSCValueExprPtr argument, int32_t line = 3) {
    auto result = argument != nullptr ? std::make_unique<SQLVTSCSetFuncSpec>(kind, std::move(argument))
                                      : std::make_unique<SQLVTSCSetFuncSpec>();
    result->lineNumber = line;
    return result;
}

/// A level that groups: every set function gets the next output column after its own columns, described as its
/// argument's first column.
class GroupingLevel : public MemoryScopeLevel {
public:
    using MemoryScopeLevel::MemoryScopeLevel;
    void AddSetFunction(const std::shared_ptr<SQLVTSCValueExpr>& argument, int32_t kind,
                        SQLVTColumnRefInfo& info) override {
        // Stored before the number is computed, hence the - 1 below. With two table columns the
        // first aggregate gets 2 + 1 - 1 = 2 and the second gets 3.
        registered.push_back({argument, kind});
        info.column = GetNumCols() + static_cast<int32_t>(registered.size()) - 1;
        // The descriptor is INTEGER whatever the argument is. Every call overwrites this one
        // member, so a pointer handed out earlier describes the latest aggregate from then on.
        output = column(kind == SQLRSGroupSpec::kCount ? "count" : "aggregate", QUARL_INTEGER);
        info.descriptor = &output;
    }
    // In order of registration, with the kind beside the argument. The argument is shared with the
    // caller and is null for COUNT(*).
    std::vector<std::pair<std::shared_ptr<SQLVTSCValueExpr>, int32_t>> registered;
    ColumnDescriptor output;
};

struct Grouped {
    Grouped() {
        auto owned = std::make_unique<GroupingLevel>(
            std::vector<ScopeTable>{{"t", "t", {column("a", QUARL_INTEGER), column("s", QUARL_STRING)}}});
        // The raw pointer is taken before ownership moves to the stack. It stays valid as long as
        // the level remains on that stack.
        level = owned.get();
        scopes.Push(std::move(owned));
    }
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    GroupingLevel* level;
};

TEST(PlanSetFuncSpec, ResolutionRegistersTheAggregateAndLeavesAColumnReference) {
    Grouped g;
    SQLVTSCValueExprPtr sum = set_function(SQLRSGroupSpec::kSum, identifier("a", 3));
    // Replaces the object that sum points to, so a pointer to the former set function must not be
    // kept across this call.
    sql_resolve_names(sum, g.scopes, g.data, 0, nullptr, 0);
    ASSERT_TRUE(sum->IsColumnRef());
    EXPECT_FALSE(sum->IsSetFuncSpec());
    // Columns a and s take 0 and 1, so the first aggregate is column 2.
    EXPECT_EQ(sum->AsColumnRef()->GetColumnId(), 2);
    EXPECT_EQ(sum->AsColumnRef()->GetLevel(), 0);
    EXPECT_EQ(sum->lineNumber, 3);
    ASSERT_EQ(g.level->registered.size(), 1U);
    EXPECT_EQ(g.level->registered[0].second, SQLRSGroupSpec::kSum);
    EXPECT_TRUE(g.level->registered[0].first->IsColumnRef());
    // The argument's name was looked up through ResolveSetFunctionColumn, the one method that
    // raises this counter, and not directly through ResolveColumn.
    EXPECT_EQ(g.level->set_function_lookups, 1);

    SQLVTSCValueExprPtr count = set_function(SQLRSGroupSpec::kCount, nullptr);
    sql_resolve_names(count, g.scopes, g.data, 0, nullptr, 0);
    // Index 1, because the SUM above is already registered with the same level.
    EXPECT_EQ(g.level->registered[1].first, nullptr);
    EXPECT_EQ(count->AsColumnRef()->GetDescriptor().name, "count");
}

TEST(PlanSetFuncSpec, NestedSetFunctionsSubqueriesAndUngroupedScopesAreRefused) {
    Grouped g;
    SQLVTSCValueExprPtr nested =
        set_function(SQLRSGroupSpec::kSum, set_function(SQLRSGroupSpec::kMax, identifier("a", 4), 4));
    RaisedError error = raised_by([&] { sql_resolve_names(nested, g.scopes, g.data, 0, nullptr, 0); });
    EXPECT_EQ(error.state, "42I90");
    EXPECT_EQ(error.message, "Set function specification used in set function specification");
    EXPECT_EQ(error.line, 4);
    // Neither the outer nor the inner function was registered, so the refusal comes before the
    // level is touched.
    EXPECT_TRUE(g.level->registered.empty());

    SQLVTScopeStack plain;
    // A MemoryScopeLevel does not override AddSetFunction, so the base class answers, and it
    // refuses the aggregate.
    plain.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{{"t", "t", {column("a", QUARL_INTEGER)}}}));
    SQLVTSCValueExprPtr count = set_function(SQLRSGroupSpec::kCount, nullptr);
    RaisedError ungrouped = raised_by([&] { sql_resolve_names(count, plain, g.data, 0, nullptr, 0); });
    EXPECT_EQ(ungrouped.state, "42I21");
    EXPECT_EQ(ungrouped.message, "COUNT(*) cannot be applied to a non grouped query'");
    SQLVTSCValueExprPtr min = set_function(SQLRSGroupSpec::kMin, identifier("a", 6));
    EXPECT_EQ(raised_by([&] { sql_resolve_names(min, plain, g.data, 0, nullptr, 0); }).message,
              "Aggregate function cannot be applied to a non grouped query'");
}

TEST(PlanSetFuncSpec, DumpsAndCopiesWhole) {
    EXPECT_EQ(dump_of(*set_function(SQLRSGroupSpec::kCount, nullptr)), "SetFuncSpec(COUNT(*))");
    // The order follows the numeric kinds 0 to 4, as the loop uses the kind as index into this
    // array.
    const char* words[] = {"MIN", "MAX", "SUM", "AVG", "COUNT"};
    for (int32_t kind = 0; kind < 5; ++kind) {
        SQLVTSCValueExprPtr function = set_function(kind, identifier("a", 1));
        EXPECT_EQ(dump_of(*function), std::string("SetFuncSpec(") + words[kind] + "(Identifier(a)))");
        SQLVTSCValueExprPtr copy = function->Clone();
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->IsSetFuncSpec());
        EXPECT_EQ(copy->AsSetFuncSpec()->GetKind(), kind);
        // The argument is copied as well, not shared between the two functions.
        EXPECT_NE(copy->AsSetFuncSpec()->GetArgument(), function->AsSetFuncSpec()->GetArgument());
        // Unresolved set functions do not compare equal, even when one is a copy of the other.
        EXPECT_FALSE(copy->Equals(*function));
    }
    EXPECT_EQ(set_function(SQLRSGroupSpec::kCount, nullptr)->Clone()->AsSetFuncSpec()->GetArgument(), nullptr);
    // Before resolution the function offers no type at all; a type becomes known through the
    // column reference that replaces it.
    EXPECT_EQ(set_function(SQLRSGroupSpec::kSum, identifier("a", 1))->GetTypeFlags().Get(), 0U);
}

}  // namespace
}  // namespace tarv::test
