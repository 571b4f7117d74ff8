// Random queries built through the parse aid, prepared as a statement prepares them and run over rows in memory,
// against SQLite running the same query printed as SQL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "sql/plan/differential_fixture.h"

namespace tarv::test::differential {
namespace {

/// The seeds of a case's run: from TARV_PLAN_SEED on, TARV_PLAN_QUERIES of them, or the case's own.
struct Seeds {
    // The fields sit in the order in which seeds() fills them, so its braced return {first, count}
    // depends on this order.
    uint32_t first;
    uint32_t count;
    // One past the last seed, so loops compare with less-than: 20261229 and 2000 give 20263229,
    // and a count of 0 gives an empty run.
    uint32_t end() const { return first + count; }
};

// Each environment variable replaces its own argument and leaves the other alone, so a failing
// seed can be run by itself with TARV_PLAN_SEED set to it and TARV_PLAN_QUERIES set to 1. Text
// that holds no number is read as 0. The variables apply to every caller, whatever defaults it
// passes.
Seeds seeds(uint32_t first, uint32_t count) {
    if (const char* given = std::getenv("TARV_PLAN_SEED"))
        first = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    if (const char* given = std::getenv("TARV_PLAN_QUERIES"))
        count = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    return {first, count};
}

TEST_F(PlanDifferential, RandomQueriesGiveTheRowsThatSQLiteGives) {
    const Seeds run = seeds(20261229, 2000);
    // TARV_PLAN_FAILURES: how many failures end the run.
    int32_t most = 3;
    // A limit of 0, which is also what atoi makes of text without a number, ends the run before
    // its first seed.
    if (const char* given = std::getenv("TARV_PLAN_FAILURES")) most = std::atoi(given);
    int32_t failures = 0;
    // The limit is tested between seeds only, so both modes of a seed are run. With a limit of 3
    // and two failures so far, a seed that fails in both modes brings the total to 4.
    for (uint32_t seed = run.first; seed < run.end() && failures < most; ++seed) {
        // The fill is given the seed and nothing from earlier rounds, so the run can start at any
        // seed. It comes before the mode loop, so that both modes are asked over one fill.
        FillForSeed(seed);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(seed, ansi);
            if (problem.empty()) continue;
            // A failure recorded this way does not end the test, which lets the run gather several
            // failing seeds before the limit stops it.
            ADD_FAILURE() << "seed " << seed << (ansi ? " (ansi)" : "") << "\n" << problem;
            ++failures;
        }
    }
}

// No parser runs here to number the lines, so each name gets the line that a case later expects
// its error to report.
SQLVTSCValueExprPtr name_at(const std::string& text, int32_t line) {
    SQLVTSCValueExprPtr made = identifier(text);
    made->lineNumber = line;
    return made;
}

TEST_F(PlanDifferential, ARefusedPlanNamesItsFaultAndItsLineAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        // Runs inside the try block below, since building a query specification may itself raise
        // the expected error. The statement is passed in because every case gets a new one.
        std::function<SQLVTNodePtr(SQLVTreeData&)> build;
        const char* state;
        const char* message;  // null where another part of the engine words it
        int32_t line;
    };
    // Both tables have a name column, so an unqualified "name" over this FROM clause is ambiguous,
    // while a.name and b.srep are not.
    auto from_both = [this](SQLVTreeData& statement) {
        auto from = std::make_unique<SQLVTMultiJoin>();
        from->AddTable(Leaf(statement, "tccom001", "a"), false);
        from->AddTable(Leaf(statement, "tccom002", "b"), false);
        return from;
    };
    auto select = [](SQLVTSCValueExprPtr value, bool set_function = false) {
        auto list = std::make_unique<SQLVTSelectList>();
        list->Add(std::make_unique<SQLVTSelectItem>(std::move(value), std::nullopt, std::nullopt));
        // The flag is set by hand to match the list's contents; the grouping case passes true
        // because it adds a set function as its second item.
        list->hasSetFunction = set_function ? 1 : 0;
        return list;
    };
    Case cases[] = {
        {"ambiguous column",
         [&](SQLVTreeData& statement) {
             return sql_make_query_specification(0, 0, select(name_at("name", 2)), from_both(statement), nullptr,
                                                 nullptr, nullptr, nullptr);
         },
         "42I02", "Ambiguous column reference 'name'", 2},
        {"not a grouping column",
         [&](SQLVTreeData& statement) {
             // A plain column beside a set function, with no grouping given, is what makes a.name
             // an error. The set function is added without a line, so the expected 3 can come only
             // from the column.
             auto list = select(name_at("a.name", 3), true);
             list->Add(
                 std::make_unique<SQLVTSelectItem>(std::make_unique<SQLVTSCSetFuncSpec>(), std::nullopt, std::nullopt));
             return sql_make_query_specification(0, 0, std::move(list), from_both(statement), nullptr, nullptr, nullptr,
                                                 nullptr);
         },
         "42I19", "Column 'a.name' is not a grouping column", 3},
        {"STRING compared with INTEGER in an ON condition",
         [&](SQLVTreeData& statement) {
             auto condition = std::make_unique<SQLVTSCComparison>(one(name_at("a.name", 4)), SQLVTSCComparison::kEqual,
                                                                  one(std::make_unique<SQLVTSCIntegerConst>(1)));
             condition->lineNumber = 4;
             auto from = std::make_unique<SQLVTMultiJoin>();
             from->AddTable(std::make_unique<SQLPTJoin>(0, Leaf(statement, "tccom001", "a"),
                                                        Leaf(statement, "tccom002", "b"), std::move(condition)),
                            false);
             return sql_make_query_specification(0, 0, select(name_at("b.srep", 1)), std::move(from), nullptr, nullptr,
                                                 nullptr, nullptr);
         },
         "42T01", nullptr, 4},
        {"an unknown column in a subquery nine deep",
         [&](SQLVTreeData& statement) {
             // Holds the condition built so far. It is null only on the first pass, which is how
             // the loop recognises the innermost query.
             SQLVTSCSearchCondPtr where;
             // Builds from the inside out, since a subquery must exist before the IN predicate
             // around it. Levels 10 down to 2 make nine subqueries, aliased s10 to s2, and the
             // outermost query at level 1 follows the loop.
             for (int32_t level = 10; level >= 2; --level) {
                 std::string alias = "s" + std::to_string(level);
                 // The parse state is shared by everything being built, so the level is set before
                 // any node of this query is made.
                 sql_parse_state().subquery_level = level;
                 auto from = std::make_unique<SQLVTMultiJoin>();
                 from->AddTable(Leaf(statement, "tccom002", alias), false);
                 if (where == nullptr)
                     where = std::make_unique<SQLVTSCComparison>(one(name_at(alias + ".nowhere", 9)),
                                                                 SQLVTSCComparison::kEqual, one(name_at("cuno", 9)));
                 // The condition so far moves into this level's query, and the IN predicate over
                 // that query becomes the condition of the next level out. Its left operand
                 // belongs to that outer query: srep while the outer query reads another tccom002,
                 // and a.name at level 2, where it reads tccom001.
                 SQLVTNodePtr query =
                     sql_make_query_specification(0, 0, select(name_at(alias + ".name", level)), std::move(from),
                                                  std::move(where), nullptr, nullptr, nullptr);
                 where = sql_make_in_subquery(one(name_at(level > 2 ? "srep" : "a.name", level)), std::move(query), 0);
             }
             // The loop leaves the level at 2, so it goes back to 1 before the outermost query is
             // built.
             sql_parse_state().subquery_level = 1;
             auto from = std::make_unique<SQLVTMultiJoin>();
             from->AddTable(Leaf(statement, "tccom001", "a"), false);
             return sql_make_query_specification(0, 0, select(name_at("a.cuno", 1)), std::move(from), std::move(where),
                                                 nullptr, nullptr, nullptr);
         },
         "42I03", nullptr, 9},
    };
    for (Case& c : cases) {
        SQLVTreeData statement;
        // The state points at this round's statement, so it must be set again before each build.
        // This also clears a subquery level left by a case that threw halfway.
        sql_parse_state() = {.flags = 0, .tree_data = &statement, .subquery_level = 1};
        // Stays empty when nothing is thrown, so a plan that is accepted fails the comparison of
        // states below.
        RaisedError error;
        // The steps run in the order building, name mapping, checking, and any of them may refuse
        // the plan. The test doesn't record which one did.
        try {
            SQLVTNodePtr plan = c.build(statement);
            SQLVTScopeStack scopes;
            sql_map_names(plan, scopes, statement, kMapTopLevel, nullptr);
            plan->Check();
        } catch (const SQLExSyntaxError& refused) {
            error = {refused.GetSQLState(), refused.GetMessage(), refused.GetPosition()};
        }
        EXPECT_EQ(error.state, c.state) << c.what << ": " << error.message;
        if (c.message != nullptr) {
            EXPECT_EQ(error.message, c.message) << c.what;
        }
        EXPECT_EQ(error.line, c.line) << c.what;
    }
}

TEST_F(PlanDifferential, SubqueriesNestedNineDeepMapCheckAndRun) {
    const Seeds run = seeds(0, 40);
    std::mt19937 data_random(run.first + 7);
    for (uint32_t seed = run.first; seed < run.end(); ++seed) {
        // The rows change every tenth seed and come from a generator started from the run's first
        // seed. A failing seed 25 of the default run therefore meets other rows when the run
        // starts at 25; to see the same ones, keep the first seed and let the run reach it.
        if ((seed - run.first) % 10 == 0) Fill(data_random);
        for (bool ansi : {true, false}) {
            // The depth is one less than the number in the test's name: 8 for nine deep, and 19
            // for twenty deep further down.
            std::string problem = RunOne(seed, ansi, 8);
            EXPECT_TRUE(problem.empty()) << "seed " << seed << "\n" << problem;
        }
    }
}

TEST_F(PlanDifferential, RandomQueriesGiveTheSameRowsAfterSimplificationAndOptimisation) {
    // GoogleTest makes a new fixture object for each test, so each test sets the switches it
    // needs, and does so before its first RunOne.
    simplify = true;
    const Seeds run = seeds(20261229, 2000);
    for (uint32_t seed = run.first; seed < run.end(); ++seed) {
        FillForSeed(seed);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(seed, ansi);
            // Unlike the run without simplification, this one ends at the first failing query, so
            // there is no failure limit to keep.
            ASSERT_TRUE(problem.empty()) << "seed " << seed << (ansi ? " (ansi)" : "") << "\n" << problem;
        }
    }
}

TEST_F(PlanDifferential, SubqueriesNestedNineDeepGiveTheRowsThatSQLiteGivesAfterSimplification) {
    simplify = true;
    const Seeds run = seeds(0, 40);
    // From seed 0 this generator starts at 11 and the one in the test without simplification at 7,
    // so the same query seeds meet differently drawn rows.
    std::mt19937 data_random(run.first + 11);
    for (uint32_t seed = run.first; seed < run.end(); ++seed) {
        if ((seed - run.first) % 10 == 0) Fill(data_random);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(seed, ansi, 8);
            EXPECT_TRUE(problem.empty()) << "seed " << seed << "\n" << problem;
        }
    }
}

// Twenty levels are beyond what SQLite parses; the same plan's tree run without the pass judges. Each IN and EXISTS
// runs its subquery anew at every evaluation, so a query costs up to the product of its levels' rows: the tables hold
// at most two rows here, and any seed's run ends in seconds.
TEST_F(PlanDifferential, SubqueriesNestedTwentyDeepGiveTheSameRowsAsWithoutSimplification) {
    simplify = true;
    judgeByPlainTree = true;
    const Seeds run = seeds(0, 40);
    std::mt19937 data_random(run.first + 13);
    for (uint32_t seed = run.first; seed < run.end(); ++seed) {
        if ((seed - run.first) % 10 == 0) Fill(data_random, 2);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(seed, ansi, 19);
            EXPECT_TRUE(problem.empty()) << "seed " << seed << "\n" << problem;
        }
    }
}

// The simplification walk leaves a subquery that it has simplified once as it is when it meets it again: a second
// pass over a simplified tree must give that tree, for every operator, at every nesting.
TEST_F(PlanDifferential, ASecondSimplificationOfASimplifiedTreeChangesNothing) {
    simplify = true;
    simplifyTwice = true;
    // Needed because the last block goes to depth 19, beyond what SQLite parses; the other blocks
    // are judged in the same way.
    judgeByPlainTree = true;
    struct Block {
        uint32_t first;
        uint32_t count;
        int32_t depth;  // -1: any
    };
    // By default 480 seeds, each in two modes, make 960 runs. The environment variables, when set,
    // replace the seeds of all three blocks alike, leaving only the depths to differ.
    for (const Block block : {Block{20261229, 400, -1}, Block{0, 40, 8}, Block{0, 40, 19}}) {
        const Seeds run = seeds(block.first, block.count);
        // Starts again for each block, so the blocks of depth 8 and 19, which both begin at seed
        // 0, draw their rows from the same sequence.
        std::mt19937 data_random(run.first + 17);
        for (uint32_t seed = run.first; seed < run.end(); ++seed) {
            if ((seed - run.first) % 10 == 0) Fill(data_random, 2);
            for (bool ansi : {true, false}) {
                std::string problem = RunOne(seed, ansi, block.depth);
                // The depth is printed because the last two blocks use the same seeds, and a seed
                // alone would not tell which of them failed.
                EXPECT_TRUE(problem.empty()) << "seed " << seed << " depth " << block.depth << "\n" << problem;
            }
        }
    }
}

}  // namespace
}  // namespace tarv::test::differential
