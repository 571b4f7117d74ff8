// A scan of a table of 10,000 rows through the QDB fetch, beside the same scan straight through libpq.

#include <benchmark/benchmark.h>

#include "driver/agent/qdb_fetch.h"
#include "driver/db2/db2_test.h"
#include "driver/framework/dictionary/columns.h"
#include "support/postgres/direct_connection.h"
#include "util/strings.h"

namespace tarv::driver::test {
namespace {

// Both benchmarks read one table that a function-local static fills on first use, before the timed
// loop of whichever runs first. The rows go in through the driver's own insert and are committed,
// so that LibpqScan can see them over its separate connection. Each scan hands what it reads of
// every value to DoNotOptimize and reports its rows as items, which makes the two rates
// comparable.
constexpr int32_t kRows = 10'000;

/// The driver in this process, on a table of integers, reals, dates and texts.
class ScannedTable : public Db2Test {
public:
    ScannedTable() {
        connect("db2_array_insert:1\n");
        dbs_table& table = create(describe(
            "tcbch001",
            {kKey, {"amount", QDM_DOUBLE}, {"date", QDM_DATE}, {"name", QDM_STRING, 30}, {"code", QDM_STRING, 6}}));
        for (int32_t key = 1; key <= kRows; ++key) {
            std::string row = row_of(table.dd, {key});
            const auto put = [&](std::string_view name, std::string_view value) {
                const dbs_column& column = *dbs_dd_find_column(table.dd, name);
                // The value is padded to the column's size, so the replacement leaves the row's
                // length and the offsets of the other columns as they were. "C7", for instance, is
                // filled up with spaces, while a number is filled up with zero bytes.
                row.replace(column.offset, column.size, padded(value, column.size, is_text(column.type) ? ' ' : '\0'));
            };
            const double amount = key * 1.25;
            put("amount", {reinterpret_cast<const char*>(&amount), sizeof amount});
            std::string date;
            // The remainder keeps the day numbers between 730,000 and 730,364: key 364 gives the
            // last of them and key 365 starts again at 730,000.
            ByteWriter(date).write<int32_t>(730'000 + key % 365);
            put("date", date);
            put("name", "item number " + std::to_string(key));
            put("code", "C" + std::to_string(key % 1000));
            insert(table, row);
        }
        end(D_COMMIT);
    }

    int32_t session_id() const { return s_id; }

    // GoogleTest leaves this pure virtual, so the fixture needs a body to be created outside a
    // test.
    void TestBody() override {}
};

ScannedTable& scanned_table() {
    static ScannedTable table;
    return table;
}

void QdbFetchScan(benchmark::State& state) {
    ScannedTable& table = scanned_table();
    SQLRSQDBFetch fetch("tcbch001", 100, nullptr);
    SQLPrepareContext context(0, 1);
    fetch.Prepare(context);
    fetch.Attach(table.session_id());
    const int32_t columns = fetch.NumResultCols();
    int64_t rows = 0;
    for (auto _ : state) {
        fetch.Exec();
        while (fetch.Fetch() != 0) {
            for (int32_t i = 0; i < columns; ++i) benchmark::DoNotOptimize(fetch.GetValueStoreAddr(i)->GetLength());
            ++rows;
        }
    }
    fetch.Close();
    // The count runs on over the iterations, so three of them must have fetched 30,000 rows.
    if (rows != kRows * state.iterations()) state.SkipWithError("rows are missing");
    state.SetItemsProcessed(rows);
}

void LibpqScan(benchmark::State& state) {
    scanned_table();
    const tarv::test::DirectConnection direct;
    int64_t rows = 0;
    for (auto _ : state) {
        const postgres::Rows result =
            direct.execute("SELECT t_amount,t_code,t_date,t_key,t_name,t_refcntd,t_refcntu FROM tarv.ttcbch001100");
        for (int row = 0; row < result.size(); ++row) {
            for (int column = 0; column < result.width(); ++column) {
                benchmark::DoNotOptimize(PQgetvalue(result.result(), row, column));
            }
            ++rows;
        }
    }
    state.SetItemsProcessed(rows);
}

BENCHMARK(QdbFetchScan)->Unit(benchmark::kMillisecond);
BENCHMARK(LibpqScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv::driver::test
