// Random trees of filters, projections, groupings, joins, unions and correlated EXISTS over integer tables: each
// becomes one statement, and PostgreSQL gives for its text the rows that the engine gives for the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "env/texts/data_languages.h"
#include "sql/native/conversion.h"
#include "sql/native/subquery.h"
#include "sql/native/support/native_trees.h"
#include "sql/native/support/pg_factory.h"
#include "sql/support/rows.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv {
namespace {

using Rows = std::vector<std::string>;

using Questions = test::PgServerQuestions;

// Gives an SQL null the same NULL spelling that the test writes for a database field without
// bytes, so that both sides compare as text.
std::string value_text(const SQLValueStore& value) {
    return value.IsNullValue() ? "NULL" : test::value_text(value);
}

TEST(NativeRandomTrees, EveryTreeRunsInTheDatabaseWithTheEnginesRows) {
    test::Environment environment;
    test::DirectConnection postgres;
    al_read_data_langs("en_US:b\n");
    test::PgStatementFactory factory;
    Questions questions;
    SQLRSNatStatementFactory::SetInstance(&factory);
    sql_nat_set_server_questions(&questions);
    // The tables are temporary, so they exist only on this connection, and each generated
    // statement must run on it too.
    test::create_native_tree_tables(postgres);
    const char* seed = std::getenv("NATIVE_TREES_SEED");
    // One generator feeds the whole run, so a tree depends on all the draws before it. To replay
    // tree n, keep the seed and let the count reach at least n + 1.
    std::mt19937 choices(seed ? static_cast<uint32_t>(std::atoi(seed)) : 20261229u);
    test::NativeTreeGenerator generator(
        [&choices](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(choices); });
    int32_t converted = 0;
    const char* count = std::getenv("NATIVE_TREES");
    const int32_t trees = count ? std::atoi(count) : 300;
    for (int32_t n = 0; n < trees; ++n) {
        // Depths cycle through 1, 2, 3 and 4: tree 0 gets depth 1, tree 3 depth 4, tree 4 depth 1
        // again.
        test::NativeTree built = generator.Node(1 + n % 4);
        std::unique_ptr<SQLRSNatSubquery> subquery = sql_nat_create_subquery(*built.tree, nullptr);
        if (!subquery) continue;  // an eleventh query level
        ++converted;
        SQLRSNatPrintContext context;
        const std::string text = subquery->ToString(context);
        SCOPED_TRACE(text);
        // Only the text is sent to the database, so a statement that needed parameter values could
        // not run.
        ASSERT_EQ(context.GetParameterCount(), 0);
        Rows database;
        postgres::Rows result;
        try {
            result = postgres.execute(text);
        } catch (const std::exception& failure) {
            FAIL() << failure.what() << " in " << text;
        }
        // Each row becomes one line with fields parted by a bar: the values 1 and null give
        // 1|NULL. The engine's rows below take the same form.
        for (int row = 0; row < result.size(); ++row) {
            std::string line;
            for (int c = 0; c < result.width(); ++c) {
                const postgres::Field field = result.at(row, c);
                line += (c ? "|" : "") + (field.bytes ? std::string(*field.bytes) : std::string("NULL"));
            }
            database.push_back(line);
        }
        Rows engine;
        test::prepare_tree(*built.tree);
        for (const test::SQLRow& row : test::run_tree(*built.tree)) {
            std::string line;
            for (size_t c = 0; c < row.size(); ++c) line += (c ? "|" : "") + value_text(row[c]);
            engine.push_back(line);
        }
        // Neither side promises a row order. Sorting the lines makes the comparison ignore order
        // yet still count duplicates.
        std::sort(database.begin(), database.end());
        std::sort(engine.begin(), engine.end());
        ASSERT_EQ(database, engine) << n;
    }
    // Skipped trees must stay rare, or the test would pass without comparing much: of 300 trees at
    // least 241 have to convert.
    EXPECT_GT(converted, trees * 4 / 5);
    // Both registered objects are locals of this test, so the global pointers are cleared before
    // they go out of scope.
    SQLRSNatStatementFactory::SetInstance(nullptr);
    sql_nat_set_server_questions(nullptr);
}

}  // namespace
}  // namespace tarv
