#include "ipc/connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "env/settings/resources.h"
#include "env/system/exit_functions.h"
#include "env/system/host_names.h"
#include "env/system/libraries.h"
#include "env/users/password.h"
#include "env/users/user_record.h"
#include "ipc/combo.h"
#include "ipc/fixture.h"
#include "ipc/pipe.h"
#include "ipc/server_start.h"
#include "ipc/wait.h"
#include "platform/file.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/failing_system_calls.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

using ServerTable = IpcTest;

TEST_F(ServerTable, TakesTheFirstUsableLine) {
    environment.write("lib/ipc_info",
                      "# comment\r\n\r\n"
                      "a p one more\n"
                      "a 1 2 3 4 5 6\n"
                      "  a\tD  library\n"
                      "a x y z M ${QRV}\\bin\\a\n"
                      "b s ${QRV_BIN}/b\n"
                      "c q path");
    const auto any = ipc_read_server_info("a", ServerPlacement::any);
    EXPECT_EQ(any.value().flags, 0x1100u);
    EXPECT_EQ(any->path, "library");
    EXPECT_THAT(environment.logs(), HasSubstr("line 2, tag \"a\" - Unexpected number of entries (4)."));
    EXPECT_THAT(environment.logs(), Not(HasSubstr("entries (7)")));

    const auto separate = ipc_read_server_info("a", ServerPlacement::separate_process);
    EXPECT_EQ(separate.value().flags, 0x140u);
    EXPECT_EQ(separate->path, environment.path("bin/a"));
    EXPECT_EQ(ipc_read_server_info("b", ServerPlacement::any).value().path, environment.path("bin/b"));

    EXPECT_FALSE(ipc_read_server_info("c", ServerPlacement::any));
    EXPECT_FALSE(ipc_start_server("A"));
    EXPECT_EQ(ipc_get_error_class(), IpcErrorClass::unknown_server);
    EXPECT_THAT(environment.logs(), HasSubstr("Unknown protocol 'q'."));
    EXPECT_THAT(environment.logs(), HasSubstr("Server 'A' not listed in ipc_info file."));
}

TEST_F(ServerTable, ATableThatCannotTellItsSizeIsNotRead) {
    environment.write("lib/other", "");
    const std::string path = environment.path("lib/ipc_info");
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    std::signal(SIGPIPE, SIG_IGN);  // the lookup may close its end before the table is written
    std::thread writer([&] { std::ofstream(path) << "a s /bin/true\n"; });
    EXPECT_FALSE(ipc_read_server_info("a", ServerPlacement::any));
    // Whatever the lookup did, the writer is let go.
    const int release = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(release);
    EXPECT_THAT(environment.logs(), HasSubstr("cannot open ipc_info"));
}

TEST_F(ServerTable, ReadsRemoteNamesWithoutTheTable) {
    const auto plain = ipc_read_server_info("far!db", ServerPlacement::any).value();
    EXPECT_EQ(std::tie(plain.flags, plain.host, plain.name, plain.user), std::tuple(0x220u, "far", "db", ""));

    const std::string password = user_pwd_encode_plain("se:cr@et").value();
    const auto full = ipc_read_server_info(":ann:" + password + ":/opt/qrv@far!db", ServerPlacement::any).value();
    EXPECT_EQ(std::tie(full.user, full.password, full.environment, full.host, full.name),
              std::tuple("ann", "se:cr@et", "/opt/qrv", "far", "db"));

    EXPECT_FALSE(ipc_read_server_info(":ann:short:/opt/qrv@far!db", ServerPlacement::any));
    EXPECT_THAT(environment.logs(), Not(HasSubstr("short")));
}

TEST_F(ServerTable, AStartedProgramSkipsOnlyTheArgumentsOfItsProtocol) {
    const auto first_after = [](std::vector<std::string> words, size_t otherwise) {
        std::vector<char*> args;
        for (std::string& word : words) args.push_back(word.data());
        const std::span<char* const> rest = ipc_skip_args(args, otherwise);
        return rest.empty() ? std::string("none") : std::string(rest.front());
    };
    EXPECT_EQ(first_after({"echo", "12", "65", "x", "y", "own"}, 1), "y");
    EXPECT_EQ(first_after({"echo", "12", "33", "x", "y"}, 1), "y");
    EXPECT_EQ(first_after({"echo", "12", "4098", "own"}, 1), "12");
    EXPECT_EQ(first_after({"echo", "own"}, 0), "echo");
    EXPECT_EQ(first_after({"echo"}, 2), "none");

    std::vector<std::string> words{"echo", "12", "1"};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    const uint32_t inherited = platform::set_file_creation_mask(022);
    EXPECT_FALSE(ipc_server_init(args));
    EXPECT_EQ(platform::set_file_creation_mask(inherited), 022u) << "a server keeps the mask that it was started with";
    EXPECT_THAT(environment.logs(), HasSubstr(": Protocol -2- not supported"));
}

TEST_F(ServerTable, AClientIdentificationIsInheritedOrMadeFromUserHostAndProcess) {
    EXPECT_EQ(ipc_make_client_id("ntvekta+(tarv:1/PIPE<ann@far:77>)"), "ann@far:77");
    EXPECT_EQ(ipc_make_client_id("<far:77>"), "far:77");
    EXPECT_THAT(ipc_make_client_id("<no one>"), MatchesRegex(formatted("[^@]+@[^:]+:%d", ::getpid())));
    EXPECT_EQ(ipc_make_client_id("<" + std::string(200, 'a') + "@b>").size(), 127u);
}

class Connection : public IpcTest {
protected:
    Connection() {
        const std::string peers = test::build_path("test/");
        environment.write("lib/ipc_info", "echo p " + peers +
                                              "echo_server\n"
                                              "mute p /bin/true\n"
                                              "missing p /no/such/program\n"
                                              "combo d " +
                                              peers +
                                              "echo_library.so\n"
                                              "combo p " +
                                              peers +
                                              "echo_server\n"
                                              "other d " +
                                              peers +
                                              "echo_library.so\n"
                                              "stale d " +
                                              peers +
                                              "stale_echo_library.so\n"
                                              "fetchless d " +
                                              peers + "fetchless_echo_library.so\n");
    }
};

TEST_F(Connection, StartsAProgramAndTalksToIt) {
    const std::vector<std::string> arguments{environment.path("farewell"), "two words"};
    StreamPair server = ipc_start_server("echo", ServerPlacement::any, arguments).value();
    const int pid = ::getpid();
    // The pipe's sequence number counts the starts of this process.
    EXPECT_THAT(ask(server, "arguments"),
                MatchesRegex(
                    formatted(R"(echo\+\(tarv:%d/PIPE<.*:%d>\) %d 321 [0-9]+ 0 .*farewell two words)", pid, pid, pid)));
    const std::string large(3'000'000, 'x');
    EXPECT_TRUE(ask(server, large) == large);

    sputstring(*server.output, "still open");
    sclose(server.output);
    EXPECT_EQ(sgetstring(*server.input, kNoLengthLimit), "still open");
    sclose(server.input);
    EXPECT_TRUE(test::eventually([&] { return platform::file_exists(arguments[0]); }));
    EXPECT_EQ(environment.logs(), "");
}

TEST_F(Connection, AnswersThatComeAtOnceOrAfterASleepArriveWholeAndInOrder) {
    const StreamPair server = ipc_start_server("echo").value();
    for (int round = 0; round < 60; ++round) {
        const std::string request = (round % 3 == 0 ? "late " : "") + std::to_string(round);
        ASSERT_EQ(ask(server, request), request);
    }
    EXPECT_EQ(environment.logs(), "");
}

bool is_pipe(const StreamPair& server) {
    struct stat status {};
    return ::fstat(ipc_get_handle(*ipc_connection_of(*server.input)), &status) == 0 && S_ISFIFO(status.st_mode);
}

/// The socket only joins the two: a small message over a pipe costs about half the kernel's work of one over a socket.
/// What the program said before it took the pipes comes first, and a wait that sees the socket end watches the pipe.
TEST_F(Connection, TalksToAStartedProgramOverAPipeEachWayAfterWhatItSaidBeforeItTookThem) {
    const StreamPair plain = ipc_start_server("echo").value();
    EXPECT_EQ(ask(plain, "one"), "one");
    EXPECT_TRUE(is_pipe(plain));

    test::ForkedProcess client([&] {
        ipc_set_spare_processor([] { return false; });  // the wait sleeps in poll, which sees the socket end
        const StreamPair server =
            ipc_start_server("echo", ServerPlacement::any, {{environment.path("farewell"), "greet"}}).value();
        std::vector<std::string> heard;
        IpcAddInputStream(*server.input, [&] { heard.push_back(sgetstring(*server.input, kNoLengthLimit)); });
        while (heard.size() < 1) IpcWaitForInput(kWaitForever);
        sputstring(*server.output, "two");
        ipc_flush_request(*server.output);
        while (heard.size() < 2) IpcWaitForInput(kWaitForever);
        return heard == std::vector<std::string>{"hello", "two"} && is_pipe(server) ? 0 : 2;
    });
    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(environment.logs(), "");
}

/// The socket's end as the program takes its pipes is no input: one wait returns when the answer has been served.
TEST_F(Connection, AWaitThatSeesTheSocketEndAsTheConversationMovesReturnsOnlyWithTheAnswer) {
    test::ForkedProcess client([&] {
        ipc_set_spare_processor([] { return false; });  // the wait sleeps in poll, which sees the socket end
        const StreamPair server = ipc_start_server("echo").value();
        std::vector<std::string> heard;
        IpcAddInputStream(*server.input, [&] { heard.push_back(sgetstring(*server.input, kNoLengthLimit)); });
        sputstring(*server.output, "one");
        ipc_flush_request(*server.output);
        const int served = IpcWaitForInput(kWaitForever);
        return served > 0 && heard == std::vector<std::string>{"one"} && is_pipe(server) ? 0 : 2;
    });
    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(environment.logs(), "");
}

/// A display server that starts the runtime speaks on the socket and offers no pipes.
TEST_F(Connection, AStartedProgramWhoseClientOffersNoPipesTalksOnTheSocket) {
    const std::string name = formatted("TarvX%x.%03d", ::getpid(), 977);
    platform::Result<platform::Descriptor> listener = platform::listen_locally(name, platform::SocketKind::bytes);
    ASSERT_TRUE(listener);
    platform::Command command{.program = test::build_path("test/echo_server"),
                              .arguments = {std::to_string(::getpid()), "321", "977", "0"}};
    platform::Result<platform::ChildProcess> echo = platform::ChildProcess::start(command);
    ASSERT_TRUE(echo);
    ASSERT_TRUE(platform::wait_readable(listener->number(), std::chrono::seconds(60)));
    platform::Result<platform::Descriptor> socket = platform::accept_connection(listener->number());
    ASSERT_TRUE(socket);
    const StreamPair server = ipc_fd_connection(kIpcClient | kIpcLocal | kIpcPipe, std::move(*socket));
    EXPECT_EQ(ask(server, "one"), "one");
    EXPECT_EQ(ask(server, "two"), "two");
    EXPECT_FALSE(is_pipe(server));
    EXPECT_EQ(environment.logs(), "");
}

/// The pipes are made just before the offer; where they cannot be made or sent, the conversation stays on the socket.
TEST_F(Connection, AStartWhosePipesCannotBeMadeOrOfferedTalksOnTheSocket) {
    EXPECT_EQ(ask(ipc_start_server("echo").value(), "first"), "first");  // what only a first start does is done
    std::vector<std::string> calls;
    {
        const test::FailingSystemCalls counting(0);
        EXPECT_EQ(ask(ipc_start_server("echo").value(), "one"), "one");
        calls = counting.names();
    }
    const auto offer = std::ranges::find(calls, "sendmsg");
    ASSERT_NE(offer, calls.end());
    const auto position = static_cast<int>(offer - calls.begin()) + 1;  // as the failing call counts
    ASSERT_EQ(calls.at(position - 2), "pipe2");
    ASSERT_EQ(calls.at(position - 3), "pipe2");
    for (const int failing : {position - 2, position - 1, position}) {
        SCOPED_TRACE(calls.at(failing - 1));
        std::optional<StreamPair> server;
        {
            const test::FailingSystemCalls failing_one(failing);
            server = ipc_start_server("echo");
            EXPECT_EQ(failing_one.failed_call(), calls.at(failing - 1));
        }
        ASSERT_TRUE(server);
        EXPECT_EQ(ask(*server, "two"), "two");
        EXPECT_FALSE(is_pipe(*server));
    }
    EXPECT_EQ(environment.logs(), "");
}

TEST_F(Connection, FailsAtOnceForAProgramThatIsMissingOrNeverConnects) {
    EXPECT_FALSE(ipc_start_server("missing"));
    EXPECT_FALSE(ipc_start_server("mute"));
    EXPECT_THAT(environment.logs(), HasSubstr("missing path '/no/such/program' not executable"));
    EXPECT_THAT(environment.logs(), HasSubstr("stopped without connecting to Named Pipe"));
}

TEST_F(Connection, AServerWithoutItsClientEndsQuietly) {
    const auto result = test::run_program(
        {.program = test::build_path("test/echo_server"), .arguments = {std::to_string(::getpid()), "321", "7", "0"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(environment.logs(), HasSubstr(formatted("CreateFile( \"TarvX%x.007\" ) failed", ::getpid())));
}

/// Whatever the machine's load, a read of a connection that never got its pipes fails at once and does not wait.
TEST_F(Connection, AServerWhosePipeCannotBeOpenedFailsItsFirstReadAndWrite) {
    const std::string pid = std::to_string(::getpid()), sequence = "998";
    std::array<char*, 4> args{const_cast<char*>("echo"), const_cast<char*>(pid.c_str()), const_cast<char*>("321"),
                              const_cast<char*>(sequence.c_str())};
    StreamPair streams = ipc_pipe_attach(args, kIpcServer | kIpcLocal | kIpcPipe);
    ipc_ignore_loss(*streams.input, true);
    for (int round = 0; round < 3; ++round) {
        char byte;
        EXPECT_LT(sread(&byte, 1, *streams.input), 1);
    }
    sputstring(*streams.output, "lost");
    EXPECT_NE(ipc_flush_request(*streams.output), 0);
    EXPECT_THAT(environment.logs(), HasSubstr(formatted("CreateFile( \"TarvX%x.998\" ) failed", ::getpid())));
    sclose(streams.input);
    sclose(streams.output);
}

TEST_F(Connection, AServerKilledInMidMessageEndsTheClientInOrder) {
    test::ForkedProcess client([&] {
        static const StreamPair server = ipc_start_server("echo").value();
        static const test::Environment& files = environment;
        ipc_set_loss_handler(*server.input, [](al_stream*) { files.append("trail", "handler "); });
        al_register_function([] { files.append("trail", "exit:" + ask(server, "anybody?")); });
        ask(server, "die");
        return 0;
    });
    EXPECT_EQ(client.wait(), 1);
    EXPECT_EQ(environment.read("trail"), "handler exit:");
    EXPECT_THAT(environment.logs(), HasSubstr("Connection to server lost: fd_read"));
}

/// A server that ends sends what it has, runs its loss callback and closes its ends, on the socket before it took
/// its pipes as over them after: the client reads the last answer and then the end.
TEST_F(Connection, AServerThatShutsDownBeforeOrAfterTakingItsPipesIsSeenToEnd) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "after" : "before");
        const std::string farewell = environment.path(moved ? "after" : "before");
        const StreamPair server =
            ipc_start_server("echo", ServerPlacement::any, {{farewell, moved ? "stay" : "leave"}}).value();
        ipc_set_loss_handler(*server.input, [](al_stream*) { FAIL(); });
        ipc_ignore_loss(*server.input, true);
        if (moved) {
            sputstring(*server.output, "shutdown");
            ipc_flush_request(*server.output);
        }
        EXPECT_EQ(sgetstring(*server.input, kNoLengthLimit), "bye");
        (void)sgetc(*server.input);
        EXPECT_TRUE(server.input->failed());
        EXPECT_TRUE(test::eventually([&] { return platform::file_exists(farewell); }));
    }
    // Either way the program has gone as from a pipe, not from a socket reset by a program that left the offer unread.
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Connection to server lost: fd_read"));
    EXPECT_THAT(logs, Not(HasSubstr("errno 104")));
}

TEST_F(Connection, AClientCanSurviveTheLoss) {
    const StreamPair ignoring = ipc_start_server("echo").value();
    ipc_set_loss_handler(*ignoring.input, [](al_stream*) { FAIL(); });
    ipc_ignore_loss(*ignoring.input, true);
    EXPECT_EQ(ask(ignoring, "die"), "hal");
    EXPECT_TRUE(ignoring.input->failed());

    const StreamPair throwing = ipc_start_server("echo").value();
    ipc_set_loss_handler(*throwing.input, [](al_stream*) { throw std::runtime_error("lost"); });
    EXPECT_THROW(ask(throwing, "die"), std::runtime_error);
}

TEST_F(Connection, BindsOneLibraryOnceAndSharesTheAttachmentWithIt) {
    create_segment();
    // The library stays loaded for the process's life, and counts the starts of every case that ran before.
    std::string starts_when_bound;
    {
        const StreamPair inside = ipc_start_server("combo").value();
        EXPECT_TRUE(ipc_connection_of(*inside.input)->flags & kIpcInProcess);
        EXPECT_EQ(ask(inside, "links"), "1");
        starts_when_bound = ask(inside, "starts");

        // The virtual machine's database-debug switch tells of the fall-back; the trace mask's bit of that value
        // does not.
        uint32_t vekta_flags = 0x20;
        al_resource switches[] = {{.name = "vekta_flags", .value = &vekta_flags, .flags = kResourceOctal}};
        ldres_register_table(switches);
        user_record().debug_level = 0;
        testing::internal::CaptureStderr();
        const StreamPair outside = ipc_start_server("combo").value();
        EXPECT_THAT(testing::internal::GetCapturedStderr(),
                    HasSubstr("Attempt to start more than one shared library: combo. Fall back to standalone driver"));
        EXPECT_TRUE(ipc_connection_of(*outside.input)->flags & kIpcPipe);
        vekta_flags = 0;
        user_record().debug_level = 0x20;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ipc_start_server("combo"));
        EXPECT_THAT(testing::internal::GetCapturedStderr(), Not(HasSubstr("Attempt to start")));
        user_record().debug_level = 0;
        ldres_unregister_table(switches);
    }
    EXPECT_EQ(ask(ipc_start_server("combo").value(), "starts"), starts_when_bound);
    EXPECT_FALSE(ipc_start_server("other"));
    EXPECT_THAT(environment.logs(), HasSubstr("(other) did not match with the previously used one (combo)"));
}

TEST_F(Connection, RefusesALibraryOfAnotherBuildAndTriesAgain) {
    EXPECT_FALSE(ipc_start_server("stale"));
    EXPECT_THAT(environment.logs(), HasSubstr("has wrong version (8.6a.03:PA.4047.64-bit:yesterday)"));
    EXPECT_EQ(ask(ipc_start_server("combo").value(), "hello"), "hello");
    EXPECT_THAT(environment.logs(), HasSubstr("A previous try of starting the combo-driver (combo)"));
}

TEST_F(Connection, RefusesALibraryAtItsFirstMissingExport) {
    EXPECT_FALSE(ipc_start_server("fetchless"));
    EXPECT_THAT(
        environment.logs(),
        MatchesRegex("(.|\n)*Error [0-9]+: cannot find function symbol 'newSQLRSFetch' in '.*fetchless_echo_library"
                     "\\.so'(.|\n)*"));
    const Library refused = quimb_load(test::build_path("test/fetchless_echo_library.so"), nullptr, kLoadAsPath);
    ASSERT_TRUE(refused);
    EXPECT_EQ(ipc_combo_entry_point("setSQLLogger"), quimb_fun_sym(refused, "setSQLLogger"))
        << "an entry point found before the missing one keeps its value";

    EXPECT_EQ(ask(ipc_start_server("combo").value(), "hello"), "hello");
    const Library bound = quimb_load(test::build_path("test/echo_library.so"), nullptr, kLoadAsPath);
    for (const char* name : {"setSQLLogger", "newSQLRSFetch", "dbs_get_server_property"})
        EXPECT_EQ(ipc_combo_entry_point(name), quimb_fun_sym(bound, name)) << name;
    EXPECT_EQ(ipc_combo_entry_point("driver_init"), nullptr) << "not one of the engine's";
}

TEST_F(Connection, ADeferredBlockKeepsItsPlaceInTheChannel) {
    const StreamPair server = ipc_start_server("combo").value();
    const std::string block = std::string(10'000, 'b') + '\0';
    const auto reader = [&](size_t offset, void* to, size_t length) {
        block.copy(static_cast<char*>(to), length, offset);
    };

    sputs("head", *server.output);
    ASSERT_TRUE(ipc_combo_defer(*server.output, block.size() - 1, reader));
    EXPECT_FALSE(ipc_combo_defer(*server.output, 1, reader));
    EXPECT_EQ(ask(server, "tail"), "head" + std::string(10'000, 'b') + "tail");

    ASSERT_TRUE(ipc_combo_defer(*server.output, block.size(), reader));
    ipc_flush_request(*server.output);
    EXPECT_EQ(sgetstring(*server.input, kNoLengthLimit), block.c_str());
}

TEST_F(Connection, EachSideOfTheChannelReadsItsOwnInputWhateverCrossesTheOtherWayMeanwhile) {
    const StreamPair server = ipc_start_server("combo").value();
    for (const size_t size : {1, 4095, 4096, 4097, 100'000}) {
        const std::string text(size, 't');
        EXPECT_TRUE(ask(server, text) == text) << size;
    }
    // Two requests in one message: the driver keeps the second while the answer to the first crosses and is read.
    for (const size_t size : {1, 1000, 2000}) {
        const std::string first(size, 'f');
        const std::string second(size, 's');
        sputstring(*server.output, first);
        EXPECT_EQ(ask(server, second), first) << size;
        ipc_flush_request(*server.output);
        EXPECT_EQ(sgetstring(*server.input, kNoLengthLimit), second) << size;
    }
}

TEST_F(Connection, TheChannelHoldsOneByteLessThanFourMegabytes) {
    const StreamPair server = ipc_start_server("combo").value();
    const std::string most(4'194'302, 'x');
    EXPECT_TRUE(ask(server, most) == most);
    EXPECT_EQ(test::ForkedProcess([&] { return ask(server, most + 'x').empty() ? 2 : 0; }).wait(), 1);
    EXPECT_THAT(environment.logs(), HasSubstr("Buffer overflow in combined Vekta/driver."));
}

/// A set of 100 rows is about 6,000 bytes: its answer, a head and the rows' block, crosses a pipe in one call each way.
TEST(PipeConnection, AMessageOfAFewKilobytesLeavesInOneCallAndIsReadInOne) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const platform::Descriptor peer(ends[1]);
    const StreamPair connection = ipc_fd_connection(kIpcClient | kIpcPipe, platform::Descriptor(ends[0]));
    const std::string head(10, 'h'), rows(6000, 'r');
    const auto calls_named = [](const test::FailingSystemCalls& calls, const char* name) {
        const std::vector<std::string> names = calls.names();
        return std::ranges::count(names, name);
    };
    {
        const test::FailingSystemCalls counting(0);
        swrite(head.data(), head.size(), *connection.output);
        swrite(rows.data(), rows.size(), *connection.output);
        ASSERT_EQ(ipc_flush_request(*connection.output), 0);
        EXPECT_EQ(calls_named(counting, "send"), 1);
    }
    std::string received(head.size() + rows.size(), '\0');
    size_t got = 0;
    while (got < received.size()) {
        const auto count = platform::receive_some(peer.number(), std::span(received).subspan(got));
        ASSERT_TRUE(count && *count > 0);
        got += *count;
    }
    EXPECT_TRUE(received == head + rows);

    ASSERT_TRUE(platform::send_all(peer.number(), received));
    const test::FailingSystemCalls counting(0);
    std::string head_read(head.size(), '\0'), rows_read(rows.size(), '\0');
    ASSERT_EQ(sread(head_read.data(), head_read.size(), *connection.input), static_cast<int64_t>(head.size()));
    ASSERT_EQ(sread(rows_read.data(), rows_read.size(), *connection.input), static_cast<int64_t>(rows.size()));
    EXPECT_TRUE(head_read == head && rows_read == rows);
    EXPECT_EQ(calls_named(counting, "recv"), 1);
}

/// A server's socket may be held by another process too, such as one that it started: its end must still reach the
/// client, and its pending output before that. Here the test itself keeps a copy of the server's end. A driver holds
/// its streams in its main function, which exit never leaves; one kept in static storage is closed once all the same.
TEST(ServerConnection, AServerThatEndsClosesItsStreamsSoThatTheClientSeesTheEnd) {
    struct Ending {
        const char* name;
        bool shuts_down;
        bool kept_static;
    };
    for (const Ending& ending : {Ending{"shut down", true, false}, Ending{"lost client", false, false},
                                 Ending{"shut down, static streams", true, true}}) {
        SCOPED_TRACE(ending.name);
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const platform::Descriptor client(ends[0]), server_end(ends[1]);
        test::ForkedProcess server([&] {
            const auto open = [&] {
                return ipc_fd_connection(kIpcServer | kIpcSocket, platform::Descriptor(::dup(server_end.number())));
            };
            static StreamPair kept;
            StreamPair local;
            StreamPair& connection = ending.kept_static ? kept : local;
            connection = open();
            sputs("bye", *connection.output);
            if (ending.shuts_down) ipc_shutdown_server();
            (void)sgetc(*connection.input);  // the client has gone: the loss ends the process
            return 9;
        });
        if (!ending.shuts_down) {
            ASSERT_EQ(::shutdown(client.number(), SHUT_WR), 0);
        }
        ASSERT_EQ(server.wait(), 0);

        std::array<char, 8> received{};
        const auto first = platform::receive_now(client.number(), received);
        ASSERT_TRUE(first) << first.error().number;
        // A lost connection has nobody to send to: what was pending goes with it.
        EXPECT_EQ(std::string(received.data(), *first), ending.shuts_down ? "bye" : "");
        if (ending.shuts_down) {
            const auto end = platform::receive_now(client.number(), received);
            ASSERT_TRUE(end) << end.error().number;
            EXPECT_EQ(*end, 0U);
        }
    }
}

/// What the system shows of a thread of this process: its state letter, the system call that it sleeps in (-1 while it
/// runs, -2 where the system does not show it) and its voluntary switches.
struct ThreadShown {
    char state = '?';
    long call = -2;
    int64_t switches = -1;
    bool operator==(const ThreadShown&) const = default;
};

ThreadShown shown(pid_t thread) {
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    ThreadShown result;
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("State:")) result.state = line[line.find_first_not_of(" \t", 6)];
        if (line.starts_with("voluntary_ctxt_switches:")) result.switches = std::stoll(line.substr(24));
    }
    std::ifstream call(task + "/syscall");
    std::string number;
    if (call >> number) result.call = number == "running" ? -1 : std::stol(number);
    return result;
}

/// Asleep in a call that waits for a descriptor, not on a lock or a page.
bool waits_for_input(const ThreadShown& thread) {
    if (thread.state != 'S') return false;
    for (const long call : {long{SYS_ppoll}, long{SYS_pselect6}, long{SYS_recvfrom}, long{SYS_recvmsg}, long{SYS_read},
                            long{SYS_epoll_pwait}}) {
        if (thread.call == call) return true;
    }
#ifdef SYS_poll
    if (thread.call == SYS_poll || thread.call == SYS_select || thread.call == SYS_epoll_wait) return true;
#endif
    return false;
}

TEST(PipeConnection, AClientWaitingForItsAnswerSleepsUntilTheAnswerComes) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const platform::Descriptor peer(ends[1]);
    const StreamPair connection = ipc_fd_connection(kIpcClient | kIpcPipe, platform::Descriptor(ends[0]));
    const std::string request = "request", answer = "answer";
    swrite(request.data(), request.size(), *connection.output);
    ASSERT_EQ(ipc_flush_request(*connection.output), 0);

    std::atomic<pid_t> reader{0};
    int64_t switches_after = -1;
    std::string answer_read(answer.size(), '\0');
    std::thread client([&] {
        reader = ::gettid();
        (void)sread(answer_read.data(), answer_read.size(), *connection.input);
        rusage after{};
        ::getrusage(RUSAGE_THREAD, &after);
        switches_after = after.ru_nvcsw;
    });
    // The client may sleep on its way to the wait (its first allocation, a page that another thread is mapping): the
    // switches are counted from when it is seen asleep waiting for input, the same twice over, so that its going to
    // sleep there is counted already.
    ThreadShown asleep;
    for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        if (reader != 0) {
            const ThreadShown first = shown(reader);
            if (first.call == -2) {
                (void)platform::send_all(peer.number(), answer);
                client.join();
                GTEST_SKIP() << "the system does not show the system call that a thread sleeps in";
            }
            std::this_thread::yield();
            if (waits_for_input(first) && shown(reader) == first) {
                asleep = first;
                break;
            }
            if (std::chrono::steady_clock::now() > give_up) {
                (void)platform::send_all(peer.number(), answer);
                client.join();
                FAIL() << "the client never slept waiting for its answer; it was last seen in state " << first.state
                       << ", system call " << first.call;
            }
        }
        std::this_thread::yield();
    }

    // Taking the request makes room in the client's socket: that must not wake a client that waits for input.
    std::string received(request.size(), '\0');
    ASSERT_EQ(platform::receive_some(peer.number(), received).value_or(0), request.size());
    const auto look_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (shown(reader).switches == asleep.switches && std::chrono::steady_clock::now() < look_until) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(platform::send_all(peer.number(), answer));
    client.join();
    EXPECT_EQ(answer_read, answer);
    // Woken by the room it would have gone back to sleep in its wait, a second switch.
    EXPECT_EQ(switches_after, asleep.switches);
}

}  // namespace
}  // namespace tarv
