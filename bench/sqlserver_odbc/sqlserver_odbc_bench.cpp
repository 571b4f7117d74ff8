// 100,000 rows inserted in arrays of 64 and scanned in rowsets of 64 through unixODBC and the driver "SQL Server",
// beside the same through PostgreSQL's own ODBC driver and straight through libpq, pipelined in the same batches.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include "measures/median_of_five.h"
#include "standins/postgres/cluster.h"
#include "support/odbc/odbc_session.h"
#include "support/postgres/direct_connection.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

// Times bulk insertion and full scans of one three-column table over three routes to a database.
// All cases share one Setting, made on first use; an ODBC case opens a Connected on it, binds its
// arrays once and hands median_of_five a repeatable piece of work, while the libpq cases work over
// the Setting's direct connection. Insertions also hand over a reset that empties the table, and
// scans read rows that fill_for_scans writes once beforehand. Failures inside the work are
// remembered, or show as a wrong row count, and are reported after the measurement.
constexpr int32_t kRows = 100'000;
// The text width is the 20 characters of the column plus the terminating zero. 100,000 rows make
// 1,562 full arrays and a last one of 32, so the code has to cope with a short final batch.
constexpr size_t kArray = 64, kText = 21;
constexpr const char* kPostgresDriver = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

/// The environment and its server, made once for all cases.
struct Setting {
    Setting() {
        install_driver(environment);
        // The optional delays this connection until the body runs, after the cluster has been
        // constructed and the driver installed, although it is declared before the cluster.
        direct.emplace();
    }

    Environment environment;
    std::optional<DirectConnection> direct;
    postgres::Cluster cluster;
};

Setting& setting() {
    static Setting made;
    return made;
}

/// A connection of either ODBC driver, and its table: ours in the database D, PostgreSQL's in tarv.b, emptied unless
/// it is to be read.
struct Connected {
    // Members are built in declaration order, so the Setting exists before the session connects.
    // The server name is cut from the cluster's address, 15 characters from offset 5, and so
    // depends on the layout of that address.
    explicit Connected(bool ours, bool reads = false)
        : made(setting()),
          session(ours ? "Driver={SQL Server};SERVER=(local)"
                       : formatted("Driver=%s;Servername=%s;Port=5432;Database=postgres;UID=tarv;"
                                   "UseServerSidePrepare=1;UseDeclareFetch=0",
                                   kPostgresDriver, setting().cluster.address().substr(5, 15).c_str()),
                  ours ? "D" : ""),
          table(ours ? "dbo.b" : "tarv.b") {
        const std::string definition = ours ? "CREATE TABLE dbo.b (k INTEGER NOT NULL,v INTEGER NOT NULL,s CHAR(20) "
                                              "NOT NULL)"
                                            : "CREATE TABLE tarv.b (k integer NOT NULL, v integer NOT NULL, s "
                                              "char(20) NOT NULL)";
        if (!ours) {
            // ODBC commits each statement by default. Turned off, all the batches of a pass share
            // one transaction, which commit() ends. The integer travels in the pointer argument,
            // as ODBC wants for such attributes.
            SQLSetConnectAttr(session.handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
            session.run("CREATE SCHEMA IF NOT EXISTS tarv");
        }
        session.run(definition);
        if (!reads) session.run("DELETE FROM " + table);
        session.commit();
    }

    Setting& made;  // before the session, which needs the driver installed
    OdbcSession session;
    std::string table;
};

void insert_through_odbc(benchmark::State& state, bool ours) {
    Connected connected(ours);
    if (!connected.session.connected.ok()) return state.SkipWithError(connected.session.connected.message.c_str());
    OdbcStatement insert(connected.session.handle);
    std::array<int32_t, kArray> keys{}, values{};
    std::array<char, kArray * kText> texts{};
    std::array<SQLLEN, kArray> lengths{};
    const std::string sql = "INSERT INTO " + connected.table + " (k,v,s) VALUES (?,?,?)";
    SQLPrepare(insert.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // The binding is by column: the driver reads these addresses at every SQLExecute, so the
    // arrays must stay in place while work refills them. Integers lie 4 bytes apart; texts lie
    // kText apart, so row 3 starts at byte 63.
    SQLBindParameter(insert.handle, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys.data(), 0, nullptr);
    SQLBindParameter(insert.handle, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values.data(), 0, nullptr);
    SQLBindParameter(insert.handle, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, texts.data(), kText,
                     lengths.data());
    bool failed = false;
    const auto work = [&] {
        for (int32_t base = 0; base < kRows; base += kArray) {
            const size_t count = std::min<size_t>(kArray, kRows - base);
            for (size_t row = 0; row < count; ++row) {
                keys[row] = base + static_cast<int32_t>(row);
                values[row] = keys[row] % 7;
                // Key 130 becomes "130" and 17 blanks, with value 130 % 7 = 4. The length of 20
                // leaves out the terminating zero.
                std::snprintf(&texts[row * kText], kText, "%-20d", keys[row]);
                lengths[row] = 20;
            }
            // The size stays with the statement, so it is set for every batch: the last one, from
            // base 99,968, lowers it to 32, and the next pass has to raise it to 64 again.
            SQLSetStmtAttr(insert.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(count), 0);
            failed |= !insert.check(SQLExecute(insert.handle)).ok();
        }
        connected.session.commit();
    };
    median_of_five(
        state, work,
        [&] {
            connected.session.run("DELETE FROM " + connected.table);
            connected.session.commit();
        },
        kRows);
    if (failed) state.SkipWithError("an insert failed");
}

void ArrayInsert_tarv(benchmark::State& state) {
    insert_through_odbc(state, true);
}

void ArrayInsert_psqlodbc(benchmark::State& state) {
    insert_through_odbc(state, false);
}

/// The rows of the scans: ours with their texts in the form that our driver stores, the others' plain.
void fill_for_scans() {
    static bool filled = false;
    // The first call gets false and fills; later calls return at once. An insertion case run after
    // that would delete these rows, and they would not be written again.
    if (std::exchange(filled, true)) return;
    for (const bool ours : {true, false}) {
        // Connected creates and empties the table and commits, so that the direct connection, a
        // different session, can see it and fill it.
        Connected connected(ours);
        const std::string sql = formatted("INSERT INTO %s (k,v,s) SELECT k, k %% 7, %s FROM generate_series(0, %d) k",
                                          ours ? "\"D.dbo\".b" : "tarv.b",
                                          ours ? "msql.stored(rpad(k::text, 20))" : "rpad(k::text, 20)", kRows - 1);
        setting().direct->execute(sql);
    }
}

void scan_through_odbc(benchmark::State& state, bool ours) {
    fill_for_scans();
    Connected connected(ours, true);
    OdbcStatement select(connected.session.handle);
    std::array<int32_t, kArray> keys{}, values{};
    std::array<char, kArray * kText> texts{};
    std::array<SQLLEN, kArray> lengths{};
    SQLULEN fetched = 0;
    SQLSetStmtAttr(select.handle, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArray), 0);
    // The driver writes the number of rows of each rowset here: 64, and 32 for the last. A
    // successful fetch brings at least one row, which keeps the index fetched - 1 valid below.
    SQLSetStmtAttr(select.handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(select.handle, 1, SQL_C_LONG, keys.data(), 0, nullptr);
    SQLBindCol(select.handle, 2, SQL_C_LONG, values.data(), 0, nullptr);
    SQLBindCol(select.handle, 3, SQL_C_CHAR, texts.data(), kText, lengths.data());
    const std::string sql = "SELECT a.k,a.v,a.s FROM " + connected.table + " a";
    int64_t rows = 0;
    const auto work = [&] {
        if (!select.run(sql).ok()) return;
        while (SQL_SUCCEEDED(SQLFetch(select.handle))) {
            rows += static_cast<int64_t>(fetched);
            benchmark::DoNotOptimize(keys[fetched - 1] + texts[0]);
        }
        // Closes the cursor but keeps the column bindings, so the next pass can run the query on
        // the same statement.
        SQLFreeStmt(select.handle, SQL_CLOSE);
        connected.session.commit();
    };
    median_of_five(
        state, work, [] {}, kRows);
    // The count runs on over all five passes, so a complete measurement gives 500,000. A query
    // that fails or a fetch that stops early shows up here.
    if (rows != int64_t{kRows} * 5) state.SkipWithError("rows are missing");
}

void ArrayScan_tarv(benchmark::State& state) {
    scan_through_odbc(state, true);
}

void ArrayScan_psqlodbc(benchmark::State& state) {
    scan_through_odbc(state, false);
}

/// The same rows in pipelined batches of 64 prepared inserts, in binary, as our driver sends them.
void ArrayInsert_libpq(benchmark::State& state) {
    Connected connected(false);
    PGconn* link = setting().direct->link();
    // Prepared before pipeline mode begins, because libpq refuses its synchronous calls there.
    // With no types given, the server infers them from the columns.
    PQclear(PQprepare(link, "insert_b", "INSERT INTO tarv.b (k,v,s) VALUES ($1,$2,$3)", 0, nullptr));
    PQenterPipelineMode(link);
    bool failed_result = false;
    const auto work = [&] {
        // Without an explicit transaction, each sync would commit its own batch. The result of
        // BEGIN arrives with the first batch's answers.
        PQsendQueryParams(link, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        for (int32_t base = 0; base < kRows; base += kArray) {
            const int32_t count = std::min<int32_t>(kArray, kRows - base);
            for (int32_t key = base; key < base + count; ++key) {
                std::string k, v;
                ByteWriter(k).write<int32_t>(key);
                ByteWriter(v).write<int32_t>(key % 7);
                const std::string s = formatted("%-20d", key);
                const char* parameters[] = {k.data(), v.data(), s.data()};
                const int lengths[] = {4, 4, 20}, formats[] = {1, 1, 0};
                // libpq copies the parameters into its own buffer, so the strings may end with
                // each turn. The two integers go as 4 binary bytes, the text as a zero-terminated
                // string whose length is ignored.
                PQsendQueryPrepared(link, "insert_b", 3, parameters, lengths, formats, 1);
            }
            PQpipelineSync(link);
            // The loop ends only at the sync: answer stays 0 until then and jumps to count + 2,
            // which is 66 for a full batch and past the highest bound, 65. Null results merely
            // separate the answers of two statements and are skipped.
            for (int32_t answer = 0; answer <= count + (base == 0);) {
                PGresult* result = PQgetResult(link);
                if (!result) continue;
                if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) answer = count + 2;
                if (PQresultStatus(result) == PGRES_FATAL_ERROR) failed_result = true;
                PQclear(result);
            }
        }
        PQsendQueryParams(link, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQpipelineSync(link);
        for (bool synced = false; !synced;) {
            PGresult* result = PQgetResult(link);
            if (result) synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
            // PQclear accepts null, so the separators need no case of their own here.
            PQclear(result);
        }
    };
    median_of_five(
        state, work,
        [&] {
            // Leaving pipeline mode succeeds only once every result has been read, which work
            // ensures by reading up to its last sync.
            PQexitPipelineMode(link);
            setting().direct->execute("DELETE FROM tarv.b");
            PQenterPipelineMode(link);
        },
        kRows);
    PQexitPipelineMode(link);
    // The connection outlives this case, and so would the prepared name; preparing it a second
    // time would then fail.
    PQclear(PQexec(link, "DEALLOCATE insert_b"));
    if (failed_result) state.SkipWithError("an insert failed");
}

void ArrayScan_libpq(benchmark::State& state) {
    fill_for_scans();
    int64_t rows = 0;
    const auto work = [&] {
        // The last argument asks for binary results. The whole result is held in memory before the
        // loop starts, unlike the rowsets of the ODBC scans.
        PGresult* result = PQexecParams(setting().direct->link(), "SELECT k,v,s FROM tarv.b", 0, nullptr, nullptr,
                                        nullptr, nullptr, 1);
        const postgres::Rows read(result);
        for (int row = 0; row < read.size(); ++row) {
            int32_t key = ByteReader(*read.value(row, 0)).read<int32_t>();
            benchmark::DoNotOptimize(key + ByteReader(*read.value(row, 1)).read<int32_t>() +
                                     read.value(row, 2)->size());
        }
        rows += read.size();
    };
    median_of_five(
        state, work, [] {}, kRows);
    if (rows != int64_t{kRows} * 5) state.SkipWithError("rows are missing");
}

// One iteration suffices, since median_of_five repeats the work itself, and the time reported is
// the one set by hand. Insertions are registered before scans, and by default run in that order,
// so none empties a table that has been filled for scanning.
BENCHMARK(ArrayInsert_tarv)->Name("ArrayInsert/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayInsert_libpq)->Name("ArrayInsert/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayInsert_psqlodbc)
    ->Name("ArrayInsert/psqlodbc")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayScan_tarv)->Name("ArrayScan/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayScan_libpq)->Name("ArrayScan/libpq")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayScan_psqlodbc)
    ->Name("ArrayScan/psqlodbc")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv::test
