// Through the embedded-SQL stand-in, beside the same work straight through libpq: a scan of 100,000 rows fetched one
// by one, 10,000 reads by key, and 100,000 rows put through an insert cursor, beside pipelined prepared inserts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>

#include "measures/median_of_five.h"
#include "standins/esql/session.h"
#include "standins/postgres/cluster.h"
#include "standins/postgres/pipeline.h"
#include "support/environment.h"
#include "support/postgres/pipelined_inserts.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

// Both sides of a pair work on the tables of one shared Setting, made by the first benchmark that
// asks for it. Each benchmark puts its work in a lambda and passes it to median_of_five with a
// second lambda, which empties table c for the inserts and does nothing for the reads. Cursors and
// statements that serve many operations are prepared outside the work. Rows or failures are
// tallied over all the runs and checked at the end, the reads against five times the count of one
// run. kBatch concerns only the pipelined libpq inserts.
constexpr int32_t kRows = 100'000, kReads = 10'000, kBatch = 1000;

/// The environment, its database "demo" with the table a of kRows rows and an empty c, made once; and a libpq
/// connection to the database, in its schema.
struct Setting {
    Setting() {
        esql_connect("demo", "conn_2", nullptr, 0);
        for (const char* sql : {"create table \"tarv\".a (k integer not null, g integer not null, s char(20) not null)",
                                "create table \"tarv\".c (k integer not null, g integer not null, s char(20) not null)",
                                "create unique index \"tarv\".a_k on \"tarv\".a ( k asc )"}) {
            esql_execute_immediate(sql);
        }
        link.reset(PQconnectdb(cluster.address().c_str()));
        execute("SET search_path = \"demo.informix\", pg_catalog");
        // The series includes both ends, so stopping at kRows - 1 gives keys 0 to 99,999, exactly
        // kRows rows. The doubled percent sign comes out of the formatting as SQL's modulo
        // operator. ANALYZE gives the planner statistics on the filled table before anything is
        // timed.
        execute(
            formatted("INSERT INTO a SELECT k, k %% 100, stored(rpad(k::text, 20)) FROM generate_series(0, %d) k; "
                      "ANALYZE",
                      kRows - 1));
    }

    // PQexec accepts several statements in one string, which the filling of a relies on.
    void execute(const std::string& sql) const { PQclear(PQexec(link.get(), sql.c_str())); }

    // The order of the members counts: they are destroyed from the last to the first, so the link
    // closes before the cluster and the environment go.
    Environment environment;
    postgres::Cluster cluster;
    postgres::Link link;
};

Setting& setting() {
    static Setting made;
    return made;
}

constexpr const char* kScan = "select k, g, s from \"tarv\".a";

void Scan_tarv(benchmark::State& state) {
    setting();
    // The text variable has one byte more than the 20 characters of column s.
    auto row = Variables::columns({{kHostInteger, 4}, {kHostInteger, 4}, {kHostText, 21}});
    int64_t rows = 0;
    const auto work = [&] {
        if (open_cursor("s1", "c1", kScan) != 0) return;
        Named* cursor = esql_locate("c1", kLocateCursor);
        const Descriptor* columns = row.descriptor();  // bound once, as the driver binds its own
        while (esql_fetch(cursor, columns) == 0) ++rows;
        esql_close(cursor);
    };
    median_of_five(
        state, work, [] {}, kRows);
    if (rows != int64_t{kRows} * 5) state.SkipWithError(esql_status()->parameter);
}

void Scan_libpq(benchmark::State& state) {
    PGconn* link = setting().link.get();
    int64_t rows = 0;
    const auto work = [&] {
        // The final 1 asks for the values in binary form. The whole result is in memory before the
        // loop starts, whereas the cursor above hands over row by row.
        const postgres::Rows read(
            PQexecParams(link, "SELECT k, g, s FROM a", 0, nullptr, nullptr, nullptr, nullptr, 1));
        for (int row = 0; row < read.size(); ++row) {
            benchmark::DoNotOptimize(read.value(row, 0)->size() + read.value(row, 1)->size() +
                                     read.value(row, 2)->size());
        }
        rows += read.size();
    };
    median_of_five(
        state, work, [] {}, kRows);
    if (rows != int64_t{kRows} * 5) state.SkipWithError("rows are missing");
}

void KeyedReads_tarv(benchmark::State& state) {
    setting();
    auto row = Variables::columns({{kHostInteger, 4}, {kHostText, 21}});
    Variables key({int32_t{0}});
    int64_t found = 0;
    // The statement is prepared and its cursor declared once, so the timed part of a read is only
    // open, fetch and close, as the libpq side times only the execution of its prepared statement.
    esql_prepare("s2", "select g, s from \"tarv\".a where k = ?");
    Named* cursor = esql_locate("c2", kLocateNewCursor);
    esql_declare(cursor, "c2", esql_locate("s2", kLocateDeclaredStatement), 0);
    const auto work = [&] {
        for (int32_t read = 0; read < kReads; ++read) {
            // Steps of 7 spread the reads over the table: keys 0, 7, 14 and so on up to 69,993.
            // That is below kRows, so the keys of one run are all different and all present.
            key.set(0, read * 7 % kRows);
            esql_open(cursor, key.descriptor(), 1);
            found += esql_fetch(cursor, row.descriptor()) == 0;
            esql_close(cursor);
        }
    };
    median_of_five(
        state, work, [] {}, kReads);
    if (found != int64_t{kReads} * 5) state.SkipWithError(esql_status()->parameter);
}

void KeyedReads_libpq(benchmark::State& state) {
    PGconn* link = setting().link.get();
    // No parameter types are given, so the server infers an integer from the comparison with k.
    // The key can therefore be sent as text, while the rows come back in binary.
    PQclear(PQprepare(link, "read_a", "SELECT g, s FROM a WHERE k = $1", 0, nullptr));
    int64_t found = 0;
    const auto work = [&] {
        for (int32_t read = 0; read < kReads; ++read) {
            const std::string key = std::to_string(read * 7 % kRows);
            const char* parameters[] = {key.c_str()};
            const postgres::Rows rows(PQexecPrepared(link, "read_a", 1, parameters, nullptr, nullptr, 1));
            // The unique index on k allows at most one row per key, so the sum counts the keys
            // found.
            found += rows.size();
        }
    };
    median_of_five(
        state, work, [] {}, kReads);
    if (found != int64_t{kReads} * 5) state.SkipWithError("rows are missing");
}

void Put_tarv(benchmark::State& state) {
    Setting& made = setting();
    Variables values({int32_t{0}, int32_t{0}, std::string(20, ' ')});
    int32_t failures = 0;
    esql_prepare("s3", "insert into \"tarv\".c (k, g, s) values (?, ?, ?)");
    Named* cursor = esql_locate("c3", kLocateNewCursor);
    esql_declare(cursor, "c3", esql_locate("s3", kLocateDeclaredStatement), 0);
    const auto work = [&] {
        // One transaction spans all the rows of a run.
        esql_begin_work();
        esql_open(cursor, nullptr, 0);
        for (int32_t k = 0; k < kRows; ++k) {
            values.set(0, k);
            values.set(1, k % 7);
            // The number is left-aligned and filled up to the column's width: 42 becomes "42" and
            // 18 spaces.
            values.set(2, formatted("%-20d", k));
            failures += esql_put(cursor, values.descriptor()) != 0;
        }
        // An insert cursor may still hold rows back when the last put returns, so an insert can
        // fail as late as here, and the results of close and commit count as well.
        failures += esql_close(cursor) != 0;
        failures += esql_commit_work() != 0;
    };
    // The rows are deleted over the libpq link, a different connection from the one that put them,
    // so it sees them only because the work has committed. Table c has no unique index: rows left
    // behind would not make the inserts fail, but the table would grow from run to run.
    median_of_five(
        state, work, [&] { made.execute("DELETE FROM c"); }, kRows);
    if (failures != 0) state.SkipWithError(esql_status()->parameter);
}

/// The same rows in pipelined batches of prepared inserts, in text, as the stand-in sends them.
void Put_libpq(benchmark::State& state) {
    PGconn* link = setting().link.get();
    PQclear(PQprepare(link, "insert_c", "INSERT INTO c (k, g, s) VALUES ($1, $2, stored($3))", 0, nullptr));
    int32_t failures = 0;
    // The values match those of Put_tarv: key 9 gives "9", "2" and "9" followed by 19 spaces.
    const auto row = [](int32_t key) {
        return std::vector<std::string>{std::to_string(key), std::to_string(key % 7), formatted("%-20d", key)};
    };
    // With kBatch at 1000, the 100,000 rows make 100 batches.
    const auto work = [&] { failures += insert_pipelined(link, "insert_c", kRows, kBatch, row); };
    median_of_five(
        state, work, [&] { setting().execute("DELETE FROM c"); }, kRows);
    if (failures != 0) state.SkipWithError("an insert failed");
}

// One iteration is enough for each benchmark, because the repetition happens inside
// median_of_five, and manual timing keeps the work around it out of the figure.
BENCHMARK(Scan_tarv)->Name("Scan/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Scan_libpq)->Name("Scan/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyedReads_tarv)->Name("KeyedReads/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyedReads_libpq)->Name("KeyedReads/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Put_tarv)->Name("Put/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Put_libpq)->Name("Put/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv::test
