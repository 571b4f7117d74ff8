#include <gmock/gmock.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "display/dspeer/run.h"
#include "support/network.h"
#include "support/paths.h"
#include "support/postgres/direct_connection.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv {
namespace {

TEST(Link, TracesItsMessagesWithMdebugOnceTheFirstProcessRuns) {
    const test::Environment environment;
    test::install_program(environment, "program", "function main()\n{\n}\n");
    const test::ProgramResult result = test::run_dspeer(environment, R"(
start -install -mdebug ./program
hello
init DsNserverType=2
expect CloseServer
exit 0
log "** Request CloseServer send to process 0,object 0"
nolog "** Request CreateMainWindow"
)");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
}

TEST(Link, WithoutItsOptionFileTheRuntimeStopsAndNamesIt) {
    const test::Environment environment;
    test::install_program(environment, "program", "function main()\n{\n}\n");
    std::filesystem::remove(environment.root() + "/lib/dtopt2");
    const test::ProgramResult result = test::run_dspeer(environment, R"(
start -install ./program
hello
init DsNserverType=2
expect SendMessage process=1 DsNtype=3 DsNstring="Cannot open the options file lib/dtopt2 pc 00000"
exit 1
)");
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
}

// The shell server's QUIT waits for its answer, so the client hears of the end before the shell server is asked: a
// shell server that holds its answer until the client has heard CloseServer keeps neither the runtime's stop nor its
// emergency exit, after a crash in a built-in or from outside, from ending.
TEST(Link, TheClientHearsCloseServerWhileTheShellServerHoldsItsQuit) {
    struct Case {
        const char* body;
        const char* end;
        int status;
    };
    for (const Case& each : {
             Case{R"(vek.mesg$("waited " & str$(run.prog("anything", "5", 1))))", "waited 5", 0},
             Case{R"(run.prog("anything", "", 0) vek.mesg$("kill 11"))", "Objects in process:", 255},
             // A crash from outside, the moment the request has gone: the emergency exit's QUIT does not send the
             // request again, which would make the shell server crash it a second time.
             Case{R"(vek.mesg$("waited " & str$(run.prog("anything", "crash", 1))))", "Objects in process:", 255},
         }) {
        SCOPED_TRACE(each.body);
        const test::Environment environment;
        const std::string peer = test::source_path("tests/builtins/process/shell_peer.py");
        environment.write(
            "holder", formatted("#!/bin/sh\nexec %s %s 'calmon ready' \"$@\"\n", test::system_python(), peer.c_str()));
        ::chmod(environment.path("holder").c_str(), 0700);
        environment.write("lib/ipc_info", "holder s " + environment.path("holder") + "\n");
        test::install_program(environment, "program", formatted("function main()\n{\n\t%s\n}\n", each.body));
        const std::string release = environment.path("tmp/quit.release");
        const test::ProgramResult result =
            test::run_dspeer(environment, formatted(R"(
env CALMON=holder
env SHELL_PEER_HOLD_QUIT=%s
start -install ./program
hello
init DsNserverType=2
log "%s"
timeout 10
expect CloseServer
write tmp/quit.release now
exit %d
)",
                                                    release.c_str(), each.end, each.status));
        EXPECT_EQ(result.status, 0) << result.output << result.errors;
        EXPECT_TRUE(std::filesystem::exists(release + ".held")) << "the shell server heard no QUIT";
    }
}

/// The indicators' table, of the sample application's domains.
constexpr const char* kIndicatorsTable = R"(F
:NAME dbreg110.event_id
:DOMA tclong
F
:NAME dbreg110.event_nm
:DOMA tcname
F
:NAME dbreg110.run_id
:DOMA tclong
F
:NAME dbreg110.m_total
:DOMA tclong
F
:NAME dbreg110.m_sbrk
:DOMA tclong
F
:NAME dbreg110.m_arena
:DOMA tclong
F
:NAME dbreg110.utime
:DOMA tcamount
F
:NAME dbreg110.stime
:DOMA tcamount
I
:INDX 1
:ACTV 1
:DUPL 0
:KEYF dbreg110.event_id
)";

TEST(Link, EachEventThatAsksForTheIndicatorsRecordsARowOfThem) {
    const test::Environment environment;
    test::install_sample_dictionary(environment);
    test::write_dictionary_file(environment, "ddbreg110", kIndicatorsTable);
    test::add_reference_counters(environment);
    environment.write("lib/tabledef6.2", "*:*:db2\n");
    test::install_program(environment, "program", R"(table tdbreg110
long event(14)

function main()
{
	db.create.table(tdbreg110)
	commit.transaction()
	vek.mesg$("created")
	next.event(event)
	next.event(event)
	vek.mesg$("done")
}
)");
    const test::ProgramResult result = test::run_dspeer(environment, R"(
start -install -ds_enable_log_memory_cpu_indicators 1 ./program
hello
init DsNserverType=2
log "created"
extevent oleEvent 2 5 DsNdata="<log_memory_cpu_indicators run_id=7 event_nm=\"first\" />"
exactly SendMessage process=0 object=0 DsNtype=1 DsNstring="log_memory_cpu_indicators: run_id=7 event_nm='first\" />'\n\x0d"
extevent oleEvent 2 5 DsNdata="<log_memory_cpu_indicators event_nm=\"second\" run_id=8>"
log "done"
expect CloseServer
exit 0
)");
    ASSERT_EQ(result.status, 0) << result.output << result.errors;
    const test::DirectConnection database;
    EXPECT_EQ(database.number("select count(*) from tdbreg110000"), 2);
    EXPECT_EQ(database.number("select count(*) from tdbreg110000 where t_event_id = 1 and t_run_id = 7 and "
                              "t_event_nm like 'first%' and t_m_total > 0 and t_m_sbrk = 0 and t_m_arena > 0 and "
                              "t_utime >= 0 and t_stime >= 0"),
              1);
    EXPECT_EQ(database.number("select count(*) from tdbreg110000 where t_event_id = 2 and t_run_id = 8 and "
                              "t_event_nm like 'second%' and t_utime >= 0"),
              1);
}

// A runtime that loses its database connection tells the client and ends with 1, but leaves the client's session
// alone: it does not close the display server.
TEST(Link, ALostDatabaseConnectionEndsTheRuntimeWithoutClosingTheDisplay) {
    const test::Environment environment;
    test::install_sample_dictionary(environment);
    test::add_reference_counters(environment);
    environment.write("lib/tabledef6.2", "*:*:db2lib\n");
    test::install_program(environment, "program", R"(table ttccom002

function main()
{
	long number

	db.create.table(ttccom002)
	commit.transaction()
	vek.mesg$("connected")
	for number = 1 to 100000
		tccom002.srep = str$(number)
		db.insert(ttccom002)
		commit.transaction()
		suspend(20)
	endfor
	vek.mesg$("never lost")
}
)");
    // The connection is cut once the runtime has stored a row, however long it takes to get there; the peer's run
    // ends by itself when the runtime does not do what it waits for.
    std::atomic<bool> peer_ended = false;
    std::thread killer([&peer_ended] {
        const test::DirectConnection database;
        while (!peer_ended && !(database.number("select count(*) from pg_class where relname = 'ttccom002000'") > 0 &&
                                database.number("select count(*) from ttccom002000") > 0)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        database.number(
            "select count(pg_terminate_backend(pid)) from pg_stat_activity "
            "where backend_type = 'client backend' and pid <> pg_backend_pid()");
    });
    const test::ProgramResult result = test::run_dspeer(environment, R"(
start -install ./program
hello
init DsNserverType=2
log "connected"
log "Lost connection to database engine."
exit 1
norequest CloseServer
)");
    peer_ended = true;
    killer.join();
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, testing::HasSubstr("Lost connection to database engine."));
}

}  // namespace
}  // namespace tarv
