// A running runtime, steered from outside.

#include <gmock/gmock.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include "display/formgen/formgen.h"
#include "ipc/control_command.h"
#include "ipc/message_pipe.h"
#include "platform/account.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/postgres/direct_connection.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;

// Starts a runtime as a child process, waits until its program says "up", and then acts on it from
// outside: with a signal, with vekcmd, through its message pipe, or by taking away its database
// driver or connection. Derived fixtures choose the program that keeps it alive meanwhile. start
// must come before vekcmd and exit_status, which use the child. A runtime that still runs at the
// end is killed, so that a failed test leaves none behind. One test needs no runtime and lets a
// thread take its part.
class RunningRuntime : public testing::Test {
protected:
    ~RunningRuntime() override {
        if (runtime) runtime->kill();
    }

    /// Returns when the program has printed "up".
    void start(const std::string& name, std::string_view source) {
        install_program(environment, name, source);
        runtime = std::move(
            *platform::ChildProcess::start({.program = environment.path("bin/ntvekta"),
                                            .arguments = {"-server", "-install", "-logfile", log, "./" + name},
                                            .directory = environment.root()}));
        // The log is polled until its last line ends in the program's text. A command sent sooner
        // could reach a runtime whose program does not run yet.
        ASSERT_TRUE(eventually([&] { return environment.read("log.txt").ends_with(":up\n"); }));
    }

    // The runtime's process id goes last, behind the options, and tells vekcmd whom to address.
    ProgramResult vekcmd(std::vector<std::string> arguments) const {
        arguments.push_back(std::to_string(runtime->id()));
        return environment.run("vekcmd", std::move(arguments));
    }

    int exit_status() { return runtime->wait_for(30s).value().code; }

    Environment environment;
    // Initialised from environment, so it must stay declared after it.
    std::string log = environment.path("log.txt");
    std::optional<platform::ChildProcess> runtime;
};

/// Its only process never waits for anything.
class BusyRuntime : public RunningRuntime {
protected:
    BusyRuntime() { start("spinner", R"(function main() { vek.mesg$("up") while 1 endwhile })"); }
};

// Its programs write through the driver that the test names: db2 runs as a child process, db2lib
// inside the runtime.
class RuntimeWithDatabase : public RunningRuntime {
protected:
    /// The program keeps a row uncommitted, and goes on writing until it is stopped.
    void start_writer(std::string_view driver) {
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        environment.write("lib/tabledef6.2", std::string("*:*:").append(driver).append("\n"));
        // "up" comes after the first insert, so at least one uncommitted row exists when the test
        // strikes. There is no commit in the program, which is why the tests expect 0 rows
        // afterwards.
        start("writer", R"(table ttccom002
            function main() {
                long number
                db.create.table(ttccom002)
                for number = 1 to 9999
                    tccom002.srep = str$(number)
                    db.insert(ttccom002)
                    if number = 1 then vek.mesg$("up") endif
                    suspend(20)
                endfor
            })");
    }
};

/// A session of three forms, the second current, whose program goes on forever.
class RuntimeWithForms : public RunningRuntime {
protected:
    RuntimeWithForms() {
        const std::string cases = source_path("tests/display/link/cases") + "/forms_walked.";
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        for (const char* file : {"dtt.pd", "dttadv999"})
            write_dictionary_file(environment, file, read_file(cases + file + ".dd"));
        // Each form is built from its source and stored under the name the runtime looks for:
        // ftdsls4101 becomes fsls41012 in ftdsls2.
        for (int number = 1; number <= 3; ++number) {
            const std::string form = "ftdsls410" + std::to_string(number);
            const auto bytes = formgen_write(read_file(cases + form + ".form"));
            environment.write("application/ftdsls2/fsls410" + std::to_string(number) + "2",
                              std::get<std::string>(bytes));
        }
        environment.write("lib/tabledef6.2", "*:*:db2\n");
        // These calls leave the second form current, and the endless loop keeps it so while the
        // test asks.
        install_program(environment, "w", R"(function main() {
                long r
                r = read.form()
                r = form.control(1)
                r = form.control(3)
                vek.mesg$("up")
                while 1 endwhile
            })");
        // The session's program w says "up", not the starter, so start returns when the forms have
        // been read. w must be installed before this, since the starter activates it.
        start("starter", R"(table tttadv999
            function main() {
                db.create.table(tttadv999)
                ttadv999.keyr = sprintf$("%-8sprog%-13s   01", "std", "tdsls4100")
                ttadv999.desc = "0./w|14|||||xxtdsls4101     00xxtdsls4102     00xxtdsls4103     00|||"
                db.insert(tttadv999)
                commit.transaction()
                wait.and.activate("tdsls4100")
            })");
    }
};

TEST_F(RuntimeWithForms, ListsTheFormsOfEachProcessWithTheCurrentOneMarked) {
    const ProgramResult list = vekcmd({"-p", "-l"});
    // The starter, which read no form, has no forms section; the session's block ends the list.
    EXPECT_THAT(list.errors, ContainsRegex("\n +2 +1 +1 starter +[0-9]+ 00000000 S 000 [0-9]+\n"
                                           "object: starter\noic:\n\t./starter\n +3 "));
    // The session may be running or not at the moment of the listing, hence R or S; the starter,
    // which waits for it, must be S. The asterisk marks the current form.
    EXPECT_THAT(list.errors, ContainsRegex("\n +3 +2 +1 tdsls4100 +[0-9]+ 00000000 [RS] 000 [0-9]+\n"
                                           "object: tdsls4100\noic:\n\t./w\n"
                                           "forms:\n\tftdsls4101\n\tftdsls4102\\*\n\tftdsls4103\n$"));
}

TEST_F(BusyRuntime, StopsInOrderOnASignal) {
    runtime->terminate();
    // An orderly end with status 0, not a death by the signal.
    EXPECT_EQ(exit_status(), 0);
    EXPECT_THAT(environment.logs(), HasSubstr("vekta received SIGTERM "));
}

TEST_F(BusyRuntime, ObeysVekcmd) {
    const ProgramResult list = vekcmd({"-p", "-l"});
    EXPECT_THAT(list.errors, ContainsRegex(" 2 +1 +1 spinner +-?[0-9]+ 00000000 R 000 [0-9]+\nobject: spinner\n"));
    // With -l the log's path goes to the output, while the list itself comes on the error stream.
    EXPECT_EQ(list.output, log + '\n');
    EXPECT_THAT(vekcmd({"-m", "-s"}).output, HasSubstr("vekcmd triggered: memory dump"));
    const std::string report = vekcmd({"-m", "-l"}).output;
    ASSERT_THAT(report, testing::EndsWith("\n"));
    // Here -l names the file that holds the dump; the line end behind the path has to be cut off
    // before it can be opened.
    std::ifstream written(report.substr(0, report.size() - 1));
    EXPECT_THAT(std::string(std::istreambuf_iterator<char>(written), {}), HasSubstr("memory dump")) << report;
    EXPECT_THAT(vekcmd({"-k", "77"}).errors, HasSubstr("77: No such process"));
    // -C addresses the driver inside the runtime, and this program uses none.
    EXPECT_THAT(vekcmd({"-C", "-T", "DBSLOG=1"}).errors, HasSubstr("combo driver, which is not started"));

    // The runtime passes a message to this program as its first argument, so it must be installed
    // before the first -M.
    install_program(environment, "ottstpmess", R"(function main() { vek.mesg$(argv$(1)) })");
    vekcmd({"-M", "lunch"});
    // The message may reach the log after vekcmd has returned, so the log is polled.
    EXPECT_TRUE(eventually([&] { return environment.read("log.txt").ends_with("'lunch'\n"); }));
    EXPECT_THAT(vekcmd({"-p", "-s"}).output, ContainsRegex("Message from .*: 'lunch'"));
    const std::string long_message(300, 'x');
    vekcmd({"-M", long_message});
    // substr(45) leaves 300 - 45 = 255 characters, and the closing quote must follow them.
    EXPECT_TRUE(eventually([&] { return environment.read("log.txt").ends_with(long_message.substr(45) + "'\n"); }))
        << "the first 255 characters";

    vekcmd({"-e"});
    EXPECT_EQ(exit_status(), 0);
    // The process id belongs to no runtime any more, so vekcmd fails.
    EXPECT_EQ(vekcmd({"-p"}).status, 1);
}

TEST_F(BusyRuntime, NeitherBelievesTheSendersNameNorRunsAnotherVersion) {
    // The command would end every process if it were obeyed, so the spinner's survival shows that
    // it was refused.
    ControlCommand command;
    command.version = ControlCommand::kVersion + 1;
    command.user = "impostor";
    command.number = kKillAllProcesses;
    msgpipe_record pipe = OpenTarvMsgPipe(runtime->id()).value();
    ASSERT_EQ(SendTarvMsgToPipe(pipe, PipeMessageType::command, command.to_record()), 0);

    std::string output;
    // Output messages are gathered until another type arrives; that last one stays in message and
    // is the answer checked below.
    std::optional<PipeMessage> message;
    while ((message = RcvTarvMsgFromPipe(pipe)) && message->type == PipeMessageType::output) output += message->data;
    // The runtime names the account that really sent the command, not "impostor", and the version
    // it refuses is kVersion + 1.
    EXPECT_THAT(output, AllOf(HasSubstr("by user " + platform::current_account().value().name),
                              HasSubstr("Incompatible command version: 11")));
    EXPECT_FALSE(ControlCommand::from_record(message.value().data).done);
    EXPECT_THAT(vekcmd({"-p"}).errors, HasSubstr("spinner"));
}

/// A runtime that takes the command and hangs up: the request stands, and its status is the runtime's pid.
TEST(Vekcmd, FailsAfterALostAnswerOnlyWhereItsStatusCounts) {
    Environment environment;
    // The test's own process id stands in for the runtime's: the pipe's name is made from it, and
    // vekcmd is given it as its target.
    const int32_t pid = platform::process_id();
    platform::Result<platform::Descriptor> listener =
        platform::listen_locally(al_msgpipe_name(pid), platform::SocketKind::messages);
    ASSERT_TRUE(listener);
    const auto run_against_hang_up = [&](std::vector<std::string> arguments) {
        std::thread runtime([&] {
            platform::Result<platform::Descriptor> socket = platform::accept_connection(listener->number());
            // The listener does not block, so EAGAIN means that vekcmd has not connected yet and
            // the thread tries again; any other error ends it.
            while (!socket && socket.error().number == EAGAIN) {
                std::this_thread::yield();
                socket = platform::accept_connection(listener->number());
            }
            if (!socket) return;
            msgpipe_record client{std::move(*socket)};
            // The command is received before client goes out of scope and closes the connection,
            // so vekcmd loses the answer and not the request.
            RcvTarvMsgFromPipe(client);
        });
        arguments.push_back(std::to_string(pid));
        ProgramResult result = environment.run("vekcmd", std::move(arguments));
        // A thread that is still joinable when it is destroyed ends the whole program.
        runtime.join();
        return result;
    };
    // With -p alone the lost answer is reported but the status stays 0; with -w or -s the answer
    // counts and the status is 1.
    const ProgramResult plain = run_against_hang_up({"-p"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_THAT(plain.errors, HasSubstr("Failed to read from pipe from pid"));
    EXPECT_EQ(run_against_hang_up({"-p", "-w", "1"}).status, 1);
    EXPECT_EQ(run_against_hang_up({"-p", "-s"}).status, 1);
}

TEST_F(RuntimeWithDatabase, EndsWithAFailureWhenItsDriverIsLost) {
    start_writer("db2");
    // The kernel lists the child processes of the main thread here. The driver is the only one, so
    // the trimmed text is a single number.
    const std::string children = read_file(formatted("/proc/%d/task/%d/children", runtime->id(), runtime->id()));
    ASSERT_EQ(::kill(parse_integer<int32_t>(trim(children)).value(), SIGKILL), 0);
    EXPECT_EQ(exit_status(), 1);
    EXPECT_THAT(environment.read("log.txt"), HasSubstr("Detected database server termination"));
    // Asked directly from the database: the table is there, but the rows of the open transaction
    // are gone.
    EXPECT_EQ(DirectConnection().number("select count(*) from ttccom002000"), 0);
}

TEST_F(RuntimeWithDatabase, EndsWithAFailureWhenTheDatabaseDropsItsConnection) {
    start_writer("db2lib");
    const DirectConnection database;
    // Ends the other client connections. Its own is left out by pg_backend_pid, or the query would
    // cut itself off; a count above 0 shows that there was one to drop.
    EXPECT_GT(database.number("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                              "where backend_type = 'client backend' and pid <> pg_backend_pid()"),
              0);
    EXPECT_EQ(exit_status(), 1);
    EXPECT_THAT(environment.read("log.txt"), HasSubstr("Lost connection to database engine."));
    EXPECT_EQ(database.number("select count(*) from ttccom002000"), 0);
}

TEST_F(RuntimeWithDatabase, HandsCommandsToTheDriverInsideIt) {
    start_writer("db2lib");
    // The driver ignores a command it does not support, and the runtime goes on to take the next
    // one.
    EXPECT_THAT(vekcmd({"-C", "-p"}).errors, HasSubstr("Unsupported command (ignored)."));
    const ProgramResult traced = vekcmd({"-C", "-T", "DBSLOG=0400", "-w", "1", "-l"});
    EXPECT_EQ(traced.status, 0);
    EXPECT_EQ(traced.output, log + '\n');
    // The mode given to vekcmd turns up in the driver's own log, which proves that the command got
    // through to it.
    EXPECT_THAT(environment.read("dbs.log"), HasSubstr("Logging started mode 0400"));
}

}  // namespace
}  // namespace tarv::test
