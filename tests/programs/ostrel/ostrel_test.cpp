/*
 * Runs the ostrel client against a scripted Python server on the loopback address and checks what
 * it prints, its exit status, the files it leaves and the calls that the server noted. Each test
 * gets a server of its own, started before the test body, and most runs go through a helper that
 * puts that server's address and port in front of the test's arguments. Files to send, files
 * received and logs all lie in the fixture's environment. The server's call log grows during a
 * test, so later checks in a test still see its earlier calls.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <future>

#include "support/environment.h"
#include "support/network.h"
#include "util/strings.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using testing::AllOf;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

class Ostrel : public testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so call() never reaches
    // into an empty server_. When no port came up, the server's own log is shown as the reason.
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        server_.emplace(test::system_python(),
                        std::vector<std::string>{test::peer_script("ostrel_peer.py"), environment.path("calls.log")},
                        environment.path("server.log"));
        ASSERT_NE(server_->port(), 0) << environment.read("server.log");
    }

    test::ProgramResult call(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"-s", "127.0.0.1", "-p", std::to_string(server_->port())});
        return environment.run("ostrel", std::move(arguments));
    }

    // Members are destroyed in reverse order, so the server goes before the environment that holds
    // its logs. Swapping the two declarations would turn that round.
    test::Environment environment;
    std::optional<test::Peer> server_;
};

TEST_F(Ostrel, CallsAFunctionWithParametersAndAFileEachWay) {
    // The s suffix keeps the zero byte and what follows it, seven bytes in all; as a plain C
    // string the text would end after "abc".
    environment.write("out.txt", "abc\0def"s);
    const test::ProgramResult result = call({"-f", "out.txt", "-r", "back.txt", "t::echo", "a b", "c"});
    EXPECT_EQ(result.status, 0) << result.errors;
    // The server returns each parameter reversed, so "a b" comes back as "b a", while "c" looks
    // the same either way.
    EXPECT_THAT(result.output, AllOf(ContainsRegex("^\n\n.*/ostrel -s 127.0.0.1 -p [0-9]+ -f out.txt -r back.txt "
                                                   "t::echo a b c \n"),
                                     HasSubstr("\nBegin: t::echo\n\tfile returned: back.txt\n\treturns: 2\n"
                                               "\tnumber of parameters: 2\n\tvariable 1: b a\n\tvariable 2: c\n"
                                               "End: t::echo\n")));
    EXPECT_EQ(environment.read("back.txt"), "fed\0cba"s);
    // A log line holds the class, the function, the parameters joined by '|' and the number of
    // file bytes received, here 7. Without parameters two blanks meet, as in "t echo  7" below.
    EXPECT_EQ(environment.read("calls.log"), "t echo a b|c 7\n");

    // Asking for a file with -r does not create one when the server sends none. In the opposite
    // case, a file that comes back without -r is reported as ignored.
    const test::ProgramResult plain = call({"-r", "back2.txt", "t::slowly"});
    EXPECT_THAT(plain.output, HasSubstr("\tfile returned: <no file>\n\treturns: 0\n\tnumber of parameters: 0\n"));
    EXPECT_FALSE(std::filesystem::exists(environment.path("back2.txt")));
    EXPECT_THAT(call({"-f", "out.txt", "t::echo"}).output, HasSubstr("\tfile returned: <ignored>\n"));
    EXPECT_THAT(environment.read("calls.log"), HasSubstr("t slowly  0\nt echo  7\n"));
}

TEST_F(Ostrel, EndsWithTheStatusOfWhatWentWrong) {
    // Status 16 covers both a function that the server refuses and an argument that is missing or
    // lacks the "::", so only the message tells these cases apart.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message;
    } cases[] = {
        {{"-P", "Other", "t::echo"}, 4, "Server Replied 'Protocol unknown'\nexpected 'Protocol OK'"},
        {{"t::absent"}, 16, "Server Replied 'No such function'\nexpected 'Class::Function OK'"},
        {{}, 16, "No class::function not present"},
        {{"echo"}, 16, "Syntax error class::function not present in: 'echo'"},
        {{"-f", "missing", "t::echo"}, 34, "Error in open"},
        {{"-o", "no/such/dir", "t::echo"}, 32, "Error in opening 'no/such/dir'"},
        {{"-x"}, 1, "Usage: "},
        // Texts that do not fit are refused, not cut, and counts must be counts.
        {{"t::long"}, 48, "expected 'Reply'"},
        {{"t::negative"}, 48, "Negative variable count -1"},
        {{"-r", "big.txt", "t::big"}, 36, "Error in ReadBlockToFile()"},
    };
    for (const auto& [arguments, status, message] : cases) {
        const test::ProgramResult result = call(arguments);
        EXPECT_EQ(result.status, status) << join(arguments, " ");
        EXPECT_THAT(result.errors + environment.logs(), HasSubstr(message)) << join(arguments, " ");
    }
    // The call that failed with status 36 still leaves its file behind, with exactly these ten
    // characters in it.
    EXPECT_EQ(environment.read("big.txt"), "0123456789");

    // This run bypasses call(), which would supply the port of the live server. The count given
    // with -R has to come back in the message.
    const test::ProgramResult nobody = environment.run("ostrel", {"-s", "127.0.0.1", "-p", "1", "-R", "2", "t::echo"});
    EXPECT_EQ(nobody.status, 3);
    EXPECT_THAT(nobody.errors + environment.logs(), HasSubstr("(after 2 retries)\n(Is the Server running?!)"));

    const test::ProgramResult help = environment.run("ostrel", {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.errors, HasSubstr("(default: 7688)"));
}

TEST_F(Ostrel, ClientsThatShareAnOutputFileWriteWholeBlocks) {
    const auto client = [&](const char* parameter) {
        // The async policy starts each client at once on its own thread; a deferred task would run
        // only inside get(), one client after the other. The captures are copies because the outer
        // lambda has returned by the time the task runs.
        return std::async(std::launch::async, [=, this] {
            return call({"-a", "-o", "shared.txt", "t::slowly", parameter}).status;
        });
    };
    std::future<int> first = client("one"), second = client("two");
    EXPECT_EQ(first.get() + second.get(), 0);
    const std::string written = environment.read("shared.txt");
    // Either client may write first, so each block is looked for on its own. A block broken up by
    // lines of the other client would not match.
    for (const char* variable : {"eno", "owt"}) {
        EXPECT_THAT(written, HasSubstr(formatted("Begin: t::slowly\n\tfile returned: <no file>\n\treturns: 1\n"
                                                 "\tnumber of parameters: 1\n\tvariable 1: %s\nEnd: t::slowly\n",
                                                 variable)));
    }
}

TEST_F(Ostrel, WritesDebugLinesToItsLog) {
    EXPECT_EQ(call({"-d", "-logfile", "debug.log", "t::echo", "x"}).status, 0);
    EXPECT_THAT(environment.read("debug.log"),
                AllOf(ContainsRegex("^mvdebug:[0-9]{5}:Start of session\n"), HasSubstr(":Class::Function 't::echo'\n"),
                      HasSubstr(":\tparam 0: x\n"), HasSubstr(":Murvane test server\n"), HasSubstr(":Param OK\n"),
                      HasSubstr(":\tvariable 1: x\n"), HasSubstr(":final reply: Done\n"), Not(HasSubstr("retry"))));
}

}  // namespace
}  // namespace tarv
