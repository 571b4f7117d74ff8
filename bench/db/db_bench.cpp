// 4GL programs on a table, beside the same work straight through libpq on the same server.
// TARV_ROWS sets the size of the table. Each program also runs on a tenth of it, where its requests are counted;
// "growth" is the cost of a row in the whole table over its cost there. A read of a small table is done again, for
// the clock, until it has touched 100,000 rows, and so is the work of libpq beside it.
// The queries of queries.src run on a table of their own size, each in SQL dialect 6 (the statement engine) beside
// the same program in dialect 5 (the classic query processor) and libpq. Some run in dialect 6 both in-process and
// through a driver program's SQL agent over a pipe (ours), beside libpq; over the pipe each counts the requests
// to the driver. The optimiser's queries run in ANSI mode, which hands them whole to the database, beside libpq, the
// statement engine's normal mode and the classic query processor, in-process and over the pipe.
// Shapes of query run in dialect 6 on tables of 1,000, 10,000 and 100,000 items, in-process and over the pipe,
// beside the same SQL prepared once through libpq and run by SQLite on the same rows: the four in turn, five times,
// and each gives its median; a shape is measured only where a benchmark of it is chosen. A round is of as many queries
// as the faster of the runtime's two roads takes 60 ms for, which the programs find out first, as their clock counts
// whole milliseconds. Each also runs once, and then once more than about 100,000 rows' worth of queries, with the
// server logging every statement and the plan of every execution,
// and the label tells what the server did for one query of ours and of libpq: the plans it ran, the sorts in them,
// the statements it was sent and the milliseconds it spent on them, and the CPU that the runtime spent on a query,
// beyond what its program spends when it runs none; over the pipe also the requests of a query to the driver. Beside
// each 4GL program and its libpq, the times that the runtime, or the thread that runs libpq, slept until woken and the
// CPU it spent, a row, beyond what a program that does nothing spends. The system counts a program's own and those of
// the children that it waited for: a driver program that ends after the runtime, as it mostly does, is not counted.
// TARV_PROFILE names a tool and its options, such as "valgrind --tool=callgrind", under which each 4GL program runs
// once more on the whole table before it is measured, and each shape's one query in-process; what the tool prints
// goes to the standard error.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "direct_work.h"
#include "platform/clock.h"
#include "shape_work.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr int32_t kDefaultRows = 100000, kFraction = 10;

/// What a file holds past the first `offset` bytes: the server's log grows by every case, and is read from where the
/// last look left it.
std::string read_from(const std::string& path, std::streamoff offset) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(offset);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
/// A read of a small table is done again until it has touched this many rows, so that the clock can tell its cost.
constexpr int32_t kRowsForTheClock = 100000;

/// The rows that the client asks for at once, and the driver then takes from the database.
using Resources = std::string_view;
constexpr Resources kDefaults = "";
constexpr Resources kSetsOf100 =
    "ssts_set_rows:100\nrds_full:100\ndb2_max_array_size:100\nmsql_max_arrsz:100\nmsql_array_fetch:1\n"
    "ora_max_array_fetch:100\nora_max_array_insert:100\n";

struct Case {
    const char* name;
    const char* kind;  // for work.src
    DirectWork* direct;
    Resources resources = kDefaults;

    int32_t rows_before(int32_t rows) const { return direct == insert_items ? 0 : rows; }
    /// How many times the work is done on a table of `rows`: inserts once, as they fill it.
    int32_t runs(int32_t rows) const { return direct == insert_items ? 1 : std::max(1, kRowsForTheClock / rows); }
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

/// The statement engine reads whole tables, and a keyed read reads the table for each key.
constexpr int32_t kQueryRows = 10000;
constexpr Resources kCacheRows = "tarv_sql_cacherows:200000\n";

struct Query {
    const char* name;
    const char* kind;  // for queries.src
    DirectWork* direct;
    Resources resources = kDefaults;
};

constexpr Query kQueries[] = {
    {"SQL keyed read", "keyed read", read_share_by_key},
    {"SQL range scan", "range scan", scan_range, kCacheRows},
    {"SQL join", "join", join_suppliers},
    {"SQL grouping", "grouping", group_by_supplier, kCacheRows},
};

/// Dialect 6 in-process and over a pipe, with the rows that the client asks the agent for at once.
struct NetworkQuery {
    const char* name;
    const char* kind;  // for queries.src
    DirectWork* direct;
    int32_t rows;  // in the table
    Resources resources;
};

constexpr Resources kFetches5 = "rds_full:5\ntarv_sql_cacherows:200000\n";
constexpr Resources kFetches100 = "rds_full:100\ntarv_sql_cacherows:200000\n";

constexpr NetworkQuery kNetworkQueries[] = {
    {"SQL keyed read by parameter, 100 a fetch", "keyed read", read_share_by_key, 1000, kFetches100},
    {"SQL scan of 100000 rows, 100 a fetch", "scan", scan_all, 100000, kFetches100},
    {"SQL scan of 100000 rows, 5 a fetch", "scan", scan_all, 100000, kFetches5},
    {"SQL join, 100 a fetch", "join", join_suppliers, 1000, kFetches100},
};

/// The optimiser's queries over 100,000 items and their 1,000 suppliers in ANSI mode (16), which runs each whole in
/// the database as one statement, beside the same SQL through libpq, the normal mode (0) of the statement engine
/// and the classic query processor; in-process and through a driver program's SQL agent over a pipe.
struct PushedQuery {
    const char* name;
    const char* kind;  // for queries.src
    DirectWork* direct;
};

constexpr PushedQuery kPushedQueries[] = {
    {"ANSI join on a key", "key join", join_suppliers},
    {"ANSI grouping of 1000 groups", "thousand groups", group_once},
    {"ANSI join and grouping", "joined groups", group_joined},
};

constexpr int32_t kPushedRows = 100000;

/// Who runs a pushed query: the program's dialect and the mode of queries.src.
struct Runner {
    const char* name;
    const char* dialect;
    const char* mode;
};

constexpr Runner kAnsi = {"tarv", "6", "a"};
constexpr Runner kPushedYardsticks[] = {{"mode 0", "6", "n"}, {"classic", "5", "c"}};

/// The programs of queries.src, with the pragma of each dialect before it.
constexpr const char* kDialects[] = {"5", "6"};

struct Placement {
    const char* name;
    const char* server;
    const char* peer;  // who gets the requests that leave the runtime
};

constexpr Placement kPlacements[] = {{"pipe", "db2", "driver"}, {"in-process", "db2lib", "server"}};

/// The SQL Server, the Oracle and the Informix driver over a pipe, each beside the DB2 driver over a pipe.
constexpr Placement kSqlServer = {"sudrin", "msql", "driver"};
constexpr Placement kOracle = {"kaltra", "oracle", "driver"};
constexpr Placement kInformix = {"fennox", "informix", "driver"};
constexpr Placement kOtherDrivers[] = {kSqlServer, kOracle, kInformix};

/// What a program, or the thread that runs libpq, spent: the times that it slept until a peer woke it, and its CPU.
struct Effort {
    double sleeps = 0, cpu_seconds = 0;

    Effort operator-(const Effort& other) const { return {sleeps - other.sleeps, cpu_seconds - other.cpu_seconds}; }
    Effort operator/(double count) const { return {sleeps / count, cpu_seconds / count}; }
};

Effort effort_of(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return {static_cast<double>(usage.ru_nvcsw), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

struct Measurement {
    int64_t result = 0;
    double seconds = 0;
    Effort effort;  // of the runtime's program, or of the thread that runs libpq
};

/// What the server did, counted from its log: the plans that it ran, which auto_explain writes at each execution's
/// end, the sorts in those plans, the statements that it was sent, and the milliseconds that it spent parsing,
/// planning and running those that read the tables, as the durations of their steps tell.
struct ServerWork {
    double plans = 0, sorts = 0, statements = 0, milliseconds = 0;

    ServerWork operator-(const ServerWork& other) const {
        return {plans - other.plans, sorts - other.sorts, statements - other.statements,
                milliseconds - other.milliseconds};
    }
    ServerWork operator/(double runs) const {
        return {plans / runs, sorts / runs, statements / runs, milliseconds / runs};
    }
};

/// The milliseconds of a logged step of a statement (its parse, bind, execution, or the whole of a simple query);
/// nothing for any other line.
std::optional<double> step_duration(std::string_view line) {
    static const std::regex step(R"(duration: ([0-9.]+) ms  (statement: |(parse|bind|execute) ))");
    std::match_results<std::string_view::const_iterator> found;
    if (!std::regex_search(line.begin(), line.end(), found, step)) return std::nullopt;
    return std::stod(found[1].str());
}

/// A logged step of a statement on the tables of the shapes, or of a fetch from a cursor, which names none.
bool reads_the_tables(std::string_view line) {
    return line.find("ttcbnc") != std::string_view::npos || line.find(": FETCH ") != std::string_view::npos;
}

/// The work that `log` shows on the tables of the shapes, but for that of the backend `watcher`.
ServerWork work_in_log(std::string_view log, int64_t watcher) {
    const std::string watching = formatted("[%lld]", static_cast<long long>(watcher));
    static const std::regex sort_node(R"(^\s*(->\s+)?(Incremental )?Sort\s+\()");
    ServerWork work;
    bool in_plan = false, on_tables = false;
    int sorts = 0;
    const auto end_plan = [&] {
        if (in_plan && on_tables) {
            ++work.plans;
            work.sorts += sorts;
        }
        in_plan = on_tables = false;
        sorts = 0;
    };
    for (const std::string_view line : split_lines(log)) {
        if (!line.starts_with('\t') && !line.starts_with(' ')) end_plan();
        if (line.find(watching) != std::string_view::npos) continue;
        if (const auto duration = step_duration(line); duration && reads_the_tables(line))
            work.milliseconds += *duration;
        if (line.find("  plan:") != std::string_view::npos) {
            in_plan = true;
        } else if (in_plan) {
            if (line.find("ttcbnc") != std::string_view::npos) on_tables = true;
            if (std::regex_search(line.begin(), line.end(), sort_node)) ++sorts;
        } else if (line.find("ms  statement: ") != std::string_view::npos ||
                   line.find("ms  execute ") != std::string_view::npos) {
            ++work.statements;
        }
    }
    end_plan();
    return work;
}

class Workbench {
public:
    Workbench() {
        const std::string here = source_path("bench/db/");
        std::filesystem::copy(here + "dictionary", environment_.path("application"),
                              std::filesystem::copy_options::recursive);
        install_program(environment_, "work", read_file(here + "work.src"));
        for (const char* dialect : kDialects) {
            install_program(environment_, std::string("queries") + dialect,
                            formatted("#pragma language sql switch %s\n", dialect) + read_file(here + "queries.src"),
                            {"-6"});  // where dialect 6 is not the default, and so is named to the engine
        }
        run_runtime(environment_, {"./work", "create", "0"});
    }

    Measurement run_in_4gl(const Case& work, const Placement& placement, int32_t rows) const {
        prepare(work, placement, rows);
        return measured({"./work", work.kind, std::to_string(rows), std::to_string(work.runs(rows))});
    }

    /// A program that logs on and off and does nothing between.
    Measurement run_idle(const Case& work, const Placement& placement, int32_t rows) const {
        prepare(work, placement, rows);
        return measured({"./work", "nothing", std::to_string(rows)});
    }

    /// The program under `tool`, whose words come before the runtime's own.
    void profile(const Case& work, const Placement& placement, int32_t rows, std::string_view tool) const {
        prepare(work, placement, rows);
        profile({"./work", work.kind, std::to_string(rows), std::to_string(work.runs(rows))}, tool);
    }

    /// One query of the shape in the placement, under `tool`.
    void profile_shape(const Shape& shape, const Placement& placement, int32_t rows, std::string_view tool) const {
        environment_.write("lib/tabledef6.2", formatted("*:*:%s\n", placement.server));
        environment_.write("lib/defaults/db_resource", resources_ + std::string(kFetches100));
        profile({"./queries6", "shape", std::to_string(rows), "n", shape.name, "1"}, tool);
    }

    /// The runtime under `tool`, running `program` (the 4GL program and its arguments).
    void profile(const std::vector<std::string>& program, std::string_view tool) const {
        std::vector<std::string> arguments;
        for (const std::string_view word : split(tool, ' ')) {
            if (!word.empty()) arguments.emplace_back(word);
        }
        if (arguments.empty()) return;
        const std::string tool_program = arguments.front();
        arguments.erase(arguments.begin());
        arguments.insert(arguments.end(), {"bin/ntvekta", "-server", "-install"});
        arguments.insert(arguments.end(), program.begin(), program.end());
        const ProgramResult run =
            run_program({.program = tool_program, .arguments = std::move(arguments), .directory = environment_.root()});
        std::fprintf(stderr, "%s%s", run.output.c_str(), run.errors.c_str());
    }

    /// In process, as the statement engine reads only the tables of drivers in the process.
    Measurement run_query(const Query& query, const char* dialect) const {
        environment_.write("lib/tabledef6.2", "*:*:db2lib\n");
        environment_.write("lib/defaults/db_resource", resources_ + std::string(query.resources));
        return measured({std::string("./queries") + dialect, query.kind, std::to_string(kQueryRows)});
    }

    Measurement run_network_query(const NetworkQuery& query, const Placement& placement) const {
        environment_.write("lib/tabledef6.2", formatted("*:*:%s\n", placement.server));
        environment_.write("lib/defaults/db_resource", resources_ + std::string(query.resources));
        return measured({"./queries6", query.kind, std::to_string(query.rows)});
    }

    /// The tables where the placement keeps them, made at their first use there, with `items` rows.
    void fill(const Placement& placement, int32_t items) const {
        environment_.write("lib/tabledef6.2", formatted("*:*:%s\n", placement.server));
        const std::string_view server = placement.server;
        const bool other = server == kSqlServer.server || server == kOracle.server || server == kInformix.server;
        if (other && tables_of_.insert(std::string(server)).second)
            run_runtime(environment_, {"./work", "create", "0"});
        if (server == kSqlServer.server) {
            fill_sqlserver_tables(DirectConnection(), items);
        } else if (server == kOracle.server) {
            fill_oracle_tables(DirectConnection("oracle"), items);
        } else if (server == kInformix.server) {
            fill_informix_tables(DirectConnection(), items);
        } else {
            fill_tables(DirectConnection(), items);
        }
    }

    Measurement run_pushed_query(const PushedQuery& query, const Runner& runner, const Placement& placement) const {
        environment_.write("lib/tabledef6.2", formatted("*:*:%s\n", placement.server));
        environment_.write("lib/defaults/db_resource", resources_ + std::string(kCacheRows));
        return measured(
            {std::string("./queries") + runner.dialect, query.kind, std::to_string(kPushedRows), runner.mode});
    }

    Measurement run_shape(const Shape& shape, const Placement& placement, int32_t rows, int32_t runs) const {
        environment_.write("lib/tabledef6.2", formatted("*:*:%s\n", placement.server));
        environment_.write("lib/defaults/db_resource", resources_ + std::string(kFetches100));
        return measured({"./queries6", "shape", std::to_string(rows), "n", shape.name, std::to_string(runs)});
    }

    /// The program of the shapes, logging on and off and running no query.
    Measurement run_no_shape(const Placement& placement, int32_t rows) const {
        environment_.write("lib/tabledef6.2", formatted("*:*:%s\n", placement.server));
        environment_.write("lib/defaults/db_resource", resources_ + std::string(kFetches100));
        return measured({"./queries6", "nothing", std::to_string(rows)});
    }

    /// What the server does for one query of the shape, in the placement or through libpq (no placement), counted
    /// from its log between a run of one query and one of `runs` more: a program's logon and the first preparations
    /// fall out, and so do the statements of the connection that watches.
    ServerWork server_work(const Shape& shape, const Placement* placement, int32_t rows, int32_t runs) const {
        const DirectConnection database = superuser();  // which alone may change the server's settings
        const int64_t watcher = database.number("SELECT pg_backend_pid()");
        log_server_work(database, true);
        const auto logged = [&](int32_t runs) {
            const std::string clients = "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend'";
            const int64_t ours = database.number(clients);
            const std::string log = environment_.path("db/server.log");
            const auto before = static_cast<std::streamoff>(std::filesystem::file_size(log));
            if (placement) {
                run_shape(shape, *placement, rows, runs);
            } else {
                shape_by_libpq(DirectConnection(), shape, runs);
            }
            // A cursor that a program leaves open ends, and its plan is written, only as the program's backend ends.
            for (int wait = 0; wait < 500 && database.number(clients) > ours; ++wait) {
                platform::sleep_for(std::chrono::milliseconds(10));
            }
            return work_in_log(read_from(log, before), watcher);
        };
        const ServerWork once = logged(1), more = logged(1 + runs);
        log_server_work(database, false);
        return (more - once) / runs;
    }

    /// The requests to the driver program of a query of the shape over the pipe after the first, which alone prepares
    /// and logs on: those of a program of two such queries beyond those of a program of one.
    int64_t count_shape_requests(const Shape& shape, int32_t rows) const {
        environment_.write("lib/tabledef6.2", "*:*:db2\n");
        environment_.write("lib/defaults/db_resource", resources_ + std::string(kFetches100));
        const auto sends = [&](int32_t queries) {
            return count_sends({"./queries6", "shape", std::to_string(rows), "n", shape.name, std::to_string(queries)});
        };
        return sends(2) - sends(1);
    }

    /// The requests to the driver program, without those of logging on and off.
    int64_t count_query_requests(const NetworkQuery& query) const {
        environment_.write("lib/tabledef6.2", "*:*:db2\n");
        environment_.write("lib/defaults/db_resource", resources_ + std::string(query.resources));
        return count_sends({"./queries6", query.kind, std::to_string(query.rows)}) -
               count_sends({"./queries6", "nothing", std::to_string(query.rows)});
    }

    /// Without those of logging on and off.
    int64_t count_requests(const Case& work, const Placement& placement, int32_t rows) const {
        prepare(work, placement, rows);
        const int64_t idle = count_sends({"./work", "nothing", std::to_string(rows)});
        return count_sends({"./work", work.kind, std::to_string(rows)}) - idle;
    }

    Measurement run_directly(const Case& work, int32_t rows) const {
        const DirectConnection database;
        fill_tables(database, work.rows_before(rows));
        const Effort before = effort_of(RUSAGE_THREAD);
        const auto start = std::chrono::steady_clock::now();
        int64_t result = 0;
        for (int32_t run = 0; run < work.runs(rows); ++run) result += work.direct(database, rows);
        return {result, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                effort_of(RUSAGE_THREAD) - before};
    }

private:
    /// For the backends that start from now on; `database` is the superuser's.
    static void log_server_work(const DirectConnection& database, bool on) {
        if (on) {
            database.execute("LOAD 'auto_explain'");  // which knows the settings of its own
            database.execute("ALTER SYSTEM SET log_min_duration_statement = 0");
            database.execute("ALTER SYSTEM SET session_preload_libraries = 'auto_explain'");
            database.execute("ALTER SYSTEM SET auto_explain.log_min_duration = 0");
        } else {
            database.execute("ALTER SYSTEM RESET log_min_duration_statement");
            database.execute("ALTER SYSTEM RESET session_preload_libraries");
            database.execute("ALTER SYSTEM RESET auto_explain.log_min_duration");
        }
        database.execute("SELECT pg_reload_conf()");
    }

    Measurement measured(std::vector<std::string> arguments) const {
        const Effort before = effort_of(RUSAGE_CHILDREN);
        const ProgramResult run = run_runtime(environment_, std::move(arguments));
        Measurement measured{.effort = effort_of(RUSAGE_CHILDREN) - before};
        if (!(std::istringstream(run.output) >> measured.result >> measured.seconds)) {
            throw std::runtime_error(run.output + environment_.logs());
        }
        measured.seconds = std::max(measured.seconds, 1.0) / 1000;
        return measured;
    }

    void prepare(const Case& work, const Placement& placement, int32_t rows) const {
        environment_.write("lib/defaults/db_resource", resources_ + std::string(work.resources));
        fill(placement, work.rows_before(rows));
    }

    int64_t count_sends(std::vector<std::string> program) const {
        // A driver on this machine gets its requests through a pipe, whose descriptors strace names as such.
        std::vector<std::string> arguments = {
            "-qq", "-y", "--trace=sendto,write", "--signal=none", "bin/ntvekta", "-server", "-install"};
        arguments.insert(arguments.end(), program.begin(), program.end());
        const ProgramResult run =
            run_program({.program = "strace", .arguments = std::move(arguments), .directory = environment_.root()});
        if (run.status != 0) throw std::runtime_error(run.errors);
        return std::ranges::count_if(split_lines(run.errors), [](std::string_view call) {
            return call.starts_with("sendto(") || (call.starts_with("write(") && call.find("<pipe:[") < call.find(','));
        });
    }

    Environment environment_;
    std::string resources_ = environment_.read("lib/defaults/db_resource");
    mutable std::set<std::string> tables_of_;  // the servers whose tables the programs made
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
    const double small_row = small.seconds / (1.0 * few * work.runs(few));
    const Effort idle = workbench().run_idle(work, placement, rows).effort;
    if (const char* tool = platform::get_variable("TARV_PROFILE")) workbench().profile(work, placement, rows, tool);
    for (auto _ : state) {
        const Measurement whole = workbench().run_in_4gl(work, placement, rows);
        state.SetIterationTime(whole.seconds);
        const double rows_read = 1.0 * rows * work.runs(rows), row = whole.seconds / rows_read;
        const Effort effort = (whole.effort - idle) / rows_read;
        state.SetLabel(formatted(
            "%.3f requests a row to the %s; %.2f us a row; growth %.2f; the runtime slept %.3f "
            "times and spent %.2f us of CPU a row",
            1.0 * requests / few, placement.peer, row * 1e6, row / small_row, effort.sleeps, effort.cpu_seconds * 1e6));
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

void time_direct_work(benchmark::State& state, const Case& work) try {
    const int32_t rows = table_size();
    for (auto _ : state) {
        const Measurement measured = workbench().run_directly(work, rows);
        state.SetIterationTime(measured.seconds);
        const Effort effort = measured.effort / (1.0 * rows * work.runs(rows));
        state.SetLabel(formatted("the client slept %.3f times and spent %.2f us of CPU a row", effort.sleeps,
                                 effort.cpu_seconds * 1e6));
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

/// Dialect 6 is ours; dialect 5 is a yardstick beside libpq. Each checks its result against libpq's.
void time_query(benchmark::State& state, const Query& query, const char* dialect) try {
    const Workbench& bench = workbench();  // sets up the environment that the database lives in
    const DirectConnection database;
    fill_tables(database, kQueryRows);
    const int64_t expected = query.direct(database, kQueryRows);
    for (auto _ : state) {
        const Measurement measured = bench.run_query(query, dialect);
        if (measured.result != expected) {
            state.SkipWithError(formatted("the results differ: %lld, libpq %lld",
                                          static_cast<long long>(measured.result), static_cast<long long>(expected))
                                    .c_str());
        }
        state.SetIterationTime(measured.seconds);
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

void time_direct_query(benchmark::State& state, const Query& query) try {
    workbench();
    const DirectConnection database;
    fill_tables(database, kQueryRows);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        query.direct(database, kQueryRows);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

/// Over the pipe the label tells the rows that each request to the driver brings: the items of a scan, the rows of
/// the whole table for each key of a keyed read (which the engine reads whole), those of both tables for a join.
void time_network_query(benchmark::State& state, const NetworkQuery& query, const Placement& placement) try {
    const Workbench& bench = workbench();
    const DirectConnection database;
    fill_tables(database, query.rows);
    const int64_t expected = query.direct(database, query.rows);
    const bool piped = std::string_view(placement.server) == "db2";
    const int64_t requests = piped ? bench.count_query_requests(query) : 0;
    for (auto _ : state) {
        const Measurement measured = bench.run_network_query(query, placement);
        if (measured.result != expected) {
            state.SkipWithError(formatted("the results differ: %lld, libpq %lld",
                                          static_cast<long long>(measured.result), static_cast<long long>(expected))
                                    .c_str());
        }
        state.SetIterationTime(measured.seconds);
        if (piped) state.SetLabel(formatted("%lld requests to the driver", static_cast<long long>(requests)));
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

void time_direct_network_query(benchmark::State& state, const NetworkQuery& query) try {
    workbench();
    const DirectConnection database;
    fill_tables(database, query.rows);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        query.direct(database, query.rows);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

/// Each runner checks its result against libpq's.
void time_pushed_query(benchmark::State& state, const PushedQuery& query, const Runner& runner,
                       const Placement& placement) try {
    const Workbench& bench = workbench();
    const DirectConnection database;
    fill_tables(database, kPushedRows);
    const int64_t expected = query.direct(database, kPushedRows);
    if (placement.server == std::string_view(kSqlServer.server)) bench.fill(placement, kPushedRows);
    for (auto _ : state) {
        const Measurement measured = bench.run_pushed_query(query, runner, placement);
        if (measured.result != expected) {
            state.SkipWithError(formatted("the results differ: %lld, libpq %lld",
                                          static_cast<long long>(measured.result), static_cast<long long>(expected))
                                    .c_str());
        }
        state.SetIterationTime(measured.seconds);
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

void time_direct_pushed_query(benchmark::State& state, const PushedQuery& query) try {
    workbench();
    const DirectConnection database;
    fill_tables(database, kPushedRows);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        query.direct(database, kPushedRows);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
} catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
}

constexpr int32_t kShapeSizes[] = {1000, 10000, 100000};
constexpr int32_t kShapeRounds = 5;

/// A left join runs its inner input once for each driving row, the more so on a condition that no database can
/// take from it: that shape runs on the smallest table only.
bool runs_each_driving_row(const Shape& shape) {
    return std::string_view(shape.name) == "left join on null";
}

/// About 100,000 rows' worth of queries of a shape. The server decides the join's condition, which is never true,
/// before it reads a row, so that shape costs the same at every size.
int32_t shape_runs(const Shape& shape, int32_t rows) {
    const std::string_view name = shape.name;
    if (name == "keyed read") return 1000;
    if (name == "cross join on null") return 100;
    return std::max(1, 100000 / rows);
}

/// The queries of a shape whose statements the server's log counts: a left join that the server is sent for each
/// driving row logs a thousand statements a query.
int32_t logged_runs(const Shape& shape, int32_t rows) {
    return runs_each_driving_row(shape) ? 10 : shape_runs(shape, rows);
}

/// A round of the runtime's program lasts about this long. The difference of two readings of its clock of whole
/// milliseconds is off by 0.41 ms in the root mean square, 0.7% of such a round, and under 1% of one that the guess of
/// its queries left a quarter short. A guess is trusted once the program's clock has told a time of at least
/// kSecondsForAGuess, where its step is 5% of it.
constexpr double kRoundSeconds = 0.06, kSecondsForAGuess = 0.02;
constexpr int32_t kMostRuns = 10000000;

/// The queries of a round: enough that the faster of the runtime's two roads spends kRoundSeconds on them, found by
/// running both programs with more queries until their clock can tell. These runs also warm the server's cache and
/// the programs' files before the first round.
int32_t round_runs(const Workbench& bench, const Shape& shape, int32_t rows) {
    int32_t runs = std::max(1, logged_runs(shape, rows) / 10);
    for (;;) {
        double fastest = std::numeric_limits<double>::infinity();
        for (const Placement& placement : kPlacements) {
            fastest = std::min(fastest, bench.run_shape(shape, placement, rows, runs).seconds);
        }
        const double wanted = fastest >= kSecondsForAGuess ? kRoundSeconds : 1.25 * kSecondsForAGuess;
        const double more = std::ceil(runs * wanted / fastest);
        if (more >= kMostRuns) return kMostRuns;
        if (fastest >= kSecondsForAGuess) return static_cast<int32_t>(more);
        runs = static_cast<int32_t>(more);
    }
}

/// The seconds of each runner on one shape and size: the runners alternate, so that a change of the machine's load
/// falls on all of them alike. Beside them, what the server did for one query of each runner but SQLite.
struct ShapeTimes {
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> cpu_seconds;  // of the runtime, a query, beyond a program's start
    std::map<std::string, ServerWork> server_work;
    int64_t requests = 0;                 // to the driver program, of a query over the pipe
    std::map<std::string, int32_t> runs;  // the queries of each runner's rounds
};

/// The tables of the server and of SQLite, filled for the size measured last.
struct ShapeTables {
    int32_t rows = 0;
    SqliteDatabase sqlite;

    void fill(int32_t size) {
        if (std::exchange(rows, size) == size) return;
        fill_tables(DirectConnection(), size);
        fill_sqlite(sqlite, size);
    }
};

const ShapeTimes& shape_times(const Shape& shape, int32_t rows) {
    static std::map<std::pair<std::string, int32_t>, ShapeTimes> measured;
    static ShapeTables tables;
    const auto key = std::make_pair(std::string(shape.name), rows);
    if (const auto found = measured.find(key); found != measured.end()) return found->second;
    ShapeTimes& size = measured[key];
    auto& times = size.seconds;
    const Workbench& bench = workbench();
    tables.fill(rows);
    const DirectConnection database;
    // libpq runs as many queries as the program, as its first in a round costs more than the others, and no fewer
    // than about 100,000 rows' worth, beside which its preparation in each round is small. SQLite's clock needs no
    // more than that worth.
    const int32_t runs = round_runs(bench, shape, rows), enough = shape_runs(shape, rows);
    const int32_t libpq_runs = std::max(runs, enough), sqlite_runs = std::min(runs, enough);
    size.runs = {{"tarv", runs}, {"pipe", runs}, {"libpq", libpq_runs}, {"sqlite", sqlite_runs}};
    // Each query finds the same rows, and the sum of a round wraps as a 4GL long does.
    const int64_t one = shape_by_libpq(database, shape, 1);
    const auto sum_of = [&](int32_t queries) -> int64_t {
        return static_cast<int32_t>(static_cast<uint32_t>(one) * static_cast<uint32_t>(queries));
    };
    const int64_t expected = sum_of(runs);
    const auto timed = [&](const char* runner, int64_t wanted, auto run) {
        const auto start = std::chrono::steady_clock::now();
        const int64_t result = run();
        times[runner].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != wanted) {
            throw std::runtime_error(formatted("%s on %d rows by %s: %lld, libpq %lld", shape.name, rows, runner,
                                               static_cast<long long>(result), static_cast<long long>(wanted)));
        }
    };
    if (const char* tool = platform::get_variable("TARV_PROFILE"))
        bench.profile_shape(shape, kPlacements[1], rows, tool);
    // What a program that runs no query spends is the same for every shape of a size.
    static std::map<int32_t, std::map<std::string, Effort>> idle_at;
    std::map<std::string, Effort>& idle = idle_at[rows];
    for (const Placement& placement : kPlacements) {
        if (!idle.contains(placement.server)) idle[placement.server] = bench.run_no_shape(placement, rows).effort;
    }
    for (int32_t round = 0; round < kShapeRounds; ++round) {
        for (const Placement& placement : {kPlacements[1], kPlacements[0]}) {
            const Measurement measured = bench.run_shape(shape, placement, rows, runs);
            const char* runner = placement.server == std::string_view("db2") ? "pipe" : "tarv";
            times[runner].push_back(measured.seconds);
            size.cpu_seconds[runner].push_back((measured.effort - idle[placement.server]).cpu_seconds / runs);
            if (measured.result != expected) {
                throw std::runtime_error(formatted("%s on %d rows %s: %lld, libpq %lld", shape.name, rows,
                                                   placement.name, static_cast<long long>(measured.result),
                                                   static_cast<long long>(expected)));
            }
        }
        timed("libpq", sum_of(libpq_runs), [&] { return shape_by_libpq(database, shape, libpq_runs); });
        timed("sqlite", sum_of(sqlite_runs), [&] { return shape_by_sqlite(tables.sqlite, shape, sqlite_runs); });
    }
    const int32_t logged = logged_runs(shape, rows);
    size.server_work["tarv"] = bench.server_work(shape, &kPlacements[1], rows, logged);
    size.server_work["pipe"] = bench.server_work(shape, &kPlacements[0], rows, logged);
    size.server_work["libpq"] = bench.server_work(shape, nullptr, rows, logged);
    size.requests = bench.count_shape_requests(shape, rows);
    return size;
}

void time_shape(benchmark::State& state, const Shape& shape, int32_t rows, const char* runner) try {
    const ShapeTimes& measured = shape_times(shape, rows);
    std::vector<double> seconds = measured.seconds.at(runner);
    std::ranges::sort(seconds);
    const int32_t runs = measured.runs.at(runner);
    for (auto _ : state) state.SetIterationTime(seconds[seconds.size() / 2] / runs);
    std::string label = formatted("median of %zu, each of %d queries", seconds.size(), runs);
    if (const auto cpu = measured.cpu_seconds.find(runner); cpu != measured.cpu_seconds.end()) {
        std::vector<double> each = cpu->second;
        std::ranges::sort(each);
        label += formatted("; the runtime's CPU %.3g ms a query", each[each.size() / 2] * 1e3);
    }
    if (runner == std::string_view("pipe")) {
        label += formatted("; %lld requests to the driver a query", static_cast<long long>(measured.requests));
    }
    if (const auto work = measured.server_work.find(runner); work != measured.server_work.end()) {
        label += formatted("; at the server %.3g plans, %.3g sorts, %.3g statements, %.3g ms a query",
                           work->second.plans, work->second.sorts, work->second.statements, work->second.milliseconds);
    }
    state.SetLabel(label);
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
    for (const Placement& driver : kOtherDrivers) {
        for (const Case& work : kCases) {
            const std::string name = formatted("%s, %s/", work.name, driver.name);
            for (auto* registered :
                 {benchmark::RegisterBenchmark((name + "tarv").c_str(), time_program, work, driver),
                  benchmark::RegisterBenchmark((name + "pelgar").c_str(), time_program, work, kPlacements[0])}) {
                registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (const Query& query : kQueries) {
        const std::string name = formatted("%s, in-process/", query.name);
        for (auto* registered : {benchmark::RegisterBenchmark((name + "tarv").c_str(), time_query, query, "6"),
                                 benchmark::RegisterBenchmark((name + "dialect 5").c_str(), time_query, query, "5"),
                                 benchmark::RegisterBenchmark((name + "libpq").c_str(), time_direct_query, query)}) {
            registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    }
    for (const NetworkQuery& query : kNetworkQueries) {
        const std::string name = formatted("%s/", query.name);
        for (auto* registered :
             {benchmark::RegisterBenchmark((name + "tarv").c_str(), time_network_query, query, kPlacements[0]),
              benchmark::RegisterBenchmark((name + "in-process").c_str(), time_network_query, query, kPlacements[1]),
              benchmark::RegisterBenchmark((name + "libpq").c_str(), time_direct_network_query, query)}) {
            registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    }
    for (const PushedQuery& query : kPushedQueries) {
        for (const Placement& placement : kPlacements) {
            const std::string name = formatted("%s, %s/", query.name, placement.name);
            std::vector<benchmark::internal::Benchmark*> registered = {
                benchmark::RegisterBenchmark((name + kAnsi.name).c_str(), time_pushed_query, query, kAnsi, placement),
                benchmark::RegisterBenchmark((name + "libpq").c_str(), time_direct_pushed_query, query)};
            for (const Runner& runner : kPushedYardsticks) {
                registered.push_back(benchmark::RegisterBenchmark((name + runner.name).c_str(), time_pushed_query,
                                                                  query, runner, placement));
            }
            for (auto* each : registered) each->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    }
    for (const PushedQuery& query : kPushedQueries) {
        const std::string name = formatted("%s, %s/", query.name, kSqlServer.name);
        for (auto* registered :
             {benchmark::RegisterBenchmark((name + kAnsi.name).c_str(), time_pushed_query, query, kAnsi, kSqlServer),
              benchmark::RegisterBenchmark((name + "pelgar").c_str(), time_pushed_query, query, kAnsi,
                                           kPlacements[0])}) {
            registered->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
    }
    for (const int32_t rows : kShapeSizes) {
        for (const Shape& shape : kShapes) {
            if (runs_each_driving_row(shape) && rows != kShapeSizes[0]) continue;
            for (const Placement& placement : kPlacements) {
                const bool piped = placement.server == std::string_view("db2");
                for (const char* runner : {piped ? "pipe" : "tarv", "libpq", "sqlite"}) {
                    const std::string name = formatted("shape %s, %d rows, %s/%s", shape.name, rows, placement.name,
                                                       runner == std::string_view("pipe") ? "tarv" : runner);
                    benchmark::RegisterBenchmark(name.c_str(), time_shape, shape, rows, runner)
                        ->Iterations(1)
                        ->UseManualTime()
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    }
    return true;
}

[[maybe_unused]] const bool registered = register_benchmarks();

}  // namespace
}  // namespace tarv::test
