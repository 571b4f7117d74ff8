// The random queries of the plan's differential test as statement texts: each is parsed in its mode, prepared and
// run over rows in memory, against SQLite running the same query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "sql/parser/parse_context.h"
#include "sql/parser/parser.h"
#include "sql/plan/differential_fixture.h"

namespace tarv::test::differential {
namespace {

// RunOne takes this as its parser: it gets a generated text and mode flags, fills the tree data
// and hands back the plan.
SQLVTNodePtr parse_text(const std::string& text, uint32_t flags, SQLVTreeData& data) {
    // Timestamp literals are read as UTC, as the judge writes them.
    std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, flags | kSQLParseUtcTimestamps, data);
    // The cast is unchecked and relies on the root of the parsed text being a plan node; ownership
    // passes to the returned pointer.
    return SQLVTNodePtr(static_cast<SQLVTNode*>(root.release()));
}

TEST_F(PlanDifferential, RandomStatementTextsGiveTheRowsThatSQLiteGives) {
    uint32_t seed = 20261230;
    if (const char* given = std::getenv("TARV_GRAMMAR_SEED"))
        seed = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    int32_t runs = 1000;
    if (const char* given = std::getenv("TARV_GRAMMAR_QUERIES")) runs = std::atoi(given);
    std::mt19937 data_random(seed);
    int32_t failures = 0;
    // The limit is tested between seeds, not between modes, so two earlier failures and a seed
    // that fails in both modes give four reports.
    for (int32_t n = 0; n < runs && failures < 3; ++n) {
        // The rows depend on the base seed and on the fills before: query 45 runs over the third
        // fill, made at n = 40.
        if (n % 20 == 0) Fill(data_random);
        uint32_t query_seed = seed + static_cast<uint32_t>(n);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(query_seed, ansi, -1, parse_text);
            if (problem.empty()) continue;
            ADD_FAILURE() << "seed " << query_seed << (ansi ? " (ansi)" : "") << "\n" << problem;
            ++failures;
        }
    }
}

TEST_F(PlanDifferential, StatementTextsWithSubqueriesNineDeepRun) {
    std::mt19937 data_random(11);
    for (uint32_t seed = 0; seed < 20; ++seed) {
        if (seed % 10 == 0) Fill(data_random);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(seed, ansi, 8, parse_text);
            EXPECT_TRUE(problem.empty()) << "seed " << seed << "\n" << problem;
        }
    }
}

TEST_F(PlanDifferential, StatementTextsGiveTheRowsThatSQLiteGivesAfterSimplification) {
    simplify = true;
    std::mt19937 data_random(20261231);
    for (uint32_t seed = 0; seed < 500; ++seed) {
        if (seed % 20 == 0) Fill(data_random);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(20261231 + seed, ansi, -1, parse_text);
            // The first disagreement ends the test here, so the nine-deep loop below runs once all
            // 500 seeds agree in both modes.
            ASSERT_TRUE(problem.empty()) << "seed " << 20261231 + seed << "\n" << problem;
        }
    }
    // The generator goes on from the 25 fills of the loop above, so these seeds meet other rows
    // than in the nine-deep test before, whose generator starts at 11.
    for (uint32_t seed = 0; seed < 20; ++seed) {
        if (seed % 10 == 0) Fill(data_random);
        for (bool ansi : {true, false}) {
            std::string problem = RunOne(seed, ansi, 8, parse_text);
            EXPECT_TRUE(problem.empty()) << "nine deep, seed " << seed << "\n" << problem;
        }
    }
}

}  // namespace
}  // namespace tarv::test::differential
