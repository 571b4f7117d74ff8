// The statement object over 1,000 customers in memory (tarv_sql_cacherows 200000), beside SQLite on the same rows in a
// database in memory.
//
// prepare: Prepare and Close of a text that the statement cache holds, beside sqlite3_prepare_v2 and finalize of
// it. parse: Prepare and Close of a text that is new each time, so that it is parsed, resolved and checked. The
// executions run the query and fetch every row: on the tree kept from the last execution, on a tree taken from the
// prepared statement's cache (two companies in turn), and on a tree built anew each time (six companies in turn,
// one more than the cache holds); SQLite steps through the same query each time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "db/client/logon.h"
#include "db/client/transactions.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "env/users/users.h"
#include "sql/client/schema.h"
#include "sql/exec/fetch_provider.h"
#include "sql/plan/context.h"
#include "sql/statement/statement.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "support/sample_dictionary.h"
#include "support/sqlite/sqlite_database.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using test::SQLRow;

constexpr int32_t kCustomers = 1000;
constexpr const char* kQuery = "SELECT cuno, name, kind FROM tccom001 WHERE kind >= 2 ORDER BY cuno";
const uint32_t kCompanies[] = {100, 200, 300, 400, 500, 600};

std::vector<SQLRow> customers() {
    std::vector<SQLRow> rows;
    for (int32_t n = 0; n < kCustomers; ++n) {
        rows.push_back({test::sql_string("c" + std::to_string(1000 + n).substr(1)), test::sql_integer(n % 5),
                        test::sql_real(n / 4.0), test::sql_string(n % 2 == 0 ? "ann" : "bob"), test::sql_timestamp(0)});
    }
    return rows;
}

/// The same customers in every company.
class Customers : public SQLFetchProvider {
public:
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t, const SQLIndexHint*) override {
        SQLSchemaPtr schema = sql_schema_get(table);
        std::vector<ColumnDescriptor> columns;
        for (int32_t column = 0; column < schema->GetNumCols(); ++column)
            columns.push_back(schema->GetColumnDescriptor(column));
        return test::memory_table(std::move(columns), rows);
    }

    std::vector<SQLRow> rows = customers();
};

class NoRoles : public SQLRoleConditionSource {
public:
    SQLSearchCondPtr Get(std::string_view, int32_t, const SQLVTCreateRSContext&) override { return nullptr; }
    int32_t Allows(int32_t, std::string_view, int32_t, int32_t) override { return 1; }
    int32_t MapCompnr(std::string_view, int32_t compnr) override { return compnr; }
};

/// The environment, the logon and the transaction of every case, made once.
struct Setting {
    Setting() {
        test::install_sample_dictionary(environment);
        // The sort keeps its rows in memory, as a database with room for them would.
        test::sql_settings().tarv_sql_cacherows = 200000;
        environment.write("lib/tabledef6.2", "*:*:db2\n");
        log_start_program("statement_bench");
        al_init_user(0);
        init_local_dd();
        sql_schema_cache_clear();
        qdm_logon("statement_bench");
        session = qdm_start_session("bench");
        sql_set_statement_sources({.fetches = &fetches, .role_conditions = &roles, .combo_allowed = 1});
        sqlite.execute("CREATE TABLE tccom001(cuno TEXT, kind INTEGER, \"limit\" REAL, name TEXT, rcd_utc INTEGER)");
        for (const SQLRow& row : fetches.rows) {
            sqlite.execute("INSERT INTO tccom001 VALUES('" + std::string(row[0].GetBytes()) + "', " +
                           std::to_string(row[1].GetInteger()) + ", " + std::to_string(row[2].GetReal()) + ", '" +
                           std::string(row[3].GetBytes()) + "', 0)");
        }
    }

    test::TextEnvironment environment;
    Customers fetches;
    NoRoles roles;
    int32_t session = 0;
    test::SqliteDatabase sqlite;
};

Setting& setting() {
    static Setting made;
    return made;
}

void prepare_cached(benchmark::State& state) {
    Setting& bench = setting();
    SQLStatement statement;
    for (auto _ : state) {
        if (statement.Prepare(kQuery, bench.session, 0) != 0) return state.SkipWithError("Prepare failed");
        statement.Close();
    }
}

void prepare_parsed(benchmark::State& state) {
    Setting& bench = setting();
    SQLStatement statement;
    int64_t n = 0;
    for (auto _ : state) {
        std::string text = kQuery;
        text += " AS SET WITH ";
        text += std::to_string(1 + n++);
        text += " ROWS";
        if (statement.Prepare(text.c_str(), bench.session, 0) != 0) return state.SkipWithError("Prepare failed");
        statement.Close();
    }
}

void prepare_sqlite(benchmark::State& state) {
    Setting& bench = setting();
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(bench.sqlite.handle(), kQuery, -1, &statement, nullptr) != SQLITE_OK)
            return state.SkipWithError(sqlite3_errmsg(bench.sqlite.handle()));
        sqlite3_finalize(statement);
    }
}

/// Executions over `companies` in turn, every row fetched.
void execute(benchmark::State& state, size_t companies) {
    Setting& bench = setting();
    SQLStatement statement;
    if (statement.Prepare(kQuery, bench.session, 0) != 0) return state.SkipWithError("Prepare failed");
    size_t turn = 0;
    for (auto _ : state) {
        uint32_t rows = 0;
        if (statement.Exec(kCompanies[turn++ % companies], &rows) != 0) return state.SkipWithError("Exec failed");
        int32_t fetched = 0;
        int32_t result = 0;
        while ((result = statement.Fetch()) == 0) ++fetched;
        if (result != 100) {
            char message[1024] = "";
            statement.GetDiagRec(1, nullptr, nullptr, message, sizeof message, nullptr, nullptr);
            return state.SkipWithError(message);
        }
        benchmark::DoNotOptimize(fetched);
        state.counters["rows"] = fetched;
        statement.Break();
    }
}

void execute_sqlite(benchmark::State& state) {
    Setting& bench = setting();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(bench.sqlite.handle(), kQuery, -1, &statement, nullptr) != SQLITE_OK)
        return state.SkipWithError(sqlite3_errmsg(bench.sqlite.handle()));
    for (auto _ : state) {
        int32_t fetched = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) ++fetched;
        benchmark::DoNotOptimize(fetched);
        state.counters["rows"] = fetched;
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
}

BENCHMARK(prepare_cached)->Name("prepare/tarv")->Unit(benchmark::kMicrosecond);
BENCHMARK(prepare_sqlite)->Name("prepare/sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK(prepare_parsed)->Name("parse/tarv")->Unit(benchmark::kMicrosecond);
BENCHMARK(prepare_sqlite)->Name("parse/sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(execute, current_tree, 1)->Name("execute_current_tree/tarv")->Unit(benchmark::kMicrosecond);
BENCHMARK(execute_sqlite)->Name("execute_current_tree/sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(execute, cached_tree, 2)->Name("execute_cached_tree/tarv")->Unit(benchmark::kMicrosecond);
BENCHMARK(execute_sqlite)->Name("execute_cached_tree/sqlite")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(execute, new_tree, 6)->Name("execute_new_tree/tarv")->Unit(benchmark::kMicrosecond);
BENCHMARK(execute_sqlite)->Name("execute_new_tree/sqlite")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarv
