/*
 * Drives the AND, OR and NOT nodes of the plan through flattening, extraction of REFERS TO
 * predicates, dumping, name resolution, checking, cloning and the making of evaluable forms. Most
 * operands are probes that write the calls they receive to one shared log, so the order across a
 * whole tree can be compared as a list. Real IS NULL predicates take their place where columns
 * have to be resolved against a scope.
 */
#include "sql/plan/conditions/connectives.h"

#include <gtest/gtest.h>

#include "../expressions/plan_fixture.h"
#include "sql/base/exceptions.h"
#include "sql/exec/prepare_info.h"
#include "sql/plan/conditions/is_null.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/probes.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Each probe keeps the address of this log, so the Probes object must be declared before the
// conditions that own its probes and outlive them.
struct Probes {
    ProbeLog log;

    std::unique_ptr<PlanProbe> make(const std::string& name, int32_t line = 0) {
        return std::make_unique<PlanProbe>(name, &log, line);
    }
    std::unique_ptr<PlanProbe> refers(const std::string& name) {
        auto probe = make(name);
        probe->refers = true;
        return probe;
    }
};

// The cast is unchecked, so every operand must be a PlanProbe. For a list that may hold a nested
// connective, test that operand with dynamic_cast instead.
std::vector<std::string> names(const pSQLVTSCSearchCondList& operands) {
    std::vector<std::string> result;
    for (const SQLVTSCSearchCondPtr& operand : operands) result.push_back(static_cast<PlanProbe&>(*operand).name);
    return result;
}

TEST(PlanConnectives, NestedConjunctionsAndDisjunctionsFlattenInSourceOrder) {
    Probes p;
    SQLVTSCAnd left_nested(std::make_unique<SQLVTSCAnd>(p.make("a", 4), p.make("b")), p.make("c"));
    EXPECT_EQ(names(left_nested.GetOperands()), (std::vector<std::string>{"a", "b", "c"}));
    // Only probe a was given a line, 4, and the merged conjunction takes its own line from there.
    EXPECT_EQ(left_nested.lineNumber, 4);

    SQLVTSCOr right_nested(p.make("a"), std::make_unique<SQLVTSCOr>(p.make("b"), p.make("c")));
    EXPECT_EQ(names(right_nested.GetOperands()), (std::vector<std::string>{"a", "b", "c"}));

    // Only connectives of the same kind merge. The AND inside the OR stays one operand, which
    // gives two operands and not three; merging it would change the meaning.
    SQLVTSCOr mixed(std::make_unique<SQLVTSCAnd>(p.make("a"), p.make("b")), p.make("c"));
    ASSERT_EQ(mixed.GetOperands().size(), 2u);
    EXPECT_NE(dynamic_cast<const SQLVTSCAnd*>(mixed.GetOperands().front().get()), nullptr);
}

TEST(PlanConnectives, ExtractRefersMovesThePredicatesOutAndLeavesWhatRemains) {
    Probes p;
    SQLVTReferCollector collector;
    SQLVTSCSearchCondPtr all =
        std::make_unique<SQLVTSCAnd>(std::make_unique<SQLVTSCAnd>(p.refers("r1"), p.refers("r2")), p.refers("r3"));
    sql_extract_refers(all, collector);
    // When every operand has been moved out, nothing is left to test and the condition becomes
    // null, so callers must be ready for a null condition after extraction.
    EXPECT_EQ(all, nullptr);
    ASSERT_EQ(collector.size(), 3u);
    EXPECT_EQ(static_cast<PlanProbe&>(*collector[0]).name, "r1");
    EXPECT_EQ(static_cast<PlanProbe&>(*collector[2]).name, "r3");

    collector.clear();
    SQLVTSCSearchCondPtr one_left = std::make_unique<SQLVTSCAnd>(p.refers("r"), p.make("x"));
    sql_extract_refers(one_left, collector);
    // A conjunction left with one operand is replaced by that operand: And(r, x) becomes plain x.
    ASSERT_NE(dynamic_cast<PlanProbe*>(one_left.get()), nullptr);
    EXPECT_EQ(static_cast<PlanProbe&>(*one_left).name, "x");
    EXPECT_EQ(collector.size(), 1u);

    SQLVTSCSearchCondPtr none = std::make_unique<SQLVTSCOr>(p.make("x"), p.make("y"));
    SQLVTSCSearchCond* before = none.get();
    sql_extract_refers(none, collector);
    // Without a REFERS TO predicate the node itself is kept and not rebuilt, so pointers to it
    // stay valid.
    EXPECT_EQ(none.get(), before);
}

TEST(PlanConnectives, RefersToUnderOrOrNotIsRefusedWithTheConnectivesLine) {
    struct Case {
        bool negation;
        const char* state;
        const char* message;
    };
    for (const Case& c : {Case{false, "42I15", "REFERS TO predicate in OR condition"},
                          Case{true, "42I16", "REFERS TO predicate in NOT condition"}}) {
        Probes p;
        SQLVTReferCollector collector;
        SQLVTSCSearchCondPtr condition;
        if (c.negation)
            condition = std::make_unique<SQLVTSCNot>(p.refers("r"));
        else
            condition = std::make_unique<SQLVTSCOr>(p.make("y"), p.refers("r"));
        condition->lineNumber = 7;
        try {
            sql_extract_refers(condition, collector);
            ADD_FAILURE() << c.state;
        } catch (const SQLExSyntaxError& error) {
            EXPECT_STREQ(error.GetSQLState(), c.state);
            EXPECT_EQ(error.GetMessage(), c.message);
            EXPECT_EQ(error.GetNativeError(), 302);
            EXPECT_EQ(error.GetPosition(), 7);
        }
        EXPECT_EQ(collector.size(), 1u);  // the collector keeps what was moved into it
    }
}

TEST(PlanConnectives, DumpNestsOneLevelPerConnective) {
    Probes p;
    SQLVTSCAnd condition(p.make("a"), std::make_unique<SQLVTSCOr>(p.make("b"), p.make("c")));
    SQLVTSCNot negation(p.make("d"));
    set_sql_trace(1);
    CaptureStderr();
    condition.Dump();
    negation.Dump();
    std::string dump = GetCapturedStderr();
    // The trace level outlasts the call. Setting it back to 0 also prepares the second half, which
    // dumps the same tree with tracing off.
    set_sql_trace(0);
    EXPECT_EQ(dump,
              "And(\n   a\n   , Or(\n      b\n      , c\n      \n   )\n   \n)\n"
              "Not(\n   d\n\n)\n");

    p.log.clear();
    CaptureStderr();
    condition.Dump();
    EXPECT_EQ(GetCapturedStderr(), "");
    // With tracing off the connectives print nothing, yet the walk still calls Dump on every
    // operand.
    EXPECT_EQ(p.log, (ProbeLog{"a:Dump", "b:Dump", "c:Dump"}));
}

TEST(PlanConnectives, EvaluableFormsFollowTheOperandsAndFreeWhatAFailureLeaves) {
    Probes p;
    auto false_probe = p.make("f");
    false_probe->answer = kTruthFalse;
    SQLVTSCOr disjunction(p.make("t"), std::move(false_probe));
    SQLVTSCAnd conjunction(p.make("t2"), std::make_unique<SQLVTSCNot>(p.make("t3")));
    SQLPrepareContext context(0, 0);
    SQLSearchCondPtr any = disjunction.CreateRS({});
    SQLSearchCondPtr all = conjunction.CreateRS({});
    any->GetValueStore(context);
    all->GetValueStore(context);
    // The probes t, t2 and t3 answer true and f answers false. So t OR f is true, while t2 AND NOT
    // t3 is true AND false, which is false.
    EXPECT_EQ(any->Evaluate(), kTruthTrue);
    EXPECT_EQ(all->Evaluate(), kTruthFalse);

    auto failing = p.make("boom");
    failing->fail_create = true;
    SQLVTSCAnd broken(p.make("ok"), std::move(failing));
    // The failing operand is the second one, and its exception must pass through the conjunction's
    // CreateRS to the caller.
    EXPECT_THROW(broken.CreateRS({}), SQLException);
}

TEST(PlanConnectives, PhasesReachEveryOperandInOrder) {
    Probes p;
    SQLVTSCAnd condition(p.make("a"), std::make_unique<SQLVTSCNot>(p.make("b")));
    condition.CheckArrayUse();
    condition.CheckTypes();
    // One phase covers the whole tree, including the operand under NOT, before the next begins.
    EXPECT_EQ(p.log, (ProbeLog{"a:CheckArrayUse", "b:CheckArrayUse", "a:CheckTypes", "b:CheckTypes"}));

    p.log.clear();
    // Renumbering gets a conjunction of plain probes, because a NOT or OR below it would end the
    // process, as the death test at the end shows. The 2 in the log entries is the first argument
    // passed on.
    SQLVTSCAnd comparisons(p.make("a"), p.make("b"));
    comparisons.MapColumnIds(2, {{0, 3, 1}});
    EXPECT_EQ(p.log, (ProbeLog{"a:MapColumnIds2", "b:MapColumnIds2"}));
}

TEST(PlanConnectives, NameResolutionReachesEveryOperandWithTheCallersFlagsAndHook) {
    SQLVTScopeStack scopes;
    scopes.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
        {"t", "t", {column("a", QUARL_INTEGER), column("s", QUARL_STRING), column("doc", QUARL_BLOB)}}}));
    SQLVTreeData data;
    std::vector<std::string> reported;
    // The hook gets a view of the text, so the name is copied into a string before the call
    // returns.
    SQLWhereUsedHook hook = [&](std::string_view text, SQLWhereUsedKind) { reported.emplace_back(text); };
    auto is_null = [](const char* column) {
        return std::make_unique<SQLVTSCIsNull>(
            std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(column)));
    };
    // Resolution changes the condition in place, so each attempt below needs a tree of its own.
    auto condition = [&] {
        return std::make_unique<SQLVTSCAnd>(std::make_unique<SQLVTSCNot>(is_null("doc")),
                                            std::make_unique<SQLVTSCOr>(is_null("a"), is_null("s")));
    };
    SQLVTSCSearchCondPtr allowed = condition();
    CompnrRestrictionMap restrictions;
    sql_resolve_names(allowed, scopes, data, kMapBlobAllowed, restrictions, &hook);
    // The three names come from below NOT and below OR, in source order, so the hook reached every
    // depth. Column doc is a BLOB and passes only because the flag travels down with it.
    EXPECT_EQ(reported, (std::vector<std::string>{"t.doc", "t.a", "t.s"}));

    SQLVTSCSearchCondPtr refused = condition();
    // The same tree without the BLOB flag is refused at doc. A null hook is allowed and simply
    // reports nothing.
    RaisedError error = raised_by([&] { sql_resolve_names(refused, scopes, data, 0, restrictions, nullptr); });
    EXPECT_EQ(error.state, "42I94");
}

TEST(PlanConnectives, ClonesAreWholeAndIndependent) {
    Probes p;
    auto original = std::make_unique<SQLVTSCAnd>(p.make("a"), std::make_unique<SQLVTSCOr>(p.make("b"), p.make("c")));
    SQLVTSCSearchCondPtr copy = original->Clone();
    // The original is destroyed before the copy is read, so a copy that shared operands with it
    // would fail here. A probe marks its clone with an apostrophe, turning a into a'.
    original.reset();
    auto& conjunction = dynamic_cast<SQLVTSCAnd&>(*copy);
    EXPECT_EQ(static_cast<PlanProbe&>(*conjunction.GetOperands().front()).name, "a'");
    auto& disjunction = dynamic_cast<const SQLVTSCOr&>(*conjunction.GetOperands().back());
    EXPECT_EQ(names(disjunction.GetOperands()), (std::vector<std::string>{"b'", "c'"}));
    SQLVTSCNot negation(p.make("d"));
    // The clone is a temporary that lives to the end of the full comparison, so the reference into
    // it is still valid when the name is read.
    EXPECT_EQ(static_cast<const PlanProbe&>(static_cast<SQLVTSCNot&>(*negation.Clone()).GetOperand()).name, "d'");
}

TEST(PlanConnectivesDeathTest, DisjunctionsAndNegationsAreNeverRenumbered) {
    Probes p;
    SQLVTSCOr disjunction(p.make("a"), p.make("b"));
    SQLVTSCNot negation(p.make("c"));
    // The log names the search conditions' source file.
    const std::string where =
        "in file \\\\db\\\\lib\\\\sql\\\\vtsc\\\\sqlvtscsearchcond, line [0-9]+\\.\nInternal error:\n";
    // The death test matches a regular expression against the error output of a child process.
    // Four backslashes in the source stand for one in the log, and the line number is matched by
    // pattern so that edits to the source do not break the test.
    EXPECT_DEATH(disjunction.MapColumnIds(0, {}), where + "SQLVTSCOr::MapColumnIds\\(\\) called");
    EXPECT_DEATH(negation.MapColumnIds(0, {}), where + "SQLVTSCNot::MapColumnIds\\(\\) called");
}

}  // namespace
}  // namespace tarv::test
