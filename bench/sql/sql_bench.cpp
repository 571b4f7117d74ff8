// A grouping, a sort and a join of the SQL engine over 100,000 rows in memory, beside SQLite's time for the same
// SQL on a database in memory. The argument is tarv_sql_cacherows, the rows that a value-store buffer keeps in
// memory before it spills to its temporary file; the label counts the reads of those files in one run.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store_buffer.h"
#include "support/sqlite/sqlite_database.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using test::SQLRow;

constexpr int32_t kRows = 100000;
constexpr int32_t kGroups = 1000;

struct Sample {
    std::vector<SQLRow> t;  // k, g, v, r, s
    std::vector<SQLRow> u;  // k, w
};

std::string word(std::mt19937& random) {
    std::string text;
    for (int i = 0; i < 8; ++i) text += static_cast<char>('a' + random() % 26);
    return text;
}

const Sample& sample() {
    static const Sample rows = [] {
        Sample sample;
        std::mt19937 random(1);
        std::vector<int32_t> keys(kRows);
        for (int32_t k = 0; k < kRows; ++k) keys[k] = k;
        std::shuffle(keys.begin(), keys.end(), random);
        for (int32_t k : keys) {
            sample.t.push_back({test::sql_integer(k), test::sql_integer(static_cast<int32_t>(random() % kGroups)),
                                test::sql_integer(static_cast<int32_t>(random() % 1000000)),
                                test::sql_real(static_cast<double>(random() % 100000) / 8),
                                test::sql_string(word(random))});
        }
        std::shuffle(keys.begin(), keys.end(), random);
        for (int32_t k : keys)
            sample.u.push_back({test::sql_integer(k), test::sql_integer(static_cast<int32_t>(random() % 1000))});
        return sample;
    }();
    return rows;
}

const test::TextEnvironment& environment() {
    static const test::TextEnvironment environment;
    return environment;
}

std::vector<ColumnDescriptor> t_columns() {
    return {test::sql_column("k", QUARL_INTEGER), test::sql_column("g", QUARL_INTEGER),
            test::sql_column("v", QUARL_INTEGER), test::sql_column("r", QUARL_REAL),
            test::sql_column("s", QUARL_STRING, 8)};
}

std::vector<ColumnDescriptor> u_columns() {
    return {test::sql_column("k", QUARL_INTEGER), test::sql_column("w", QUARL_INTEGER)};
}

std::string literal(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_INTEGER: return std::to_string(value.GetInteger());
        case QUARL_REAL: return std::to_string(value.GetReal());
        default: return "'" + std::string(value.GetBytes()) + "'";
    }
}

void insert(test::SqliteDatabase& sqlite, const char* table, const std::vector<SQLRow>& rows) {
    sqlite.execute("BEGIN");
    for (const SQLRow& row : rows) {
        std::string values;
        for (const SQLValueStore& value : row) values += (values.empty() ? "" : ", ") + literal(value);
        sqlite.execute(std::string("INSERT INTO ") + table + " VALUES (" + values + ")");
    }
    sqlite.execute("COMMIT");
}

test::SqliteDatabase& sqlite() {
    static test::SqliteDatabase database;
    static const bool filled = [] {
        database.execute("CREATE TABLE t (k INTEGER, g INTEGER, v INTEGER, r REAL, s TEXT)");
        database.execute("CREATE TABLE u (k INTEGER PRIMARY KEY, w INTEGER)");
        insert(database, "t", sample().t);
        insert(database, "u", sample().u);
        return true;
    }();
    (void)filled;
    return database;
}

std::unique_ptr<SQLRowSource> group_tree() {
    SQLRSGroupSpecList outputs(6);
    outputs[0] = {.columnId = 1, .kind = SQLRSGroupSpec::kGroupColumn};
    outputs[1] = {.columnId = -1, .kind = SQLRSGroupSpec::kCountStar};
    const auto of = [](int32_t column, int32_t type, SQLRSGroupSpec::SetFunction function) {
        return SQLRSGroupSpec{.expression = std::make_shared<SQLRSSCColumnRef>(0, column, test::sql_column("", type)),
                              .columnId = -1,
                              .kind = SQLRSGroupSpec::kSetFunction,
                              .setFunction = function};
    };
    outputs[2] = of(2, QUARL_INTEGER, SQLRSGroupSpec::kSum);
    outputs[3] = of(3, QUARL_REAL, SQLRSGroupSpec::kAvg);
    outputs[4] = of(4, QUARL_STRING, SQLRSGroupSpec::kMin);
    outputs[5] = of(2, QUARL_INTEGER, SQLRSGroupSpec::kMax);
    return std::make_unique<SQLRSGroup>(test::memory_table(t_columns(), sample().t), SQLRSGroupColList{{1, -1}},
                                        std::move(outputs));
}

std::unique_ptr<SQLRowSource> sort_tree() {
    SQLSortSpecList keys = {{.column = 4, .language = -1, .order = 0}, {.column = 0, .language = -1, .order = 1}};
    return std::make_unique<SQLRSSort>(test::memory_table(t_columns(), sample().t), std::move(keys), 1);
}

/// u found by its key for every row of t, as the optimiser leaves a join on a key.
std::unique_ptr<SQLRowSource> join_tree() {
    auto parameter = std::make_unique<SQLParameter>();
    parameter->SetType(QUARL_INTEGER, 0, 1);
    auto u = test::memory_table(u_columns(), sample().u);
    u->SetKey(0, *parameter);
    pSQLRSSCValueExprList left;
    left.push_back(std::make_unique<SQLRSSCColumnRef>(0, 5, test::sql_column("", QUARL_INTEGER)));
    pSQLRSSCValueExprList right;
    right.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, test::sql_column("", QUARL_INTEGER)));
    auto on = std::make_unique<SQLRSSCComparison>(std::move(left), 0, std::move(right));
    auto join =
        std::make_unique<SQLRSJoin>(0, test::memory_table(t_columns(), sample().t), std::move(u), std::move(on));
    join->AddOuterReference(0, std::move(parameter));
    return join;
}

void run_tree(benchmark::State& state, std::unique_ptr<SQLRowSource> (*make)()) {
    environment();
    test::sql_settings().tarv_sql_cacherows = static_cast<int32_t>(state.range(0));
    std::unique_ptr<SQLRowSource> tree = make();
    SQLRSPrepareInfo info(0, 1);
    tree->Prepare(info);
    tree->Attach(1);
    int64_t rows = 0;
    const int64_t reads = SQLVSBuffer::TotalFileReads();
    try {
        for (auto _ : state) {
            tree->Exec();
            while (tree->Fetch() != 0) ++rows;
            tree->Break();
        }
    } catch (const SQLException& error) {
        return state.SkipWithError(error.what());
    }
    tree->Close();
    const auto runs = static_cast<int64_t>(state.iterations());
    state.SetItemsProcessed(rows);
    state.SetLabel(std::to_string(rows / runs) + " rows, " +
                   std::to_string((SQLVSBuffer::TotalFileReads() - reads) / runs) + " spill-file reads a run");
}

void run_sqlite(benchmark::State& state, const char* text) {
    test::SqliteDatabase& database = sqlite();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database.handle(), text, -1, &statement, nullptr) != SQLITE_OK)
        return state.SkipWithError(sqlite3_errmsg(database.handle()));
    int64_t rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    state.SetItemsProcessed(rows);
    state.SetLabel(std::to_string(rows / static_cast<int64_t>(state.iterations())) + " rows");
}

constexpr const char* kGroupSql = "SELECT g, COUNT(*), SUM(v), AVG(r), MIN(s), MAX(v) FROM t GROUP BY g";
constexpr const char* kSortSql = "SELECT * FROM t ORDER BY s, k DESC";
constexpr const char* kJoinSql = "SELECT * FROM t JOIN u ON u.k = t.k";

// The default of tarv_sql_cacherows is 71 rows; 200000 keeps every buffer of these queries in memory.
BENCHMARK_CAPTURE(run_tree, group, group_tree)
    ->Name("group_by_g/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite, group, kGroupSql)
    ->Name("group_by_g/sqlite")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_tree, sort, sort_tree)
    ->Name("order_by_s_k/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite, sort, kSortSql)
    ->Name("order_by_s_k/sqlite")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_tree, join, join_tree)
    ->Name("join_on_key/tarv")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run_sqlite, join, kJoinSql)
    ->Name("join_on_key/sqlite")
    ->Arg(200000)
    ->Arg(71)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv
