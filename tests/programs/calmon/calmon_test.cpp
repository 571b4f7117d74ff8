// The shell server as its client meets it: requests, the answers to them, and the exit statuses that follow.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "env/log/log.h"
#include "ipc/connection.h"
#include "ipc/server_start.h"
#include "platform/file.h"
#include "platform/host_address.h"
#include "platform/process.h"
#include "platform/tcp_socket.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::HasSubstr;

// One answer of the server. Kind 0 carries nothing more, kind 1 is a failure with its code and
// text, and kind 2 an exit status with the client's id and the status. The default kind of -1
// stands for a stream that ended, so it equals none of the real answers.
struct Message {
    int32_t kind = -1;
    int32_t first = 0;  // the code of a failure, the client id of an exit status
    int32_t second = 0;
    std::string text;

    bool operator==(const Message&) const = default;
};

// Found by GoogleTest through the argument's namespace, so a failed comparison shows the fields
// instead of raw bytes.
void PrintTo(const Message& message, std::ostream* out) {
    *out << "{" << message.kind << ", " << message.first << ", " << message.second << ", \"" << message.text << "\"}";
}

// Runs one server per test and talks to it over a pair of streams. Answers are read strictly in
// order, so one left unread would be taken for the answer to the next request.
class ShellServer : public testing::Test {
protected:
    ShellServer() {
        log_start_tool("test", kLogFile);
        environment.write("lib/ipc_info", "calmon p " + test::build_path("bin/calmon") + "\n");
        // The scripts have known results, so that a status or an output read later can come only
        // from the command that was asked for.
        environment.write("exit3.sh", "exit 3\n");
        environment.write("killed.sh", "kill -9 $$\n");
        environment.write("words.sh", "for word; do echo \"[$word]\"; done\necho errors >&2\n");
        // Runtime programs come from QRV_BIN when it holds them, else from the environment's bin.
        environment.write("programs/ntvekta", "#!/bin/sh\nexit 42\n");
        environment.replace_program("zuv_explode", "#!/bin/sh\nexit 43\n");
        ::chmod(environment.path("programs/ntvekta").c_str(), 0700);
        ::setenv("QRV_BIN", environment.path("programs").c_str(), 1);
    }
    // The variable belongs to the test process itself and would otherwise reach the tests that run
    // after this one.
    ~ShellServer() override { ::unsetenv("QRV_BIN"); }

    // Must come before send() and next(). The greeting has to be taken off the stream here, or
    // next() would read its bytes as the kind of an answer.
    void start() {
        server = ipc_start_server("calmon").value();
        ipc_ignore_loss(*server.input, true);
        EXPECT_EQ(sgetstring(*server.input, kNoLengthLimit), "calmon ready");
    }

    // Writes the seven fields in the order in which the server reads them: command, arguments, id,
    // blocking flag, then the files for standard input, output and error. An empty file name means
    // that none is given. The flush comes last because the caller usually goes on to wait in
    // next(), which needs the complete request to have left.
    void send(const std::string& command, const std::string& arguments = "", int32_t id = 1, int32_t blocking = 0,
              const std::string& input = "", const std::string& output = "", const std::string& errors = "") {
        sputstring(*server.output, command);
        sputstring(*server.output, arguments);
        sputlong(*server.output, id);
        sputlong(*server.output, blocking);
        sputstring(*server.output, input);
        sputstring(*server.output, output);
        sputstring(*server.output, errors);
        sflush(*server.output);
    }

    // Reads the kind first, since it decides which fields follow. The check for the end comes
    // right after it: a closed stream then gives the default Message, which fails a comparison
    // instead of passing for an answer.
    Message next() {
        Message message;
        message.kind = sgetlong(*server.input);
        if (server.input->at_end() || server.input->failed()) return {};
        if (message.kind == 1) {
            message.first = sgetlong(*server.input);
            message.text = sgetstring(*server.input, kNoLengthLimit);
        } else if (message.kind == 2) {
            message.first = sgetlong(*server.input);
            message.second = sgetlong(*server.input);
        }
        return message;
    }

    test::Environment environment;
    StreamPair server;
};

const Message kStarted{0};

TEST_F(ShellServer, StartsCommandsAndReportsTheEndsOfBlockingOnes) {
    start();
    send("sh", environment.path("exit3.sh"), 7, 1);
    EXPECT_EQ(next(), kStarted);
    EXPECT_EQ(next(), (Message{2, 7, 3}));
    // A non-blocking request gets its answer only.
    send("sh", environment.path("exit3.sh"), 8, 0);
    // Should an exit status for id 8 arrive after all, it would turn up among the answers expected
    // below and fail one of them.
    EXPECT_EQ(next(), kStarted);
    // A runtime program comes from the environment's programs.
    send(":vekta", "", 9, 1);
    EXPECT_EQ(next(), kStarted);
    EXPECT_EQ(next(), (Message{2, 9, 42}));
    // The QRV_BIN directory holds no zuv_explode, so the one in the environment's bin is run and
    // ends with 43.
    send(":explode", "", 19, 1);
    EXPECT_EQ(next(), kStarted);
    EXPECT_EQ(next(), (Message{2, 19, 43}));
    // Killed by a signal: 128 and its number.
    send("sh", environment.path("killed.sh"), 10, 1);
    EXPECT_EQ(next(), kStarted);
    // The script kills itself with signal 9, and 128 + 9 = 137.
    EXPECT_EQ(next(), (Message{2, 10, 137}));

    send("sh", environment.path("words.sh") + " one \"two words\" 'three words' ${QRV};rm", 11, 1, "",
         environment.path("out"), environment.path("out"));
    EXPECT_EQ(next(), kStarted);
    EXPECT_EQ(next(), (Message{2, 11, 0}));
    // Quotes of either kind hold a word together and are dropped, and ${QRV} is replaced by the
    // environment's root. The semicolon stays an ordinary character of the last word: no second
    // command, rm, is run. The errors line is there because both outputs name the same file.
    EXPECT_EQ(environment.read("out"), "[one]\n[two words]\n[three words]\n[" + environment.root() + ";rm]\nerrors\n");

    send("sh", environment.path("words.sh") + "", 12, 1, environment.path("absent"));
    // The request is a blocking one, but a command that could not start has no exit status: the
    // failure is its only answer, and the next message belongs to the next request.
    EXPECT_EQ(next(), (Message{1, ENOENT, 0, "Open of stdin failed. Error: 2"}));
    send("/no/such/program", "", 13, 1);
    EXPECT_EQ(next(), (Message{1, ENOENT, 0, "CreateProcess of '/no/such/program' failed: error 2"}));
    // Too long a line is refused, not cut into another command.
    send("sh", "exit3.sh " + std::string(18700, 'x'), 14, 1);
    // E2BIG is 7, the number in the text. The message names the path that was found for "sh".
    EXPECT_EQ(next(), (Message{1, E2BIG, 0, "CreateProcess of '/usr/bin/sh' failed: error 7"}));
    send("sh", environment.path("exit3.sh"), 15, 1, "", "", std::string(1100, 'e'));
    // A file name of 1100 characters is refused with the same code as the long command line.
    EXPECT_EQ(next().first, E2BIG);

    send("DEBUG ON", "", 16, 0);
    EXPECT_EQ(next(), kStarted);
    // The server's own commands are answered like programs: a blocking one gets the start and then
    // an exit status of 0. After that the stream must end.
    send("QUIT", "", 17, 1);
    EXPECT_EQ(next(), kStarted);
    EXPECT_EQ(next(), (Message{2, 17, 0}));
    EXPECT_EQ(server.input->get(), -1);
    // A listing that fails becomes an empty one, and the assertion on the size then stops the test
    // before logs[0] is touched.
    const std::vector<std::string> logs = platform::list_directory(environment.path("tmp")).value_or({});
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(environment.read("tmp/" + logs[0]), HasSubstr("debug mode on\n"));
    EXPECT_THAT(environment.read("tmp/" + logs[0]), HasSubstr("Exit on request\n"));
    EXPECT_THAT(environment.logs(), HasSubstr("Open of stdin failed. Error: 2"));
}

TEST_F(ShellServer, StartedByHandWithoutAClientItEndsInsteadOfWaiting) {
    // Its standard input at its end, or a pipe that stays open and empty: neither is its client.
    int pipe_ends[2];
    // The test keeps the writing end open until the loop is over, so the pipe does not report an
    // end and the server has to decide by other means.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    for (const int input : {platform::Command::kNowhere, pipe_ends[0]}) {
        platform::Result<platform::ChildProcess> started =
            platform::ChildProcess::start({.program = test::build_path("bin/calmon"), .input = input});
        ASSERT_TRUE(started);
        const std::optional<platform::ExitStatus> ended = started->wait_for(std::chrono::seconds(60));
        // Has to come before the assertion, which leaves the function at once and would let a
        // hanging server live on.
        if (!ended) started->kill();
        ASSERT_TRUE(ended) << input;
        EXPECT_EQ(ended->code, 0) << input;
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    EXPECT_THAT(environment.logs(), HasSubstr("No more data available (errno 0)"));
}

TEST_F(ShellServer, TheHundredAndFirstEmptyRequestEndsIt) {
    start();
    for (int request = 0; request < 100; ++request) {
        send("");
        // An assertion rather than an expectation: after one wrong answer the remaining rounds
        // would be out of step or wait for nothing.
        ASSERT_EQ(next(), (Message{1, 0, 0, "Bad command (empty)"})) << request;
    }
    send("");
    EXPECT_EQ(next(), (Message{1, 0, 0, "Too many errors - bye"}));
    EXPECT_EQ(server.input->get(), -1);
}

TEST_F(ShellServer, AFullProcessTableStartsNothingMoreUntilAProcessEnds) {
    // Runs until the file named by its argument exists, which keeps all hundred processes alive
    // together until the test writes "go".
    environment.write("wait.sh", "while [ ! -e \"$1\" ]; do sleep 0.05; done\n");
    environment.write("mark.sh", "echo started > \"$1\"\n");
    start();
    for (int32_t id = 1; id <= 100; ++id) {
        send("sh", environment.path("wait.sh") + " " + environment.path("go"), id, 1);
        ASSERT_EQ(next(), kStarted) << id;
    }
    send("sh", environment.path("mark.sh") + " " + environment.path("marked"), 101, 1);
    // The hundred places are taken, so this request is refused at once instead of waiting for one
    // to come free.
    EXPECT_EQ(next(), (Message{1, 0, 0, "Too many shell processes"}));
    environment.write("go", "");
    std::vector<int32_t> ended;
    for (int process = 0; process < 100; ++process) {
        // The processes end in no fixed order, so the ids are collected and sorted before they are
        // checked.
        const Message message = next();
        ASSERT_EQ(message.kind, 2);
        EXPECT_EQ(message.second, 0);
        ended.push_back(message.first);
    }
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended.front(), 1);
    EXPECT_EQ(ended.back(), 100);
    // Looked at only after all hundred have ended: a refused command must not be kept and started
    // once there is room.
    EXPECT_FALSE(platform::file_exists(environment.path("marked")));
    // A freed slot takes the next command; standard error named as the output shares its file.
    send("sh", environment.path("words.sh") + " x", 102, 1, "", environment.path("out"), environment.path("out"));
    EXPECT_EQ(next(), kStarted);
    EXPECT_EQ(next(), (Message{2, 102, 0}));
    EXPECT_EQ(environment.read("out"), "[x]\nerrors\n");
    send("DEBUG OFF", "", 103, 1);
    EXPECT_EQ(next(), kStarted);
    EXPECT_EQ(next(), (Message{2, 103, 0}));
}

TEST_F(ShellServer, ASocketThatItsClientDoesNotHoldStartsNothing) {
    // This process listens, but calmon is told that another one does.
    platform::Result<platform::Descriptor> listener = platform::listen_tcp({platform::kLoopbackAddress, 0}, 1);
    ASSERT_TRUE(listener);
    // Port 0 lets the system choose a free port, so the real number has to be read back.
    const uint16_t port = platform::local_address_of(listener->number())->port;
    // The parent is a process that really exists but does not own the listening socket. The
    // listener stays open during the run, so the refusal is about who holds it.
    const int32_t other = platform::parent_process_id();
    const test::ProgramResult result =
        test::run_program({.program = test::build_path("bin/calmon"),
                           .arguments = {std::to_string(other), "289", "127.0.0.1", std::to_string(port), "-debug"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(environment.logs(), HasSubstr("is not held by the client, process " + std::to_string(other)));
    // It never came to wait for a request.
    const std::vector<std::string> logs = platform::list_directory(environment.path("tmp")).value_or({});
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_THAT(environment.read("tmp/" + logs[0]), HasSubstr("started in debug mode"));
    EXPECT_THAT(environment.read("tmp/" + logs[0]), testing::Not(HasSubstr("waiting for command")));
}

}  // namespace
}  // namespace tarv
