// 4GL programs on a table, beside the same work straight through libpq on the same server.
// TARV_ROWS sets the size of the table. Each program also runs on a tenth of it, where its requests are counted;
// "growth" is the cost of a row in the whole table over its cost there.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "direct_work.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr int32_t kDefaultRows = 100000, kFraction = 10;

/// The rows that the client asks for at once, and the driver then takes from the database.
using Resources = std::string_view;
constexpr Resources kDefaults = "";
constexpr Resources kSetsOf100 = "ssts_set_rows:100\nrds_full:100\ndb2_max_array_size:100\n";

struct Case {
    const char* name;
    const char* kind;  // for work.src
    DirectWork* direct;
    Resources resources = kDefaults;

    int32_t rows_before(int32_t rows) const { return direct == insert_items ? 0 : rows; }
};

constexpr Case kCases[] = {
    {"insert", "insert", insert_items},
    {"buffered insert", "buffered insert", insert_items},
    {"keyed read", "keyed read", read_by_key},
    {"db.next, sets of 3", "db.next", scan_items},
    {"db.next, sets of 100", "db.next", scan_items, kSetsOf100},
    {"db.next by name, 3", "db.next by name", scan_by_name},
    {"select, sets of 5", "select", scan_items},
    {"select, sets of 100", "select", scan_items, kSetsOf100},
    {"read-modify-write", "read and write", read_and_write},
    {"join, sets of 5", "join", join_suppliers},
    {"join, sets of 100", "join", join_suppliers, kSetsOf100},
};

struct Placement {
    const char* name;
    const char* server;
    const char* peer;  // who gets the requests that leave the runtime
};

constexpr Placement kPlacements[] = {{"pipe", "db2", "driver"}, {"in-process", "db2lib", "server"}};

struct Measurement {
    int64_t result = 0;
    double seconds = 0;
};

class Workbench {
public:
    Workbench() {
        const std::string here = source_path("bench/db/");
        std::filesystem::copy(here + "dictionary", environment_.path("application"),
                              std::filesystem::copy_options::recursive);
        install_program(environment_, "work", read_file(here + "work.src"));
        run_runtime(environment_, {"./work", "create", "0"});
    }

    Measurement run_in_4gl(const Case& work, const Placement& placement, int32_t rows) const {
        prepare(work, placement, rows);
        const ProgramResult run = run_runtime(environment_, {"./work", work.kind, std::to_string(rows)});
        Measurement measured;
        if (!(std::istringstream(run.output) >> measured.result >> measured.seconds)) {
            throw std::runtime_error(run.output + environment_.logs());
        }
        measured.seconds = std::max(measured.seconds, 1.0) / 1000;
        return measured;
    }

    /// Without those of logging on and off.
    int64_t count_requests(const Case& work, const Placement& placement, int32_t rows) const {
        prepare(work, placement, rows);
        const int64_t idle = count_sends("nothing", rows);
        return count_sends(work.kind, rows) - idle;
    }

    Measurement run_directly(const Case& work, int32_t rows) const {
        const DirectConnection database;
        fill_tables(database, work.rows_before(rows));
        const auto start = std::chrono::steady_clock::now();
        const int64_t result = work.direct(database, rows);
        return {result, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
    }

private:
    void prepare(const Case& work, const Placement& placement, int32_t rows) const {
        environment_.write("lib/tabledef6.2", formatted("*:*:%s\n", placement.server));
        environment_.write("lib/defaults/db_resource", resources_ + std::string(work.resources));
        fill_tables(DirectConnection(), work.rows_before(rows));
    }

    int64_t count_sends(const char* kind, int32_t rows) const {
        const ProgramResult run =
            run_program({.program = "strace",
                         .arguments = {"-qq", "--trace=sendto", "--signal=none", "bin/ntvekta", "-server", "-install",
                                       "./work", kind, std::to_string(rows)},
                         .directory = environment_.root()});
        if (run.status != 0) throw std::runtime_error(run.errors);
        return std::ranges::count_if(split_lines(run.errors), [](auto call) { return call.starts_with("sendto("); });
    }

    Environment environment_;
    std::string resources_ = environment_.read("lib/defaults/db_resource");
};

const Workbench& workbench() {
    static const Workbench instance;
    return instance;
}

int32_t table_size() {
    const char* given = platform::get_variable("TARV_ROWS");
    return given ? parse_integer<int32_t>(given).value() : kDefaultRows;
}

void time_program(benchmark::State& state, const Case& work, const Placement& placement) try {
    const int32_t rows = table_size(), few = rows / kFraction;
    const Measurement small = workbench().run_in_4gl(work, placement, few);
    if (small.result != workbench().run_directly(work, few).result) state.SkipWithError("the results differ");
    const int64_t requests = workbench().count_requests(work, placement, few);
    for (auto _ : state) {
        const Measurement whole = workbench().run_in_4gl(work, placement, rows);
        state.SetIterationTime(whole.seconds);
        state.SetLabel(formatted("%.3f requests a row to the %s; growth %.2f", 1.0 * requests / few, placement.peer,
                                 whole.seconds / small.seconds / kFraction));
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

void time_direct_work(benchmark::State& state, const Case& work) try {
    for (auto _ : state) state.SetIterationTime(workbench().run_directly(work, table_size()).seconds);
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

/// The yardstick is taken anew beside each measurement, as the machine's load may change.
bool register_benchmarks() {
    for (const Case& work : kCases) {
        for (const Placement& placement : kPlacements) {
            const std::string name = formatted("%s, %s/", work.name, placement.name);
            for (auto* registered :
                 {benchmark::RegisterBenchmark((name + "tarv").c_str(), time_program, work, placement),
                  benchmark::RegisterBenchmark((name + "libpq").c_str(), time_direct_work, work)}) {
                registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}

[[maybe_unused]] const bool registered = register_benchmarks();

}  // namespace
}  // namespace tarv::test
