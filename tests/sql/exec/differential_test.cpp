// Random trees over random rows give the rows that SQLite gives for the same query, and give them again when run a
// second time, under a row limit and after skipped rows. TARV_SEED and TARV_QUERIES choose another or a longer run.

#include <gtest/gtest.h>

#include <cstdlib>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/differential/compare.h"
#include "sql/exec/differential/engine_run.h"
#include "sql/exec/differential/random_queries.h"
#include "sql/exec/differential/sql_printer.h"
#include "sql/exec/differential/tree_builder.h"
#include "sql/support/sql_settings.h"
#include "text/support/text_environment.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

uint32_t setting(const char* name, uint32_t otherwise) {
    const char* value = std::getenv(name);
    return value ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10)) : otherwise;
}

constexpr size_t npos = std::string::npos;
constexpr std::string_view kOutOfRange = "Numeric value out of range";

/// The tree's dump, with the trace switched on for it alone.
std::string dump(SQLRowSource& tree) {
    set_sql_trace(kSQLTraceExecTrees);
    testing::internal::CaptureStderr();
    tree.PrintColumnDescriptors();
    std::string text = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return text;
}

class Differential : public testing::Test {
protected:
    /// Runs the trees and reports at most a few failures, each with its seed, number, SQL and dump.
    void judge(uint32_t seed) {
        constexpr int kFailuresShown = 5;
        const uint32_t queries = setting("TARV_QUERIES", 2000);
        RandomQueries random(seed);
        std::mt19937 reruns(seed);
        SqliteDatabase sqlite;
        prepare_sqlite(sqlite, random.tables());
        int failures = 0;
        for (uint32_t number = 0; number < queries && failures < kFailuresShown; ++number) {
            const RelationPtr query = random.query();
            const std::string fault = difference_of(*query, random.data(), number % 2 == 1, sqlite, reruns);
            if (fault.empty()) continue;
            ++failures;
            ADD_FAILURE() << "query " << number << " of seed " << seed << (number % 2 == 1 ? ", with keyed joins" : "")
                          << ": " << fault;
        }
    }

    /// Empty when the query's tree gives the rows that SQLite gives, and gives them again; else the fault, with the
    /// SQL and the tree's dump.
    static std::string difference_of(const Relation& query, const std::vector<Table>& tables, bool keyed_joins,
                                     SqliteDatabase& sqlite, std::mt19937& reruns) {
        UnionPadding padding;
        std::unique_ptr<SQLRowSource> tree = build_tree(query, tables, {.keyed_joins = keyed_joins}, &padding);
        const std::string sql = sql_of(query, tables, &padding);
        const std::vector<SortKey> keys = query.kind == RelationKind::kSort ? query.keys : std::vector<SortKey>{};
        std::vector<Row> expected;
        // An INTEGER result outside 32 bits is an error of both.
        bool out_of_range = false;
        try {
            expected = sqlite.query(sql);
        } catch (const SqliteError& error) {
            out_of_range = std::string_view(error.what()).find(kOutOfRange) != std::string_view::npos;
            if (!out_of_range) return std::string("SQLite refuses it: ") + error.what();
        }
        std::string fault;
        try {
            SQLRSPrepareInfo info(0, 1);
            tree->Prepare(info);
            tree->Attach(1);
            const std::vector<Row> found = execute(*tree);
            if (out_of_range) {
                // SQLite met the value where the engine did not, as in a column that nobody reads: the rows are
                // those of the query whatever the value.
                sqlite_integers_checked = false;
                expected = sqlite.query(sql);
                sqlite_integers_checked = true;
            }
            fault = difference(found, expected, keys);
            if (fault.empty()) fault = rerun_difference(*tree, found, reruns);
            tree->Close();
        } catch (const SQLException& error) {
            // Where SQLite gives rows, the engine may still meet the value: it evaluates the operands of BETWEEN,
            // and an uncorrelated operand of a subquery, whether or not a row needs them.
            if (std::string_view(error.GetSQLState()) == "22003" && (out_of_range || sql.find("w32(") != npos))
                return {};
            fault = formatted("SQLSTATE %s (%d): %s", error.GetSQLState(), error.GetNativeError(), error.what());
        }
        return fault.empty() ? fault : fault + "SQL: " + sql + "\n" + dump(*tree);
    }

    TextEnvironment environment_;
};

TEST_F(Differential, TreesGiveTheRowsOfSqlite) {
    judge(setting("TARV_SEED", 1));
}

TEST_F(Differential, TreesGiveTheRowsOfSqliteWithTwoRowsInMemory) {
    sql_settings().tarv_sql_cacherows = 2;
    judge(setting("TARV_SEED", 1) + 1);
}

// An empty string and one of blanks are equal, and SQLite keeps only one of them in the index of a set: a set that
// holds both, as IN and UNION see it, must not be taken for a broken database.
TEST_F(Differential, SetsOfAnEmptyStringAndBlanksGiveTheRowsOfSqlite) {
    const std::vector<Table> tables = {
        {"t1", {Type::kInteger, Type::kString}, {{int64_t{1}, ""}, {int64_t{2}, " "}, {int64_t{3}, ""}}}};
    const auto text = [](int level) {
        return std::make_shared<const Expression>(
            Expression{.kind = ExpressionKind::kColumn, .type = Type::kString, .level = level, .column = 1});
    };
    const auto blanks = [](const char* value) {
        return std::make_shared<const Expression>(
            Expression{.kind = ExpressionKind::kConstant, .type = Type::kString, .constant = value});
    };
    const auto table = std::make_shared<const Relation>(
        Relation{.kind = RelationKind::kTable, .columns = tables[0].columns, .table = 0, .loose = {}});
    const auto texts = std::make_shared<const Relation>(Relation{
        .kind = RelationKind::kProject, .columns = {Type::kString}, .left = table, .outputs = {text(0)}, .loose = {}});
    const auto filtered = [&](Condition condition) {
        return Relation{.kind = RelationKind::kFilter,
                        .columns = table->columns,
                        .left = table,
                        .condition = std::make_shared<const Condition>(std::move(condition)),
                        .loose = {}};
    };
    const Relation queries[] = {
        filtered({.kind = ConditionKind::kInSubquery, .operands = {text(0)}, .subquery = texts}),
        filtered({.kind = ConditionKind::kInList, .operands = {text(0), blanks(""), blanks(" "), blanks("")}}),
        {.kind = RelationKind::kUnion,
         .columns = {Type::kString},
         .left = texts,
         .right = texts,
         .all = false,
         .loose = {true}},
    };
    SqliteDatabase sqlite;
    prepare_sqlite(sqlite, tables);
    std::mt19937 reruns(1);
    for (const Relation& query : queries) EXPECT_EQ(difference_of(query, tables, false, sqlite, reruns), "");
}

}  // namespace
}  // namespace tarv::test
