/*
 * Checks the plan's EXISTS and IN predicates over a subquery: how they map it, pass the checks on
 * to it, refuse operands and become evaluable. The subquery is a node in memory that logs the
 * phases it goes through, so a test can compare the log with the calls it made. Resolving has to
 * come first, as it maps the subquery and replaces the names that the later checks rely on.
 */
#include "sql/plan/conditions/subquery_conditions.h"

#include "condition_fixture.h"
#include "sql/base/exceptions.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/plan/memory_node.h"

namespace tarv::test {
namespace {

// The nodes keep a pointer to `log`, so a fixture must outlive the conditions built from it; the
// tests declare it first for that reason.
struct SubqueryFixture {
    std::vector<std::string> log;
    Scopes scopes;

    // The subquery has columns but no rows, as nothing here runs it. Its line, 5 by default, marks
    // errors that concern the subquery itself.
    std::unique_ptr<MemoryNode> subquery(std::vector<ColumnDescriptor> columns, int32_t line = 5) {
        auto node = std::make_unique<MemoryNode>("u", std::move(columns), std::vector<SQLRow>{}, &log);
        node->lineNumber = line;
        return node;
    }
    SQLVTSCSearchCondPtr in_subquery(SQLVTSCValueExprPtr expr, std::vector<ColumnDescriptor> columns) {
        auto made = std::make_unique<SQLVTSCInSubquery>(std::move(expr), subquery(std::move(columns)));
        made->lineNumber = 9;
        return made;
    }
};

TEST(PlanSubqueryConditions, TheSubqueryIsMappedOneLevelDeeperWithTheFlagsItMayHaveAndItsLevelIsClosed) {
    SubqueryFixture f;
    SQLVTSCSearchCondPtr exists = std::make_unique<SQLVTSCExists>(f.subquery({column("b", QUARL_INTEGER)}));
    f.scopes.Resolve(exists, 0x7DF);
    // The recorded flags are not those passed in: the predicate hands only some of them down to
    // its subquery.
    EXPECT_EQ(f.log, (std::vector<std::string>{"u:Map280"}));
    // The subquery's own scope level must be gone again, or names resolved later would find its
    // columns.
    EXPECT_EQ(f.scopes.stack.Count(), 1);
    exists->CheckArrayUse();
    exists->CheckTypes();
    EXPECT_EQ(f.log, (std::vector<std::string>{"u:Map280", "u:CheckArrayUse", "u:CheckTypes"}));
    EXPECT_EQ(dump_of([&] { exists->Dump(); }), "Exists(\n   subquery: Memory(u)\n   \n)\n");
    EXPECT_NE(dynamic_cast<SQLRSSCExists*>(exists->CreateRS({}).get()), nullptr);

    SQLVTSCSearchCondPtr in = f.in_subquery(name("a"), {column("b", QUARL_REAL)});
    f.scopes.Resolve(in, 0x10);
    EXPECT_EQ(f.scopes.stack.Count(), 1);
    in->CheckArrayUse();
    in->CheckTypes();
    EXPECT_EQ(dump_of([&] { in->Dump(); }),
              "InSubquery(\n   expr: ColumnRef(0,0)\n   subquery: \n      Memory(u)\n)\n");
    EXPECT_NE(dynamic_cast<SQLRSSCInSubquery*>(in->CreateRS({}).get()), nullptr);
    // Neither predicate can be copied: Clone throws instead of returning a condition without its
    // subquery.
    EXPECT_THROW(in->Clone(), SQLExUnsupported);
    EXPECT_THROW(exists->Clone(), SQLExUnsupported);
}

// Each case names the phase that has to refuse: mapping, the type check or the check of array use.
// The expected line tells which object is blamed: 5 the subquery, 9 the predicate, 2 the tested
// expression.
TEST(PlanSubqueryConditions, RefusalsCarryTheLineOfTheObjectAtFault) {
    struct Case {
        std::function<SQLVTSCSearchCondPtr(SubqueryFixture&)> build;
        uint32_t flags;
        std::function<void(SQLVTSCSearchCond&)> phase;
        const char* state;
        const char* message;
        int32_t line;
    };
    // Does nothing, for the cases in which Resolve itself must already raise the error.
    auto resolved_only = [](SQLVTSCSearchCond&) {};
    auto types = [](SQLVTSCSearchCond& condition) { condition.CheckTypes(); };
    auto arrays = [](SQLVTSCSearchCond& condition) { condition.CheckArrayUse(); };
    const char* depth = "Cannot compare array values with non-array values or array values of different depth";
    const Case cases[] = {
        {[](SubqueryFixture& f) {
             return SQLVTSCSearchCondPtr(std::make_unique<SQLVTSCExists>(f.subquery({column("b", QUARL_INTEGER)})));
         },
         kMapSetFunctionArgument, resolved_only, "42I90", "Subquery used in set function specification", 5},
        {[](SubqueryFixture& f) { return f.in_subquery(name("a"), {column("b", QUARL_INTEGER)}); },
         kMapSetFunctionArgument, resolved_only, "42I90", "Subquery used in set function specification", 5},
        {[](SubqueryFixture& f) {
             return f.in_subquery(name("a"), {column("b", QUARL_INTEGER), column("c", QUARL_INTEGER)});
         },
         0, resolved_only, "42I25", "Select clause of subquery in IN predicate contains more than 1 item", 5},
        {[](SubqueryFixture& f) { return f.in_subquery(name("both", 2), {column("b", QUARL_INTEGER)}); }, 0,
         resolved_only, "42I26", "Combined expression in IN predicate", 2},
        {[](SubqueryFixture& f) { return f.in_subquery(name("d"), {column("b", QUARL_STRING)}); }, 0, types, "42T04",
         "Incompatible types for IN operator", 9},
        {[](SubqueryFixture& f) { return f.in_subquery(name("v"), {column("b", QUARL_INTEGER)}); }, 0, arrays, "42I48",
         depth, 9},
        {[](SubqueryFixture& f) { return f.in_subquery(name("a"), {column("b", QUARL_INTEGER, 3)}); }, 0, arrays,
         "42I48", depth, 9},
    };
    for (const Case& c : cases) {
        // Every case gets a new fixture, so an error that interrupts the mapping cannot affect the
        // scopes of the next case.
        SubqueryFixture f;
        SQLVTSCSearchCondPtr condition = c.build(f);
        // Both steps run inside the guarded call, so an error raised too early, during mapping, is
        // caught as well and then differs in state or message.
        RaisedError error = raised_by([&] {
            f.scopes.Resolve(condition, c.flags);
            c.phase(*condition);
        });
        EXPECT_EQ(error.state, c.state) << c.message;
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, c.line);
    }
}

TEST(PlanSubqueryConditions, AnArrayColumnMatchesASubqueryOfItsDepthAndAOneColumnCombinationStandsForItsColumn) {
    SubqueryFixture f;
    SQLVTSCSearchCondPtr arrays = f.in_subquery(name("v"), {column("b", QUARL_INTEGER, 3)});
    f.scopes.Resolve(arrays);
    // The array column and the subquery's column agree in depth, so this must return without an
    // error; an exception would fail the test.
    arrays->CheckArrayUse();
    SQLVTSCSearchCondPtr one = f.in_subquery(name("one"), {column("b", QUARL_INTEGER)});
    f.scopes.Resolve(one);
    one->CheckTypes();
    // The dump shows a plain ColumnRef: the combination of one column has been replaced by that
    // column, while "both" is refused above.
    EXPECT_EQ(dump_of([&] { one->Dump(); }),
              "InSubquery(\n   expr: ColumnRef(0,0)\n   subquery: \n      Memory(u)\n)\n");
}

using PlanSubqueryConditionsDeathTest = SubqueryFixture;

// GoogleTest runs suites whose names end in DeathTest before the others, since a death test starts
// a child process and is best run before threads exist.
TEST(PlanSubqueryConditionsDeathTest, SubqueryPredicatesAreNeverRenumbered) {
    SubqueryFixture f;
    SQLVTSCExists exists(f.subquery({column("b", QUARL_INTEGER)}));
    EXPECT_DEATH(exists.MapColumnIds(0, {}), "SQLVTSCExists::MapColumnIds\\(\\) called");
    SQLVTSCInSubquery in(integer(1), f.subquery({column("b", QUARL_INTEGER)}));
    EXPECT_DEATH(in.MapColumnIds(0, {}), "SQLVTSCInSubquery::MapColumnIds\\(\\) called");
}

}  // namespace
}  // namespace tarv::test
