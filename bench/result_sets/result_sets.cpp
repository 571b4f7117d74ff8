// Sorting, grouping and packing rows in a result data set, beside the standard containers in memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <vector>

#include "db/query/rds_grouping.h"
#include "db/query/rds_sorted.h"
#include "support/environment.h"

namespace tarv {
namespace {

// With two integers of four bytes in front, a row takes 2 * 4 + 32 = 40 bytes. This layout must
// match the three columns that fill_and_read passes to rds_open.
constexpr rds_column kPayload{RdsType::kPackedText, 32};
constexpr int32_t kGroups = 10000;
using SampleRow = std::array<char, 2 * sizeof(int32_t) + kPayload.size>;

// The fixed seed gives every benchmark of one size the same random sequence. Keys run from 0 to
// distinct_keys - 1, so even the default fits an int32_t.
std::vector<SampleRow> sample_rows(const benchmark::State& state, uint32_t distinct_keys = INT32_MAX) {
    static const test::Environment environment;
    std::mt19937 random(1);
    std::vector<SampleRow> rows(static_cast<size_t>(state.range(0)));
    for (SampleRow& row : rows) {
        // The digits fill the eight bytes of the two integer columns, and "some text" starts the
        // payload. The key is written afterwards, since the text would otherwise overwrite it.
        put_text(row, "12345678some text");
        put_integer(QDM_LONG, row, static_cast<int32_t>(random() % distinct_keys));
    }
    return rows;
}

// Reads the key back from where sample_rows put it, for the containers that need it apart from the
// row.
int32_t key_of(const SampleRow& row) {
    return get_integer(QDM_LONG, row);
}

/// Fills a set with `add`, and reads it.
void fill_and_read(benchmark::State& state, const std::vector<SampleRow>& rows, uint32_t flags,
                   bool (*add)(qp_rds&, ConstRow)) {
    // Each round opens a new set, so opening and releasing it are timed along with filling and
    // reading.
    for (auto _ : state) {
        const auto set = rds_open({kRdsLongColumn, kRdsLongColumn, kPayload}, flags);
        // Order and grouping are set before the first row goes in, because rows are placed as they
        // are added.
        set->sort_keys = {1};
        set->group = {{1}, {{1, RdsGroupFunction::kCount}}};
        for (const SampleRow& row : rows) {
            if (!add(*set, row)) return state.SkipWithError("a row was not stored");
        }
        // Reading starts from the first row and ends at any result other than kYes.
        for (rds_rewind(*set); rds_fetch_next(*set) == QpResult::kYes;) benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sort_set(benchmark::State& state) {
    fill_and_read(state, sample_rows(state), kRdsSorted, rds_insert_sorted);
}

// 300,000 rows over 10,000 keys make about 30 rows a group. The lambda captures nothing, so it
// converts to the plain function pointer that fill_and_read takes.
void group_set(benchmark::State& state) {
    fill_and_read(state, sample_rows(state, kGroups), kRdsSorted,
                  [](qp_rds& set, ConstRow row) { return rds_insert_index(set, row); });
}

void pack_set(benchmark::State& state) {
    fill_and_read(state, sample_rows(state), kRdsPacked, rds_put_row);
}

// A multimap keeps rows with equal keys, so no row is lost to a duplicate.
void sort_multimap(benchmark::State& state) {
    const auto rows = sample_rows(state);
    for (auto _ : state) {
        std::multimap<int32_t, SampleRow> sorted;
        for (const SampleRow& row : rows) sorted.emplace(key_of(row), row);
        benchmark::DoNotOptimize(sorted);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A key's count starts at zero when operator[] first inserts it.
void group_map(benchmark::State& state) {
    const auto rows = sample_rows(state, kGroups);
    for (auto _ : state) {
        std::map<int32_t, int32_t> counts;
        for (const SampleRow& row : rows) ++counts[key_of(row)];
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(sort_set)->Name("sort_rows/tarv")->Arg(10000)->Arg(300000)->Arg(1000000);
BENCHMARK(sort_multimap)->Name("sort_rows/multimap")->Arg(10000)->Arg(300000)->Arg(1000000);
BENCHMARK(group_set)->Name("group_rows/tarv")->Arg(300000);
BENCHMARK(group_map)->Name("group_rows/map")->Arg(300000);
BENCHMARK(pack_set)->Name("pack_rows/tarv")->Arg(300000);

}  // namespace
}  // namespace tarv
