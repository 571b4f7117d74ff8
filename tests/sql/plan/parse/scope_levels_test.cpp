#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/parse/group_scope_level.h"
#include "sql/plan/parse/table_scope.h"
#include "sql/support/rows.h"

namespace tarv::test {
namespace {

SQLVTColumnInfo column(std::string correlation, std::string name) {
    return {.correlation_name = std::move(correlation), .descriptor = sql_column(std::move(name), QUARL_INTEGER)};
}

/// A level of named columns, of which some also form combined columns.
class Columns final : public SQLVTColumnScopeLevel {
public:
    // The base class is initialised before the members, so infos reads correlation before it is
    // moved from. Each name gets the same null_kind, which lets the grouping tests see whether a
    // level above replaces it.
    Columns(std::string correlation, std::vector<std::string> names,
            std::map<std::string, std::vector<int32_t>> combined = {}, int32_t null_kind = 0)
        : SQLVTColumnScopeLevel(infos(correlation, names, null_kind)),
          correlation(std::move(correlation)),
          combined(std::move(combined)) {}

    // An empty qualifier matches any table, any other must equal the correlation name. The
    // children are column positions within this level, and levels above have to translate them
    // into their own numbering.
    bool ResolveCombinedColumn(std::string_view qualifier, std::string_view name, SQLVTColumnRefInfo& info) override {
        if (!qualifier.empty() && qualifier != correlation) return false;
        auto found = combined.find(std::string(name));
        if (found == combined.end()) return false;
        info.kind = SQLVTColumnRefInfo::kCombined;
        info.correlation_name = correlation;
        info.combined_name = std::string(name);
        info.children = found->second;
        return true;
    }
    int32_t GetNumTables() override { return 1; }
    bool GetTableInfo(std::string_view name, SQLVTTableInfo& info) override {
        if (name != correlation) return false;
        info.first_column = 0;
        // The value differs from the 1 that the grouped level is expected to report, so a value
        // passed through unchanged would show.
        info.null_kind = 3;
        return true;
    }
    void GetTableInfoByPos(int32_t, SQLVTTableInfo& info) override { info.first_column = 0; }

private:
    // It has to be static, since it runs while the base class is being built and the members do
    // not exist yet.
    static std::vector<SQLVTColumnInfo> infos(const std::string& correlation, const std::vector<std::string>& names,
                                              int32_t null_kind) {
        std::vector<SQLVTColumnInfo> result;
        for (const std::string& name : names) {
            result.push_back(column(correlation, name));
            result.back().null_kind = null_kind;
        }
        return result;
    }

    std::string correlation;
    std::map<std::string, std::vector<int32_t>> combined;
};

struct Raised {
    std::string state;
    std::string message;
    int32_t line = -1;
};

// Returns the details of a syntax error, or empty strings and line -1 when nothing was raised.
// Other exceptions are not caught here and reach the test framework.
template <class F>
Raised raised_by(F&& f) {
    try {
        f();
    } catch (const SQLExSyntaxError& error) {
        return {error.GetSQLState(), error.GetMessage(), error.GetPosition()};
    }
    return {};
}

// The combined numbering is t1.a 0, t1.b 1, t2.a 2, t2.c 3. The combined column k is made of t2's
// columns 1 and 0, which become 3 and 2 in the pair.
std::unique_ptr<SQLVTPairScopeLevel> pair_of_two() {
    return std::make_unique<SQLVTPairScopeLevel>(
        std::make_unique<Columns>("t1", std::vector<std::string>{"a", "b"}),
        std::make_unique<Columns>("t2", std::vector<std::string>{"a", "c"},
                                  std::map<std::string, std::vector<int32_t>>{{"k", {1, 0}}}));
}

TEST(PairScopeLevel, NumbersTheLeftSideFirstAndRefusesANameOfBothSides) {
    auto pair = pair_of_two();
    EXPECT_EQ(pair->GetNumCols(), 4);
    EXPECT_EQ(pair->GetNumTables(), 2);
    SQLVTColumnRefInfo info;
    // Column a is number 0 within t2, and the two columns of the left side shift it to 2. Left
    // side columns keep their numbers.
    ASSERT_TRUE(pair->ResolveColumn("t2", "a", info));
    EXPECT_EQ(info.column, 2);
    ASSERT_TRUE(pair->ResolveColumn("", "c", info));
    EXPECT_EQ(info.column, 3);
    ASSERT_TRUE(pair->ResolveColumn("t1", "a", info));
    EXPECT_EQ(info.column, 0);
    EXPECT_FALSE(pair->ResolveColumn("", "z", info));
    // Both sides know a, so without a qualifier the lookup must raise an error rather than pick a
    // side.
    Raised ambiguous = raised_by([&] { pair->ResolveColumn("", "a", info); });
    EXPECT_EQ(ambiguous.state, "42I02");
    EXPECT_EQ(ambiguous.message, "Ambiguous column reference 'a'");

    ASSERT_TRUE(pair->ResolveCombinedColumn("", "k", info));
    EXPECT_EQ(info.children, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(pair->GetColumnDescriptor(3)->name, "c");
    pair->GetColumnInfoByPos(3, info);
    EXPECT_EQ(info.column, 3);
    EXPECT_EQ(info.correlation_name, "t2");

    SQLVTTableInfo table;
    // The right table starts at column 0 in its own level, so its first column becomes 2 in the
    // pair, whether it is found by name or by position.
    ASSERT_TRUE(pair->GetTableInfo("t2", table));
    EXPECT_EQ(table.first_column, 2);
    pair->GetTableInfoByPos(1, table);
    EXPECT_EQ(table.first_column, 2);
    EXPECT_FALSE(pair->GetTableInfo("t3", table));
}

TEST(PairScopeLevel, NestedPairsOfAFromListAddUpTheirCounts) {
    // The left side is itself a pair with four columns, so d, number 0 in t3, becomes 4, and c
    // keeps the 3 it already has in the inner pair.
    auto chain = std::make_unique<SQLVTPairScopeLevel>(pair_of_two(),
                                                       std::make_unique<Columns>("t3", std::vector<std::string>{"d"}));
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(chain->ResolveColumn("", "d", info));
    EXPECT_EQ(info.column, 4);
    ASSERT_TRUE(chain->ResolveColumn("", "c", info));
    EXPECT_EQ(info.column, 3);
    SQLVTTableInfo table;
    ASSERT_TRUE(chain->GetTableInfo("t3", table));
    EXPECT_EQ(table.first_column, 4);
    EXPECT_EQ(chain->GetNumTables(), 3);
}

TEST(DerivedScopeLevel, IsReachedOnlyByItsAliasAndHidesCombinedColumns) {
    SQLVTDerivedTableScopeLevel derived(
        std::make_unique<Columns>("t", std::vector<std::string>{"a", "b"},
                                  std::map<std::string, std::vector<int32_t>>{{"k", {0, 1}}}),
        "d");
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(derived.ResolveColumn("d", "b", info));
    EXPECT_EQ(info.column, 1);
    EXPECT_EQ(info.correlation_name, "d");
    EXPECT_EQ(info.in_base_table, 0);
    ASSERT_TRUE(derived.ResolveColumn("", "a", info));
    // The alias d replaces the inner name, so t no longer reaches the columns. The combined column
    // k is hidden from both the plain and the combined lookup.
    EXPECT_FALSE(derived.ResolveColumn("t", "a", info));
    EXPECT_FALSE(derived.ResolveColumn("", "k", info));
    EXPECT_FALSE(derived.ResolveCombinedColumn("", "k", info));

    SQLVTTableInfo table;
    EXPECT_FALSE(derived.GetTableInfo("t", table));
    ASSERT_TRUE(derived.GetTableInfo("d", table));
    EXPECT_EQ(table.derived_level, &derived);
    EXPECT_EQ(table.table, nullptr);

    // A column the level knows is refused as a set function argument, because a derived table is
    // not grouped. For an unknown alias it returns false instead, so that a search can go on to an
    // outer level.
    Raised refused = raised_by([&] { derived.ResolveSetFunctionColumn("d", "a", info); });
    EXPECT_EQ(refused.state, "42I21");
    EXPECT_EQ(refused.message, "Aggregate function applied to column 'd.a', which is not a column of a grouped table.");
    EXPECT_FALSE(derived.ResolveSetFunctionColumn("x", "a", info));
}

TEST(ColumnScopeLevel, AnInnerCombinedColumnIsVisibleOnlyWhenAllItsChildrenAreSelected) {
    auto inner = [] {
        return std::make_unique<Columns>("t", std::vector<std::string>{"a", "b", "c"},
                                         std::map<std::string, std::vector<int32_t>>{{"ab", {1, 0}}, {"bc", {1, 2}}});
    };
    // SELECT b, a FROM t: a and b are selected plainly, c is not.
    SQLVTColumnScopeLevel projection({column("t", "b"), column("t", "a")}, inner(), {1, 0, -1});
    SQLVTColumnRefInfo info;
    ASSERT_TRUE(projection.ResolveColumn("", "ab", info));
    EXPECT_EQ(info.kind, SQLVTColumnRefInfo::kCombined);
    EXPECT_EQ(info.children, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(projection.ResolveColumn("", "bc", info));
    // The inner level's ordinary columns stay hidden.
    EXPECT_FALSE(projection.ResolveColumn("", "c", info));
    // An output column of the combined column's name is ambiguous with it.
    SQLVTColumnScopeLevel clash({column("t", "a"), column("t", "b"), column("", "ab")}, inner(), {0, 1, -1});
    EXPECT_EQ(raised_by([&] { clash.ResolveColumn("", "ab", info); }).state, "42I02");
    // Without columns the level answers through the combined lookup alone; without an inner level it has none.
    SQLVTColumnScopeLevel empty({}, inner(), {-1, -1, -1});
    EXPECT_FALSE(empty.ResolveColumn("", "ab", info));
    SQLVTColumnScopeLevel of_union({column("", "ab")});
    EXPECT_FALSE(of_union.ResolveCombinedColumn("", "ab", info));
}

/// A group node that registers its specs in order and shares equal ones.
class Grouping final : public SQLVTGrouping {
public:
    // The group_by list holds input column numbers. With grouping false the node starts as
    // tentative, and SetGrouping turns it into a real group later.
    explicit Grouping(std::vector<int32_t> group_by, bool grouping)
        : group_by(std::move(group_by)), grouping(grouping) {}

    bool IsGrouping() const override { return grouping; }
    void SetGrouping() override { grouping = true; }
    bool IsGroupColumn(int32_t column) const override {
        return std::find(group_by.begin(), group_by.end(), column) != group_by.end();
    }
    // The index of a spec is its output column number. An equal spec returns the number it already
    // has; a new one is appended together with a descriptor, so that both vectors stay the same
    // length.
    int32_t DeriveSetFunctionTypes(const SQLVTGroupSpec& spec) override {
        for (size_t n = 0; n < specs.size(); ++n)
            if (specs[n].kind == spec.kind && specs[n].column == spec.column &&
                specs[n].set_function == spec.set_function && specs[n].argument == spec.argument)
                return static_cast<int32_t>(n);
        specs.push_back(spec);
        descriptors.push_back(sql_column("", QUARL_INTEGER));
        return static_cast<int32_t>(specs.size() - 1);
    }
    // The pointer leads into a vector that may move its elements when it grows, so it is good only
    // until the next new spec is registered. A column number out of range throws.
    ColumnDescriptor* GetGroupColumnDescriptor(int32_t column) override {
        return &descriptors.at(static_cast<size_t>(column));
    }
    int32_t GetGroupNumCols() const override { return static_cast<int32_t>(specs.size()); }

    std::vector<int32_t> group_by;
    bool grouping;
    std::vector<SQLVTGroupSpec> specs;
    std::vector<ColumnDescriptor> descriptors;
};

// The input columns are a 0, b 1 and c 2. The level works on the caller's group, so the group must
// be declared before the level and outlive it.
std::unique_ptr<SQLVTGroupScopeLevel> grouped(Grouping& group) {
    return std::make_unique<SQLVTGroupScopeLevel>(
        group,
        std::make_unique<Columns>("t", std::vector<std::string>{"a", "b", "c"},
                                  std::map<std::string, std::vector<int32_t>>{{"ab", {0, 1}}, {"bc", {1, 2}}}, 3));
}

TEST(GroupScopeLevel, AGroupedQueryNamesOnlyItsGroupingColumns) {
    Grouping group({0, 1}, true);
    auto level = grouped(group);
    EXPECT_EQ(level->GetNumCols(), 0);
    SQLVTColumnRefInfo info;
    // Outputs are numbered by first use and not by their place in GROUP BY: b is asked for first
    // and gets 0, then a gets 1, and b keeps 0 when it is asked for again without a qualifier.
    ASSERT_TRUE(level->ResolveColumn("t", "b", info));
    EXPECT_EQ(info.column, 0);
    // The input column has null_kind 3, so the 1 comes from the group level.
    EXPECT_EQ(info.null_kind, 1);
    ASSERT_TRUE(level->ResolveColumn("", "a", info));
    EXPECT_EQ(info.column, 1);
    ASSERT_TRUE(level->ResolveColumn("", "b", info));
    EXPECT_EQ(info.column, 0);
    EXPECT_EQ(level->GetNumCols(), 2);
    level->GetColumnInfoByPos(1, info);
    EXPECT_EQ(info.descriptor, &group.descriptors[1]);

    // The children 0 and 1 of ab are a and b, whose outputs are 1 and 0. Column bc contains c,
    // which is not grouped: the combined lookup just returns false, while the plain lookup below
    // raises an error.
    ASSERT_TRUE(level->ResolveCombinedColumn("", "ab", info));
    EXPECT_EQ(info.children, (std::vector<int32_t>{1, 0}));
    EXPECT_FALSE(level->ResolveCombinedColumn("", "bc", info));

    Raised plain = raised_by([&] { level->ResolveColumn("t", "c", info); });
    EXPECT_EQ(plain.state, "42I19");
    EXPECT_EQ(plain.message, "Column 't.c' is not a grouping column");
    Raised combined = raised_by([&] { level->ResolveColumn("", "bc", info); });
    EXPECT_EQ(combined.message, "Column 'bc' is not a grouping column");

    SQLVTTableInfo table;
    ASSERT_TRUE(level->GetTableInfo("t", table));
    EXPECT_EQ(table.grouped, 1);
    EXPECT_EQ(table.null_kind, 1);
}

TEST(GroupScopeLevel, SetFunctionsShareEqualOutputsAndTakeTheirArgumentFromTheInput) {
    Grouping group({}, true);
    auto level = grouped(group);
    SQLVTColumnRefInfo info;
    // Two steps with two numberings: resolving the argument gives input column 2, and
    // AddSetFunction then overwrites the info with the output column, 0. An equal second call
    // returns 0 again and adds no column.
    ASSERT_TRUE(level->ResolveSetFunctionColumn("", "c", info));
    EXPECT_EQ(info.column, 2);
    level->AddSetFunction(nullptr, 0, info);
    EXPECT_EQ(info.column, 0);
    EXPECT_EQ(info.null_kind, 1);
    EXPECT_EQ(info.source_table, nullptr);
    level->AddSetFunction(nullptr, 0, info);
    EXPECT_EQ(info.column, 0);
    EXPECT_EQ(level->GetNumCols(), 1);

    Raised combined = raised_by([&] { level->ResolveSetFunctionColumn("t", "ab", info); });
    EXPECT_EQ(combined.state, "42I20");
    EXPECT_EQ(combined.message, "Aggregate function on combined column 't.ab'");
}

TEST(GroupScopeLevel, APlainColumnBeforeOrAfterASetFunctionIsRefusedOnceTheQueryIsGrouped) {
    {
        Grouping group({}, false);
        auto level = grouped(group);
        SQLVTColumnRefInfo info;
        ASSERT_TRUE(level->ResolveColumn("", "a", info));
        EXPECT_EQ(info.column, 0);
        ASSERT_TRUE(level->ResolveColumn("t", "b", info));
        EXPECT_FALSE(group.IsGrouping());
        Raised later = raised_by([&] { level->AddSetFunction(nullptr, 0, info); });
        EXPECT_EQ(later.state, "42I19");
        EXPECT_EQ(later.message, "Column 't.b' is not a grouping column");
        EXPECT_EQ(later.line, 0);
    }
    {
        Grouping group({}, false);
        auto level = grouped(group);
        SQLVTColumnRefInfo info;
        ASSERT_TRUE(level->ResolveColumn("", "a", info));
        // With an argument column the refusal comes already when that argument is resolved, before
        // AddSetFunction is called.
        EXPECT_EQ(raised_by([&] { level->ResolveSetFunctionColumn("", "b", info); }).message,
                  "Column 'a' is not a grouping column");
    }
    {
        Grouping group({}, false);
        auto level = grouped(group);
        SQLVTColumnRefInfo info;
        // In the opposite order, resolving the argument of the set function already makes the
        // group a real one, so a plain column that follows is refused at once and not deferred.
        ASSERT_TRUE(level->ResolveSetFunctionColumn("", "b", info));
        EXPECT_TRUE(group.IsGrouping());
        level->AddSetFunction(nullptr, 0, info);
        EXPECT_EQ(raised_by([&] { level->ResolveColumn("", "a", info); }).message,
                  "Column 'a' is not a grouping column");
    }
    {
        // The deferred column is reported at the line of the set function's argument.
        Grouping group({}, false);
        auto level = grouped(group);
        SQLVTColumnRefInfo info;
        ASSERT_TRUE(level->ResolveColumn("", "a", info));
        ColumnDescriptor b = sql_column("b", QUARL_INTEGER);
        auto argument = std::make_shared<SQLVTSCColumnRef>(0, 1, b);
        argument->lineNumber = 7;
        Raised later = raised_by([&] { level->AddSetFunction(argument, SQLRSGroupSpec::kSum, info); });
        EXPECT_EQ(later.message, "Column 'a' is not a grouping column");
        EXPECT_EQ(later.line, 7);
    }
}

TEST(GroupScopeLevel, AnInternalCallForNullSpecsIsRefused) {
    Grouping group({0}, true);
    auto level = grouped(group);
    int32_t kind = 0;
    SQLVTClearUnrefKeyRef key;
    // The call ends the process, so it runs in a death test, which matches stderr against a
    // regular expression; hence the escaped brackets.
    EXPECT_DEATH(level->GetColumnNullSpec(0, kind, key), "SQLVTGroupScopeLevel::GetColumnNullSpec\\(\\) called");
}

TEST(GroupScopeLevel, ASetFunctionIsRefusedWhereTheFirstLevelThatKnowsTheColumnIsNotGrouped) {
    SQLVTScopeStack scopes;
    Grouping group({}, true);
    // The grouped query is the outer level and the derived table, pushed last, the inner one. The
    // search starts at the inner level.
    scopes.Push(grouped(group));
    scopes.Push(std::make_unique<SQLVTDerivedTableScopeLevel>(
        std::make_unique<Columns>("u", std::vector<std::string>{"x"}), "d"));
    SQLVTColumnRefInfo info;
    SQLVTIdentifierName outer{.text = "a", .column = "a", .line = 3};
    // The third argument marks the column as a set function argument. Level d does not know a, so
    // the search moves one level out, shown as -1, where the query is grouped.
    ASSERT_TRUE(scopes.ResolveColumn(outer, info, true));
    EXPECT_EQ(info.levels_out, -1);
    SQLVTIdentifierName inner{.text = "x", .column = "x", .line = 5};
    Raised refused = raised_by([&] { scopes.ResolveColumn(inner, info, true); });
    EXPECT_EQ(refused.state, "42I21");
    EXPECT_EQ(refused.line, 5);
}

}  // namespace
}  // namespace tarv::test
