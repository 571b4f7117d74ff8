// A join and a grouping over 100,000 rows, fetched in arrays of 64 through the OCI stand-in, beside the same SQL
// straight through libpq, the two by turns, five times each, each giving its median; and 100,000 rows inserted in
// arrays of 64, beside pipelined batches of prepared inserts. The label of a query gives the processor time of a run
// on either side, this process's and its PostgreSQL backend's, which a loaded machine moves less than the time on the
// clock.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "measures/median_of_five.h"
#include "standins/oci/session.h"
#include "standins/postgres/cluster.h"
#include "standins/postgres/pipeline.h"
#include "support/environment.h"
#include "support/postgres/pipelined_inserts.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr int32_t kRows = 100'000;
constexpr uint32_t kArray = 64;
constexpr size_t kText = 20;

/// The environment, its database "oracle" with the tables own.a and own.b of kRows rows each, made once; and a
/// libpq connection to that database.
struct Setting {
    Setting() {
        OciStatement make(session);
        for (const char* sql : {"CREATE TABLE own.a (k NUMBER not null, g NUMBER not null, s CHAR(20) not null)",
                                "CREATE TABLE own.b (k NUMBER not null, w VARCHAR2(20) not null)",
                                "CREATE TABLE own.c (k NUMBER not null, v NUMBER not null, s CHAR(20) not null)",
                                "CREATE UNIQUE INDEX a$idx1 ON own.a (k)", "CREATE UNIQUE INDEX b$idx1 ON own.b (k)"}) {
            make.prepare(sql);
            make.execute(1);
        }
        link.reset(PQconnectdb((cluster.address() + " dbname=oracle").c_str()));
        execute(
            formatted("INSERT INTO own.a SELECT k, k %% 100, rpad(k::text, 20) FROM generate_series(0, %d) k;"
                      "INSERT INTO own.b SELECT k, 'w' || k FROM generate_series(0, %d) k; ANALYZE",
                      kRows - 1, kRows - 1));
    }

    void execute(const std::string& sql) const { PQclear(PQexec(link.get(), sql.c_str())); }

    Environment environment;
    OciSession session;
    postgres::Cluster cluster;
    postgres::Link link;  // to the database of the session
};

Setting& setting() {
    static Setting made;
    return made;
}

/// The processor time that the process `pid` has spent so far, from its line in /proc.
double backend_seconds(int64_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) return 0;
    // Behind the name: the state, then 10 fields up to the user time and the system time, in ticks of 1/100 s.
    std::istringstream fields(line.substr(name_end + 2));
    std::string skipped;
    for (int field = 0; field < 11; ++field) fields >> skipped;
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / 100;
}

/// One side of a comparison: its five runs on the clock and the processor time that this process and the backend
/// `pid` spent in them.
struct Side {
    void run(const std::function<void()>& work) {
        const std::clock_t client = std::clock();
        const double server = backend_seconds(pid);
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        client_seconds += static_cast<double>(std::clock() - client) / CLOCKS_PER_SEC;
        server_seconds += backend_seconds(pid) - server;
    }
    double median() const {
        std::vector<double> sorted = seconds;
        std::ranges::sort(sorted);
        return sorted[sorted.size() / 2];
    }
    std::string label() const {
        const auto runs = static_cast<double>(seconds.size());
        return formatted("cpu a run: client %.0f ms, backend %.0f ms", client_seconds * 1000 / runs,
                         server_seconds * 1000 / runs);
    }

    int64_t pid = 0;
    std::vector<double> seconds;
    double client_seconds = 0, server_seconds = 0;
    int64_t rows = 0;
};

/// The process id of the backend that serves the OCI session.
int64_t oci_backend(OciSession& session) {
    OciStatement query(session);
    query.prepare("SELECT pg_backend_pid() FROM dual");
    query.define(1, int64_t{});
    if (query.execute() != 0 || query.fetch() != 0) return 0;
    const std::optional<Value> pid = query.output(0);
    return pid ? std::get<int64_t>(*pid) : 0;
}

constexpr const char* kJoin = "SELECT a.k, a.s, b.w FROM own.a a, own.b b WHERE a.k = b.k";
constexpr const char* kGrouping = "SELECT a.g, count(*), sum(a.k) FROM own.a a GROUP BY a.g";

/// A query run by turns through the OCI stand-in and through libpq, five times each, so that a change in the
/// machine's load falls on both sides alike.
struct Comparison {
    Side oci, libpq;
};

/// Fetches the query in arrays into a number, a text and another number or text, as the driver defines them.
Comparison compare(const char* sql) {
    Setting& made = setting();
    Comparison compared;
    OciStatement query(made.session);
    query.prepare(sql);
    query.define(1, int64_t{}, 0, kArray);
    query.define(2, std::string(), kText, kArray, SQLT_AFC);
    query.define(3, std::string(), kText, kArray, SQLT_AFC);
    compared.oci.pid = oci_backend(made.session);
    const auto through_oci = [&] {
        if (query.execute() != 0) return;
        for (int32_t result = 0; result == 0;) {
            const uint32_t before = query.row_count();
            result = query.fetch(kArray);
            compared.oci.rows += query.row_count() - before;
        }
    };
    PGconn* link = made.link.get();
    PQclear(PQexec(link, "SET search_path = own, oracle, pg_catalog"));
    compared.libpq.pid = PQbackendPID(link);
    const auto through_libpq = [&] {
        const postgres::Rows read(PQexecParams(link, sql, 0, nullptr, nullptr, nullptr, nullptr, 1));
        for (int row = 0; row < read.size(); ++row) {
            benchmark::DoNotOptimize(read.value(row, 0)->size() + read.value(row, 1)->size() +
                                     read.value(row, 2)->size());
        }
        compared.libpq.rows += read.size();
    };
    for (int run = 0; run < 5; ++run) {
        compared.oci.run(through_oci);
        compared.libpq.run(through_libpq);
    }
    return compared;
}

const Comparison& compared(const char* sql) {
    static std::map<const char*, Comparison> made;
    auto found = made.find(sql);
    if (found == made.end()) found = made.emplace(sql, compare(sql)).first;
    return found->second;
}

void report(benchmark::State& state, const Side& side, int64_t expected) {
    for (auto _ : state) state.SetIterationTime(side.median());
    state.SetItemsProcessed(kRows);
    state.SetLabel(side.label());
    if (side.rows != expected * 5) {
        state.SkipWithError(("rows are missing: " + setting().session.message).c_str());
    }
}

void Join_tarv(benchmark::State& state) {
    report(state, compared(kJoin).oci, kRows);
}
void Join_libpq(benchmark::State& state) {
    report(state, compared(kJoin).libpq, kRows);
}
void Grouping_tarv(benchmark::State& state) {
    report(state, compared(kGrouping).oci, 100);
}
void Grouping_libpq(benchmark::State& state) {
    report(state, compared(kGrouping).libpq, 100);
}

void ArrayInsert_tarv(benchmark::State& state) {
    Setting& made = setting();
    std::vector<Value> keys(kArray, int64_t{}), values(kArray, int64_t{}), texts(kArray, std::string(kText, ' '));
    int32_t failures = 0;
    const auto work = [&] {
        for (int32_t base = 0; base < kRows; base += kArray) {
            const uint32_t count = std::min<uint32_t>(kArray, kRows - base);
            for (uint32_t row = 0; row < count; ++row) {
                keys[row] = int64_t{base + static_cast<int32_t>(row)};
                values[row] = int64_t{(base + row) % 7};
                texts[row] = formatted("%-20d", base + static_cast<int32_t>(row));
            }
            OciStatement insert(made.session);  // whose binds take this batch's values
            insert.prepare("INSERT INTO own.c (k,v,s) VALUES (:1,:2,:3)");
            insert.bind(":1", keys);
            insert.bind(":2", values);
            insert.bind(":3", texts);
            failures += insert.execute(count) != 0;
        }
        made.session.commit();
    };
    median_of_five(
        state, work, [&] { made.execute("DELETE FROM own.c"); }, kRows);
    if (failures != 0) state.SkipWithError(("an insert failed: " + made.session.message).c_str());
}

/// The same rows in pipelined batches of 64 prepared inserts, in text, as the stand-in sends them.
void ArrayInsert_libpq(benchmark::State& state) {
    PGconn* link = setting().link.get();
    PQclear(PQprepare(link, "insert_c", "INSERT INTO own.c (k,v,s) VALUES ($1,$2,$3)", 0, nullptr));
    int32_t failures = 0;
    const auto row = [](int32_t key) {
        return std::vector<std::string>{std::to_string(key), std::to_string(key % 7), formatted("%-20d", key)};
    };
    const auto work = [&] { failures += insert_pipelined(link, "insert_c", kRows, kArray, row); };
    median_of_five(
        state, work, [] { setting().execute("DELETE FROM own.c"); }, kRows);
    if (failures != 0) state.SkipWithError("an insert failed");
}

BENCHMARK(Join_tarv)->Name("Join/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Join_libpq)->Name("Join/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Grouping_tarv)->Name("Grouping/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Grouping_libpq)->Name("Grouping/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayInsert_tarv)->Name("ArrayInsert/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayInsert_libpq)->Name("ArrayInsert/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv::test
