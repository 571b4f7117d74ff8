// Random trees written as token strings and rebuilt by the SQL agent give the rows of the trees they were written
// from, and the rebuilt trees write the same token strings again. TARV_SEED and TARV_QUERIES choose another or a
// longer run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "driver/agent/tree_builder.h"
#include "sql/base/exceptions.h"
#include "sql/codec/token_writer.h"
#include "sql/exec/differential/compare.h"
#include "sql/exec/differential/engine_run.h"
#include "sql/exec/differential/random_queries.h"
#include "sql/exec/differential/tree_builder.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/prepare.h"
#include "text/support/text_environment.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

using tarv::test::Row;
using tarv::test::SQLRow;

uint32_t setting(const char* name, uint32_t otherwise) {
    const char* value = std::getenv(name);
    return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : otherwise;
}

/// A table in memory that writes itself as the leaf of a table of company 100, as a network fetch does.
class TableLeaf final : public tarv::test::SQLRSMemoryFetch, public SQLTokenStringLeaf {
public:
    TableLeaf(const std::string& name, const SQLIndexHint* hint, std::vector<ColumnDescriptor> columns,
              std::vector<SQLRow> rows)
        : SQLRSMemoryFetch(std::move(columns), std::move(rows)) {
        sql_write_table_leaf(tokens, name, 100, hint);
    }
    const SQLTokenString& GetTokenString() const override { return tokens; }

private:
    SQLTokenString tokens;
};

/// Table t is named tcdf000t; the second one has an index hint.
std::string name_of(int table) {
    return formatted("tcdf%04d", table + 1);
}

SQLIndexHint second_table_hint() {
    SQLIndexHint hint;
    hint.count = 2;
    hint.indexes = {2, 1};
    hint.order = SQLIndexHint::kAscending;
    return hint;
}

struct StoredTable {
    std::vector<ColumnDescriptor> columns;
    std::vector<SQLRow> rows;
};

std::vector<Row> run(SQLRowSource& tree) {
    SQLRSPrepareInfo info(0, 1);
    tree.Prepare(info);
    tree.Attach(1);
    std::vector<Row> rows = tarv::test::execute(tree);
    tree.Close();
    return rows;
}

std::string written(SQLRowSource& tree) {
    SQLTokenString tokens;
    SQLOuterCRef2ParamList outer;
    sql_write_row_source(tokens, tree, 0, outer);
    EXPECT_TRUE(outer.IsEmpty()) << "a whole tree refers to nothing outside";
    return std::string(tokens.GetContent());
}

class TokenRoundTrip : public testing::Test {
protected:
    void judge(uint32_t seed) {
        constexpr int kFailuresShown = 5;
        const uint32_t queries = setting("TARV_QUERIES", 2000);
        tarv::test::RandomQueries random(seed);
        random.tables();
        std::map<std::string, StoredTable> tables;
        const SQLIndexHint hint = second_table_hint();
        tarv::test::TreeOptions options;
        options.leaves = [&](int table, std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows) {
            tables[name_of(table)] = {columns, rows};
            return std::make_unique<TableLeaf>(name_of(table), table == 1 ? &hint : nullptr, std::move(columns),
                                               std::move(rows));
        };
        SQLAgentLeafMaker leaves = [&](std::string_view table, int32_t compnr,
                                       const SQLIndexHint* got) -> std::unique_ptr<SQLRowSource> {
            EXPECT_EQ(compnr, 100);
            const auto found = tables.find(std::string(table));
            if (found == tables.end()) throw SQLException("QP999", 513, "no table " + std::string(table));
            const bool hinted = table == name_of(1);
            EXPECT_EQ(got != nullptr, hinted) << table;
            if (got != nullptr) {
                EXPECT_EQ(got->count, 2);
                EXPECT_EQ(got->indexes[0], 2);
                EXPECT_EQ(got->indexes[1], 1);
                EXPECT_EQ(got->order, SQLIndexHint::kAscending);
            }
            return std::make_unique<TableLeaf>(found->first, got, found->second.columns, found->second.rows);
        };
        std::mt19937 wrapping(seed);
        int failures = 0;
        for (uint32_t number = 0; number < queries && failures < kFailuresShown; ++number) {
            const tarv::test::RelationPtr query = random.query();
            std::unique_ptr<SQLRowSource> tree = tarv::test::build_tree(*query, random.data(), options);
            const std::vector<tarv::test::SortKey> keys =
                query->kind == tarv::test::RelationKind::kSort ? query->keys : std::vector<tarv::test::SortKey>{};
            // Some trees are read as a prepared set under hints, as the optimiser may hand them over.
            if (wrapping() % 4 == 0) {
                SQLHints hints;
                if (wrapping() % 2 == 0) hints.SetArrayFetching(static_cast<int32_t>(wrapping() % 2));
                if (wrapping() % 2 == 0) hints.SetArrayFetchingSize(static_cast<int32_t>(wrapping() % 500));
                if (wrapping() % 2 == 0) hints.SetOrdered();
                if (wrapping() % 2 == 0) hints.SetString("FIRST_ROWS");
                if (wrapping() % 2 == 0) hints.SetRowMode(static_cast<int32_t>(wrapping() % 2));
                if (wrapping() % 2 == 0) hints.SetNoHints();
                tree = std::make_unique<SQLRSHints>(std::make_unique<SQLRSPrepare>(std::move(tree)), hints);
            }
            std::string fault;
            const std::string bytes = written(*tree);
            try {
                const std::vector<Row> expected = run(*tree);
                SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
                SQLAgentParameterTable parameters;
                SQLAgentTree rebuilt = sql_agent_create_tree(tokens, 0, parameters, leaves);
                if (!tokens.AtEnd()) fault += "the rebuilt tree ends before its token string\n";
                if (written(*rebuilt.query) != bytes) fault += "the rebuilt tree writes other tokens\n";
                fault += tarv::test::difference(run(*rebuilt.query), expected, keys);
            } catch (const SQLException& error) {
                fault = formatted("SQLSTATE %s (%d): %s", error.GetSQLState(), error.GetNativeError(), error.what());
            }
            if (fault.empty()) continue;
            ++failures;
            SQLTokenString tokens(bytes.data(), static_cast<int32_t>(bytes.size()));
            ADD_FAILURE() << "query " << number << " of seed " << seed << ": " << fault << "tokens:\n"
                          << tokens.DumpText();
        }
    }

    tarv::test::TextEnvironment environment_;
};

TEST_F(TokenRoundTrip, RebuiltTreesGiveTheRowsOfTheirWrittenTrees) {
    judge(setting("TARV_SEED", 1));
}

}  // namespace
}  // namespace tarv::driver::test
