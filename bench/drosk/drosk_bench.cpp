// drosk -C over a file of 10,000 parameters with nothing queued, beside xmllint --format of the same file; and a whole
// installation, from the check to the removal, beside a psql script of the same logons and statements.
#include <benchmark/benchmark.h>

#include "support/environment.h"
#include "support/installation/yardstick.h"
#include "support/postgres/direct_connection.h"
#include "support/programs.h"

namespace tarv {
namespace {

// Two pairs of benchmarks set drosk beside another tool, with `ours` choosing the side at
// registration. The pair for an empty queue goes straight to a shared measuring helper. For the
// installation, prepare has drosk write an XML file, fills in the answers and queues actions with
// xmlstarlet; install then runs drosk -C on that file to add the database and again to remove it.
// The other side runs a list of SQL scripts through psql. Both sides must end an iteration with
// the database gone, because the next one adds it under the same name.
void queue_empty(benchmark::State& state, bool ours) {
    static const test::Environment environment;
    test::measure_empty_queue(state, environment, "drosk", "ttmorv.db2.p", ours);
}

/// The installation's file, with its answers, from -x and xmlstarlet.
void prepare(const test::Environment& environment, const std::string& file, const std::string& actions) {
    environment.run("drosk", {"-x", file});
    // The edits are gathered into a single xmlstarlet command, and -L makes it change the file in
    // place.
    std::vector<std::string> edit = {"ed", "-L",
                                     "-u", "/RDBMS_INSTALLATION/@QRV",
                                     "-v", environment.path(""),
                                     "-u", "//OPTION_SET[@ID='10']/@CURRENT",
                                     "-v", "TRUE"};
    // Each parameter is found by its NAME within option set 10, so its position in the file
    // doesn't matter.
    for (const auto& [name, value] : {std::pair{"ttmorv.db2.grp", "benchdb"}, {"ttmorv.db2.db2insta", "db2inst1"}}) {
        edit.insert(
            edit.end(),
            {"-u", std::string("//OPTION_SET[@ID='10']/CONNECT_PARAMETER[@NAME='") + name + "']/@VALUE", "-v", value});
    }
    // These paths have no NAME condition, so every authentication parameter of the set gets the
    // same user and password.
    edit.insert(edit.end(), {"-u", "//OPTION_SET[@ID='10']/AUTHENTICATION_PARAMETER/@VALUE", "-v", "tarv", "-u",
                             "//OPTION_SET[@ID='10']/AUTHENTICATION_PARAMETER/@PASSWORD", "-v", std::string(32, 'A')});
    for (const std::string_view action : {std::string_view(actions)}) {
        size_t start = 0;
        while (start < action.size()) {
            // After the last word find returns npos, which min cuts to the string's length. For "A
            // B" the ends are 1 and 3 and the next starts 2 and 4, and 4 stops the loop. Words
            // must be parted by exactly one space, as a second one would produce an empty name.
            const size_t end = std::min(action.find(' ', start), action.size());
            // An action is queued as an attribute of ACTION that bears its name and has an empty
            // value.
            edit.insert(edit.end(), {"-s", "/RDBMS_INSTALLATION/ACTION", "-t", "attr", "-n",
                                     std::string(action.substr(start, end - start)), "-v", ""});
            start = end + 1;
        }
    }
    edit.push_back(file);
    test::run_program({.program = "xmlstarlet", .arguments = edit});
}

void install(benchmark::State& state, bool ours) {
    static const test::Environment environment;
    // Statics are destroyed in reverse order, so the connection goes before the environment that
    // it was made after.
    static const test::DirectConnection direct;  // starts the server
    const std::string file = environment.path("install.xml");
    const std::string address = "host=" + environment.path("db/socket") + " dbname=postgres user=tarv";
    // The logons and statements that drosk makes, as one psql script each.
    const std::vector<std::string> scripts = {
        "SELECT count(*) FROM db2.databases",
        "CREATE SCHEMA benchdb; GRANT USAGE, CREATE ON SCHEMA benchdb TO PUBLIC; INSERT INTO db2.databases VALUES "
        "('benchdb', '', 'ISO8859-1', 'en_US', 'IDENTITY', 2, 8192); INSERT INTO db2.bufferpools VALUES ('benchdb', "
        "'IBMDEFAULTBP', 1000); INSERT INTO db2.configuration VALUES ('benchdb', 54, '4'), ('benchdb', 51, '8192')",
        "UPDATE db2.bufferpools SET pages = 10000 WHERE database = 'benchdb'",
        "GRANT USAGE, CREATE ON SCHEMA benchdb TO tarv",
        "GRANT SELECT ON ALL TABLES IN SCHEMA benchdb TO tarv",
        "DROP SCHEMA benchdb CASCADE; DELETE FROM db2.databases WHERE name = 'benchdb'; DELETE FROM db2.bufferpools "
        "WHERE database = 'benchdb'; DELETE FROM db2.configuration WHERE database = 'benchdb'",
    };
    for (auto _ : state) {
        // Writing and editing the file isn't part of an installation, so it stays off the clock.
        // The psql side passes through the same pause with nothing to do in it.
        state.PauseTiming();
        if (ours) prepare(environment, file, "DBADM_DATABASE_CHECK DBADM_DATABASE_VALIDATE DBADM_DATABASE_ADD");
        state.ResumeTiming();
        if (ours) {
            test::ProgramResult result = environment.run("drosk", {"-C", file});
            // The removal is queued only after a successful first run. Otherwise that run's result
            // stays in place and its output becomes the error below.
            if (result.status == 0) {
                state.PauseTiming();
                test::run_program({.program = "xmlstarlet",
                                   .arguments = {"ed", "-L", "-s", "/RDBMS_INSTALLATION/ACTION", "-t", "attr", "-n",
                                                 "DBADM_DATABASE_UNINSTALL", "-v", "", file}});
                state.ResumeTiming();
                // The result is overwritten, so the check that follows judges whichever run came
                // last.
                result = environment.run("drosk", {"-C", file});
            }
            if (result.status != 0) state.SkipWithError(result.output.c_str());
            continue;
        }
        // The scripts' order matters: the second creates the schema that the next ones work on and
        // the last one drops.
        if (const auto failed = test::run_psql_scripts(address, scripts)) state.SkipWithError(failed->c_str());
    }
}

BENCHMARK_CAPTURE(queue_empty, drosk, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(queue_empty, xmllint, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(install, drosk, true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(install, psql, false)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tarv
