// The dump and the load tool on one table of TARV_ROWS rows (1,000,000 unless set), with the driver in their own
// process and an array insert of TARV_ARRAY_SIZE rows (1,000 unless set), beside PostgreSQL's own: qdmpre writing a
// dump file beside pg_dump --data-only of the table, and qdmpost -f -r 10000 (TARV_COMMIT_ROWS rows a transaction)
// loading it beside COPY FROM of the same rows and the CREATE INDEX statements of the table. Each pair runs in turn,
// five times, and each gives its median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "platform/process.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

constexpr int kRuns = 5;
constexpr const char* kTable = "tarv.ttccom002000";

// The Workbench takes this once, when it is made. Text that is no number gives 0 through atoi, and
// so a table without rows.
int rows_wanted() {
    const char* given = std::getenv("TARV_ROWS");
    return given ? std::atoi(given) : 1'000'000;
}

/// TARV_COMMIT_ROWS, the rows of a transaction of the load: 10000 unless set.
std::string commit_rows() {
    const char* given = std::getenv("TARV_COMMIT_ROWS");
    return given ? given : "10000";
}

/// TARV_ARRAY_SIZE, 1000 unless set.
std::string array_size() {
    const char* given = std::getenv("TARV_ARRAY_SIZE");
    return given ? given : "1000";
}

// Seconds that one call of the work takes, by a clock that does not jump when the system time is
// set. An exception from the work passes through, so a failed run gives no time.
double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Medians {
    double ours = 0;
    double theirs = 0;
};

/// Salespeople with keys of six digits, in a dump that qdmpost reads and in the text that COPY reads.
class Workbench {
public:
    // The order matters: the dictionary and the settings must be in place before the load, and the
    // load must have made the table before its index definitions and its columns can be read.
    // Afterwards the table is filled, so a dump can run at once.
    Workbench() : rows_(rows_wanted()) {
        install_sample_dictionary(environment_);
        add_reference_counters(environment_);
        environment_.write("lib/tabledef6.2", "*:*:db2lib\n");
        // The driver inserts one row a statement unless it is given an array size, as an installation that loads
        // tables sets one.
        environment_.write("lib/defaults/db_resource",
                           environment_.read("lib/defaults/db_resource") + "db2_max_array_size:" + array_size() + "\n");
        write_inputs();
        load();
        database_.emplace();
        const postgres::Rows indexes = database_->execute(
            "SELECT indexdef FROM pg_indexes WHERE schemaname = 'tarv' AND tablename = 'ttccom002000'");
        for (int i = 0; i < indexes.size(); ++i) index_statements_.emplace_back(indexes.value(i, 0).value_or(""));
        write_copy_text();
    }

    void check(const ProgramResult& result, const char* what) const {
        if (result.status != 0)
            throw std::runtime_error(formatted("%s: status %d: %s", what, result.status, result.errors.c_str()));
    }

    // Reads the same input file each time, so the rows do not change between runs. The constructor
    // calls it once untimed; the load benchmark drops the table before each further call.
    void load() {
        check(environment_.run("qdmpost", {"-f", "-r", commit_rows(), "-I", environment_.path("input")}), "qdmpost");
    }

    void drop() { database_->execute(std::string("DROP TABLE IF EXISTS ") + kTable); }

    void dump() {
        check(environment_.run("qdmpre", {"-s", "-N", "tccom002", "-C", "0", "-O", environment_.path("dump")}),
              "qdmpre");
    }

    void pg_dump() {
        const std::string address = "host=" + environment_.path("db/socket") + " port=5432 dbname=postgres user=tarv";
        check(run_program({.program = "pg_dump",
                           .arguments = {"--data-only", "-t", kTable, "-f", environment_.path("pg_dump"), address}}),
              "pg_dump");
    }

    // Loads the same rows into a table of its own, with the dropping and creating of that table in
    // the measured time. LIKE with INCLUDING DEFAULTS takes over columns and defaults but no
    // indexes, so the rows go in first and the indexes are built after them. The driver's table
    // must exist, as its columns are the pattern.
    void copy_in() {
        database_->execute("DROP TABLE IF EXISTS tarv.copied");
        database_->execute(std::string("CREATE TABLE tarv.copied (LIKE ") + kTable + " INCLUDING DEFAULTS)");
        PGconn* link = database_->link();
        PGresult* started = PQexec(link, "COPY tarv.copied FROM STDIN");
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        PQclear(started);
        if (!copying) throw std::runtime_error(PQerrorMessage(link));
        // The whole text goes in one call whose length is an int, so it must stay below 2 GiB. The
        // null pointer ends the copy normally; a message there would make the server fail it.
        if (PQputCopyData(link, copy_text_.data(), static_cast<int>(copy_text_.size())) != 1 ||
            PQputCopyEnd(link, nullptr) != 1)
            throw std::runtime_error(PQerrorMessage(link));
        // The calls above only hand over data; the server's verdict on the rows comes with this
        // result.
        database_->checked(PQgetResult(link));
        // A copy of each statement is edited, so that the stored text still names the driver's
        // table in the next run.
        for (std::string statement : index_statements_) {
            // An index a, for example, turns from "INDEX a ON tarv.ttccom002000 USING" into "INDEX
            // copied_a ON tarv.copied USING". The new name is needed because index names are
            // unique within a schema and the driver's index stays in the same one.
            const size_t on = statement.find(" ON ");
            statement.replace(on, statement.find(" USING") - on, " ON tarv.copied");
            const size_t name = statement.find("INDEX ") + 6;
            statement.replace(name, statement.find(' ', name) - name,
                              "copied_" + statement.substr(name, statement.find(' ', name) - name));
            database_->execute(statement);
        }
    }

    // Runs the two sides in turn, so that a slow change in the machine's load falls on both. What
    // is passed as before runs ahead of ours only, and outside the measured time; theirs therefore
    // finds whatever ours has just left.
    Medians alternate(const std::function<void()>& ours, const std::function<void()>& theirs,
                      const std::function<void()>& before = {}) {
        std::vector<double> our_times, their_times;
        for (int run = 0; run < kRuns; ++run) {
            if (before) before();
            our_times.push_back(seconds_of(ours));
            their_times.push_back(seconds_of(theirs));
        }
        std::sort(our_times.begin(), our_times.end());
        std::sort(their_times.begin(), their_times.end());
        // With five sorted times, index 5 / 2 = 2 is the third, the median. The two medians may
        // come from different runs.
        return {our_times[kRuns / 2], their_times[kRuns / 2]};
    }

    int rows() const { return rows_; }

private:
    // Writes the dump's head, the table definition from the sample dictionary, and then the rows,
    // name before key. Row 7 is "UPerson number 7", a zero byte, "U000007", a zero byte and a
    // newline. The file is opened as binary so that these bytes stay as they are. A million rows
    // use the keys 000000 to 999999; more would widen the key to seven digits.
    void write_inputs() {
        std::ifstream definition_file(environment_.path("application/dtccom/dtccom002"));
        const std::string definition((std::istreambuf_iterator<char>(definition_file)), {});
        std::string dump = "2026-01-01 00:00:00.000\n#$!pre-dump!$#000600vnISO-8859-1    \n#$!languages!$#\n";
        dump += "#$dtccom002\n" + definition + "#$ttccom002000\n##$!cdf!$#\n";
        for (int i = 0; i < rows_; ++i) {
            const std::string key = formatted("%06d", i), name = formatted("Person number %d", i);
            dump += 'U' + name + '\0' + 'U' + key + '\0' + '\n';
        }
        std::ofstream(environment_.path("input"), std::ios::binary) << dump;
    }

    /// The rows as COPY reads them: every column of the table that the driver made, the keys and names as in the dump.
    void write_copy_text() {
        const postgres::Rows columns = database_->execute(
            "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = 'tarv' AND "
            "table_name = 'ttccom002000' ORDER BY ordinal_position");
        for (int i = 0; i < rows_; ++i) {
            for (int column = 0; column < columns.size(); ++column) {
                const std::string name(columns.value(column, 0).value_or(""));
                const std::string type(columns.value(column, 1).value_or(""));
                if (column > 0) copy_text_ += '\t';
                // Key and name must be formatted as in write_inputs, or the two loads would no
                // longer carry the same rows.
                if (name == "t_srep") {
                    copy_text_ += formatted("%06d", i);
                } else if (name == "t_name") {
                    copy_text_ += formatted("Person number %d", i);
                } else if (type == "bytea") {
                    copy_text_ += "\\x00";
                } else if (type.find("char") != std::string::npos || type == "text") {
                    // The catalogue calls these types "character" or "character varying", hence
                    // the search for a part of the name. The value differs in each row, u000007 in
                    // row 7, so a unique index on such a column finds no duplicates.
                    copy_text_ += formatted("u%06d", i);
                } else {
                    // Number types accept 0; a column of a date type would need a branch of its
                    // own.
                    copy_text_ += '0';
                }
            }
            copy_text_ += '\n';
        }
    }

    Environment environment_;
    int rows_;
    // Empty until the constructor's load is done; drop and copy_in rely on it being set.
    std::optional<DirectConnection> database_;
    std::vector<std::string> index_statements_;
    std::string copy_text_;
};

// Made by the first benchmark that asks, before its timing starts, and then shared. It is never
// deleted, so no destructor runs for it at exit.
Workbench& workbench() {
    static Workbench& bench = *new Workbench;
    return bench;
}

// The medians by pair, filled by the tarv case and read by its partner. A name not yet measured
// gives zeros, so the tarv case has to run first.
std::map<std::string, Medians>& measured() {
    static std::map<std::string, Medians> medians;
    return medians;
}

// Measures both sides here, outside the benchmark loop; the loop then only reports the median as
// the time of its single iteration.
void Dump_tarv(benchmark::State& state) {
    Workbench& bench = workbench();
    const Medians medians = bench.alternate([&] { bench.dump(); }, [&] { bench.pg_dump(); });
    measured()["Dump"] = medians;
    for (auto _ : state) state.SetIterationTime(medians.ours);
    state.SetLabel(formatted("%d rows", bench.rows()));
}

void Dump_pg_dump(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(measured()["Dump"].theirs);
}

// The table is dropped before each load, so the tool makes and fills it anew; copy_in then finds
// it there to copy its columns from.
void Load_tarv(benchmark::State& state) {
    Workbench& bench = workbench();
    const Medians medians = bench.alternate([&] { bench.load(); }, [&] { bench.copy_in(); }, [&] { bench.drop(); });
    measured()["Load"] = medians;
    for (auto _ : state) state.SetIterationTime(medians.ours);
    state.SetLabel(formatted("%d rows, %s a transaction, %s an insert", bench.rows(), commit_rows().c_str(),
                             array_size().c_str()));
}

void Load_copy(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(measured()["Load"].theirs);
}

// The order of these lines matters, since each second case reports what the first has measured.
// One fixed iteration keeps the library from calling a function again in search of a count, which
// would repeat all five runs.
BENCHMARK(Dump_tarv)->Name("Dump/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Dump_pg_dump)->Name("Dump/pg_dump")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_tarv)->Name("Load/tarv")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_copy)->Name("Load/copy")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarv::test
