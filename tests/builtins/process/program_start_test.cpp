// run.prog and remote file names from a 4GL program: on host A, which a login daemon serves as an account of the
// test's own, and against a shell server that reports ends that nobody waits for.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "env/users/password.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/environment.h"
#include "support/login_daemon.h"
#include "support/network.h"
#include "support/runtime.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

class ProgramStart : public testing::Test {
protected:
    /// Runs the program with its own log.
    ProgramResult run(const std::string& name, std::vector<std::string> arguments = {}) {
        const std::string log = environment.path("tmp/" + name + ".log");
        std::vector<std::string> words = {"-server", "-install", "-logfile", log, "./" + name};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const ProgramResult result = environment.run("ntvekta", std::move(words));
        return split_runtime_log(result.status, result.errors + environment.read("tmp/" + name + ".log"));
    }

    Environment environment;
};

constexpr const char* kOnHostA = R"(
    #define PROCESS.EVENT 19

    string far(300), long.path(1000), text(100), names(300), name(100)
    long file, listing, type, size, permissions, sequence, event(14)

    function main()
    {
        far = "127.0.0.2!" & argv$(1) & "/data/"
        file = seq.open(far & "written", "w")
        seq.puts("the first line", file)
        seq.puts("the second line", file)
        message("closed " & str$(seq.close(file)))
        message("copied " & str$(file.cp(far & "written", far & "copy")))
        file = seq.open(far & "copy", "r+")
        seq.gets(text, 100, file)
        message("read " & strip$(text))
        message("locked " & str$(seq.lock(2, 0, 5, file)) & " tested " & str$(seq.islocked(1, 0, 1, file)))
        message("unlocked " & str$(seq.unlock(2, 0, 5, file)))
        seq.close(file)
        listing = dir.open(far)
        names = ""
        name = dir.entry(listing, 0, type, size, permissions)
        while len(name) > 0
            names = names & sprintf$("%s:%d:%d ", name, type, size)
            name = dir.entry(listing, 0, type, size, permissions)
        endwhile
        dir.close(listing)
        message("listed " & names)
        message("moved " & str$(file.mv(far & "copy", far & "moved")))
        message("removed " & str$(file.rm(far & "moved")) & " again " & str$(file.rm(far & "moved")))
        message("theirs " & str$(seq.open(far & "../secret", "r")) & " " & str$(seq.open("127.0.0.2!/etc/shadow", "r")))
        message("third host " & str$(file.stat(far & "B!/etc/passwd", size)))
        long.path = far & string.set$("p", 600)
        message("too long " & str$(file.rm(long.path)) & " " & str$(e))
        message("still served " & str$(file.stat(far & "written", size)) & " " & str$(size))

        message("at once " & str$(run.prog("127.0.0.2!sh", argv$(1) & "/exit.sh 3", 0)))
        message("waited " & str$(run.prog("127.0.0.2!sh", argv$(1) & "/exit.sh 7", 1)))
        message("whose " & str$(run.prog("127.0.0.2!id", "-u", 1, "", argv$(1) & "/data/uid")))
        sequence = run.prog("127.0.0.2!sh", argv$(1) & "/exit.sh 9", 2)
        message("event " & str$(next.event(event)) & " " & str$(event(2) = sequence) & " " & str$(event(3)))
        message("runtime " & str$(run.tarv.prog("127.0.0.2!vekta", "-v", 1)))
    }
)";

class OnAnotherHost : public ProgramStart {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        world.emplace(environment);
        ASSERT_TRUE(world->start_daemon({.rexec = false, .port = 7150}, "A", 7150)) << world->daemon_output();
        environment.write("lib/user/r/rtarv",
                          formatted("%s TARV:7150!%s remote %s no no\n", LoginWorld::kHostA, environment.root().c_str(),
                                    user_pwd_encode_plain("secret").value().c_str()));
        environment.write("exit.sh", "exit $1\n");
        environment.write("secret", "root's own\n");
        ::chmod(environment.path("secret").c_str(), 0600);
        ASSERT_TRUE(platform::make_directories(environment.path("data")));
        ::chmod(environment.path("data").c_str(), 0770);
    }

    std::optional<LoginWorld> world;
};

TEST_F(OnAnotherHost, FilesAndProgramsAreTheAccounts) {
    install_program(environment, "program", kOnHostA);
    const ProgramResult result = run("program", {environment.root()});
    EXPECT_EQ(result.status, 0) << result.output << result.errors << world->daemon_output();
    for (const char* line :
         {"closed 0", "copied 1", "read the first line", "locked 0 tested -22", "unlocked 0",
          "listed copy:4:31 written:4:31 ", "moved 0", "removed 1 again -1", "theirs -13 -13", "third host 22",
          "too long -1 22", "still served 0 31", "at once 0", "waited 7", "whose 0", "event 19 1 9", "runtime 0"}) {
        EXPECT_THAT(result.output, HasSubstr(std::string(line) + "\n")) << result.errors;
    }
    environment.write("expected", "the first line\nthe second line\n");
    EXPECT_EQ(
        run_program({.program = "cmp", .arguments = {environment.path("data/written"), environment.path("expected")}})
            .status,
        0);
    struct stat written;
    ASSERT_EQ(::stat(environment.path("data/written").c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, world->accounts().front().user_id);
    EXPECT_EQ(environment.read("data/uid"), std::to_string(world->accounts().front().user_id) + "\n");
}

class LyingShellServer : public ProgramStart {
protected:
    void SetUp() override {
        const std::string peer = source_path("tests/builtins/process/shell_peer.py");
        for (const std::string greeting : {"calmon ready", "someone else"}) {
            const std::string name = greeting == "calmon ready" ? "liar" : "stranger";
            environment.write(name, formatted("#!/bin/sh\nexec %s %s '%s' \"$@\"\n", system_python(), peer.c_str(),
                                              greeting.c_str()));
            ::chmod(environment.path(name).c_str(), 0700);
        }
        environment.write("lib/ipc_info",
                          "liar s " + environment.path("liar") + "\nstranger s " + environment.path("stranger") + "\n");
    }
};

TEST_F(LyingShellServer, EndsThatNobodyWaitsForAreDropped) {
    install_program(environment, "program", R"(
        long first
        function main()
        {
            message("waited " & str$(run.prog("anything", "5", 1)))
            message("minus one " & str$(run.prog("anything", "255", 1)))
            first = run.prog("anything", "4", 2)
            message("at once " & str$(run.prog("anything", "", 0)))
        }
    )");
    ::setenv("CALMON", "liar", 1);
    const ProgramResult result = run("program");
    ::unsetenv("CALMON");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_THAT(result.output, HasSubstr("waited 5\n"));
    EXPECT_THAT(result.output, HasSubstr("minus one -1\n"));
    EXPECT_THAT(result.output, HasSubstr("at once 0\n"));
    const std::string logs = environment.logs();
    for (const int stranger : {99999, -500, -100, -1}) {
        EXPECT_THAT(logs,
                    HasSubstr(formatted("Shell server '': Can't find associated vekta process - pid = %d", stranger)));
    }
}

TEST_F(LyingShellServer, AMessageOfAnotherKindIsLoggedAndPassedOver) {
    install_program(environment, "program", R"(
        function main()
        {
            message("noisy " & str$(run.prog("anything", "noise 6", 1)))
        }
    )");
    ::setenv("CALMON", "liar", 1);
    const ProgramResult result = run("program");
    ::unsetenv("CALMON");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_THAT(result.output, HasSubstr("noisy 6\n"));
    EXPECT_THAT(environment.logs(),
                HasSubstr("Shell server on '': Protocol violation - SH_EXITSTATUS (2) expected, 7 received"));
}

TEST_F(LyingShellServer, TheHundredAndTwentyEighthPendingRequestIsRefused) {
    install_program(environment, "program", R"(
        function main()
        {
            long request, last
            for request = 1 to 127
                last = run.prog("anything", "hold", 2)
            endfor
            message("last " & str$(last))
            message("over " & str$(run.prog("anything", "hold", 2)))
            message("waited " & str$(run.prog("anything", "5", 1)))
        }
    )");
    ::setenv("CALMON", "liar", 1);
    const ProgramResult result = run("program");
    ::unsetenv("CALMON");
    EXPECT_EQ(result.status, 0) << result.errors;
    for (const char* line : {"last 127\n", "over -1\n", "waited 5\n"}) EXPECT_THAT(result.output, HasSubstr(line));
    EXPECT_THAT(environment.logs(), HasSubstr("Event-pid table overflow (128)."));
}

TEST_F(LyingShellServer, AServerThatDoesNotGreetIsLeft) {
    install_program(environment, "program", R"(
        function main()
        {
            message("refused " & str$(run.prog("anything", "5", 1)))
        }
    )");
    ::setenv("CALMON", "stranger", 1);
    const ProgramResult result = run("program");
    ::unsetenv("CALMON");
    EXPECT_THAT(result.output, HasSubstr("refused -1\n"));
}

TEST_F(LyingShellServer, AServerThatLeavesWakesWhoWaitsOnIt) {
    install_program(environment, "program", R"(
        function main()
        {
            message("left " & str$(run.prog("anything", "gone", 1)))
            message("again " & str$(run.prog("anything", "5", 1)))
        }
    )");
    ::setenv("CALMON", "liar", 1);
    const ProgramResult result = run("program");
    ::unsetenv("CALMON");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_THAT(result.output, HasSubstr("left -1\n"));
    EXPECT_THAT(result.output, HasSubstr("again 5\n"));
}

}  // namespace
}  // namespace tarv::test
