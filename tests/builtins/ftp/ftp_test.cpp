// FTP sessions of 4GL programs against pyftpdlib, each case in a network of its own.
#include <gmock/gmock.h>

#include <cstdlib>

#include "support/environment.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Each test gets a fresh environment and an FTP peer that serves its folder "server" and writes to
// the file "commands". A test passes the middle part of a 4GL program to run() and then checks the
// printed codes, the files on both sides and the commands.
class Ftp : public testing::Test {
protected:
    void SetUp() override {
        // This comes before the peer starts, so that the peer and the runtime started later share
        // the isolated network. A failed ASSERT here keeps the test body from running.
        ASSERT_TRUE(isolate_network());
        environment.write("server/keep.txt", "keep\n");
        server.emplace(system_python(),
                       std::vector<std::string>{peer_script("ftp_peer.py"), environment.path("server"), "tarv",
                                                "secret", environment.path("commands")},
                       environment.path("server.log"));
        ASSERT_NE(server->port(), 0);
    }

    /// Runs `body` after connecting and logging on as conn.
    ProgramResult run(const std::string& body) {
        // The body is pasted into main after conn, rc and reply are declared, so it can use them
        // and must not declare them again. The quit after it runs on conn whatever the body did
        // with that connection.
        install_program(environment, "program", R"(
            function main()
            {
                long conn, rc
                string reply(600)
                rc = ftp.init()
                rc = ftp.connect(argv$(1), conn)
                message("connect " & str$(rc))
                message("login " & str$(ftp.login("tarv", "secret", conn)))
                )" + body + R"(
                message("quit " & str$(ftp.quit(conn)))
            })");
        return run_runtime(environment, {"./program", server->address()});
    }

    Environment environment;
    // Optional because the peer can start only once the network and its folder are there. As the
    // last member it is destroyed before the environment that holds its files.
    std::optional<Peer> server;
};

TEST_F(Ftp, TransfersInEachMode) {
    std::string bytes;
    // Every byte value occurs once, so a mode that changes or drops a single one shows in the
    // comparisons.
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    environment.write("all.bin", bytes);
    environment.write("lines.txt", "one\ntwo\n");
    environment.write("server/crlf.txt", "a\r\nb\r\n");
    // The get in mode 3 fetches the file that the put in mode 3 stored, so back.bin has gone
    // through both translations.
    const ProgramResult result = run(R"(
        message("put I " & str$(ftp.put("all.bin", "all.bin", asc("I"), conn)))
        message("put 3 " & str$(ftp.put("all.bin", "all.ebc", asc("3"), conn)))
        message("get 3 " & str$(ftp.get("${QRV}/back.bin", "all.ebc", asc("3"), conn)))
        message("put A " & str$(ftp.put("lines.txt", "lines.txt", asc("A"), conn)))
        message("get A " & str$(ftp.get("crlf.out", "crlf.txt", asc("A"), conn)))
        message("nlst " & str$(ftp.nlst("names", ".", conn)))
        message("chdir " & str$(ftp.chdir("/", conn)) & " " & str$(ftp.last.response(conn, reply)) & " " & reply)
        message("missing " & str$(ftp.get("none.out", "none", asc("I"), conn)))
        message("nolocal " & str$(ftp.get("", "keep.txt", asc("I"), conn)))
    )");
    EXPECT_THAT(result.output, HasSubstr("connect 0"));
    EXPECT_THAT(result.output, HasSubstr("login 0"));
    EXPECT_THAT(result.output, HasSubstr("put I 0"));
    EXPECT_THAT(result.output, HasSubstr("put 3 0"));
    EXPECT_THAT(result.output, HasSubstr("get 3 0"));
    EXPECT_THAT(result.output, HasSubstr("put A 0"));
    EXPECT_THAT(result.output, HasSubstr("get A 0"));
    EXPECT_THAT(result.output, HasSubstr("nlst 0"));
    // The first 0 is from chdir and the second from ftp.last.response; 250 begins the reply text
    // that the latter put into reply.
    EXPECT_THAT(result.output, HasSubstr("chdir 0 0 250 "));
    // A name that the server lacks gives 12, an empty local name -3. The quit that follows still
    // returns 0, so neither ends the session.
    EXPECT_THAT(result.output, HasSubstr("missing 12"));
    EXPECT_THAT(result.output, HasSubstr("nolocal -3"));
    EXPECT_THAT(result.output, HasSubstr("quit 0"));
    EXPECT_EQ(environment.read("server/all.bin"), bytes);
    // The round trip would also succeed if both directions shared a wrong table, so the iconv
    // check below looks at the stored all.ebc itself.
    EXPECT_EQ(environment.read("back.bin"), bytes);
    EXPECT_EQ(environment.read("server/lines.txt"), "one\ntwo\n");  // the server stores its own line ends
    EXPECT_EQ(environment.read("crlf.out"), "a\nb\n");
    EXPECT_THAT(environment.read("names"), HasSubstr("keep.txt"));
    // iconv's IBM1047 has LF as 0x25 and NEL as 0x15; ours has them the other way round
    const ProgramResult iconv = run_program(
        {.program = "sh",
         .arguments = {"-c",
                       "iconv -f ISO-8859-1 -t IBM1047 all.bin | tr '\\025\\045' '\\045\\025' | cmp - server/all.ebc"},
         .directory = environment.root()});
    // tr swaps the octal codes 025 and 045, which are 0x15 and 0x25. The status of the pipeline is
    // that of cmp, so 0 means that the files are equal.
    EXPECT_EQ(iconv.status, 0) << iconv.output << iconv.errors;
}

TEST_F(Ftp, CommandsAndTheirFailures) {
    const ProgramResult result = run(R"(
        message("mkdir " & str$(ftp.mkdir("d", conn)) & " " & str$(ftp.mkdir("", conn)) & " " &
                str$(ftp.mkdir("d", 7)) & " " & str$(ftp.mkdir("d", 3)))
        message("chmod " & str$(ftp.chmod(420, "keep.txt", conn)))
        message("rename " & str$(ftp.rename("keep.txt", "kept.txt", conn)) & " " &
                str$(ftp.rename("nothing", "x", conn)))
        message("del " & str$(ftp.del("kept.txt", conn)) & " " & str$(ftp.del("kept.txt", conn)))
        message("rmdir " & str$(ftp.rmdir("d", conn)))
        message("command " & str$(ftp.command("NOOP", conn)) & " " & str$(ftp.command("BOGUS", conn)))
        message("close " & str$(ftp.close(conn)))
        message("bad " & str$(ftp.last.response(9, reply)))
        long other
        string secret(200)
        rc = encrypt.user.password("secret", secret)
        rc = ftp.connect(argv$(1), other)
        message("cipher " & str$(ftp.login("tarv", secret, other)) & " " & str$(ftp.login("tarv", secret, other, 1)))
    )");
    // The new folder gives 0 and the empty name 7. Neither 7 nor 3 is the handle of an open
    // connection, which gives -1.
    EXPECT_THAT(result.output, HasSubstr("mkdir 0 7 -1 -1"));
    EXPECT_THAT(result.output, HasSubstr("chmod 0"));
    EXPECT_THAT(result.output, HasSubstr("rename 0 15"));
    // The second deletion names a file that the first has just removed, hence 14.
    EXPECT_THAT(result.output, HasSubstr("del 0 14"));
    EXPECT_THAT(result.output, HasSubstr("rmdir 0"));
    EXPECT_THAT(result.output, HasSubstr("command 0 4"));
    EXPECT_THAT(result.output, HasSubstr("close 0"));
    EXPECT_THAT(result.output, HasSubstr("bad -1"));
    // Without the fourth argument the encrypted text is taken as the password itself and refused
    // with 2; with 1 the same text logs on. The refused attempt leaves the connection usable for
    // the next one.
    EXPECT_THAT(result.output, HasSubstr("cipher 2 0"));
    // 420 is decimal: 6 * 64 + 4 * 8 + 4, so the server is sent the octal digits 644.
    EXPECT_THAT(environment.read("commands"), HasSubstr("SITE chmod 644 keep.txt\n"));
}

TEST_F(Ftp, RefusesLineEndsAndFaultyReplies) {
    environment.write("server/abort.bin", std::string(1 << 20, 'a'));
    // Each of the first four calls carries a second command behind a line end: both characters in
    // command, a line feed in del and rename, a carriage return in get. For rename it is in the
    // new name.
    const ProgramResult result = run(R"(
        message("crlf " & str$(ftp.command("NOOP" & chr$(13) & chr$(10) & "DELE keep.txt", conn)) & " " &
                str$(ftp.del("keep.txt" & chr$(10) & "RMD x", conn)) & " " &
                str$(ftp.get("out", "keep.txt" & chr$(13) & "DELE keep.txt", asc("I"), conn)) & " " &
                str$(ftp.rename("keep.txt", "a" & chr$(10) & "DELE keep.txt", conn)))
        message("abort " & str$(ftp.get("abort.out", "abort.bin", asc("I"), conn)))
        message("long " & str$(ftp.command("HELP long", conn)) & " " & str$(ftp.command("NOOP", conn)))
        rc = ftp.last.response(conn, reply)
        message("after long " & reply)
        message("extra " & str$(ftp.command("HELP extra", conn)) & " " & str$(ftp.command("NOOP", conn)))
        rc = ftp.last.response(conn, reply)
        message("after extra " & reply)
    )");
    // These are the codes that command, del, get and rename also give when the server refuses
    // them, as the tests above show for 4, 14, 12 and 15.
    EXPECT_THAT(result.output, HasSubstr("crlf 4 14 12 15"));
    EXPECT_THAT(result.output, HasSubstr("abort 12"));
    EXPECT_THAT(result.output, HasSubstr("long 4 0"));
    // The faulty reply to HELP fails that command only. The text that begins with 200 has to be
    // NOOP's own; a remainder of the earlier reply would show up here instead.
    EXPECT_THAT(result.output, HasSubstr("after long 200 "));
    EXPECT_THAT(result.output, HasSubstr("extra 4 0"));
    // The same check for the other faulty reply: anything left unread from it would be taken as
    // the answer to NOOP.
    EXPECT_THAT(result.output, HasSubstr("after extra 200 "));
    const std::string commands = environment.read("commands");
    // The codes alone would not show whether the second command had gone out, so the peer's record
    // and the untouched file are checked too.
    EXPECT_THAT(commands, Not(HasSubstr("DELE")));
    EXPECT_THAT(commands, Not(HasSubstr("RMD")));
    EXPECT_EQ(environment.read("server/keep.txt"), "keep\n");
}

TEST_F(Ftp, FiveConnectionsToAProcess) {
    // run() already holds one connection, so the loop's fourth is the process's fifth and the
    // loop's fifth is refused with 3.
    const ProgramResult result = run(R"(
        long more(5), i
        for i = 1 to 5
            message("more " & str$(i) & " " & str$(ftp.connect(argv$(1), more(i))))
        endfor
    )");
    EXPECT_THAT(result.output, HasSubstr("more 4 0"));
    EXPECT_THAT(result.output, HasSubstr("more 5 3"));
    // The text may come on either stream, so both are searched.
    EXPECT_THAT(result.errors + result.output, HasSubstr("Maximum number (5) of ftp connections per process"));
    // the one that the program quit, and the four that its end quit
    server->stop();
    const std::string commands = environment.read("commands");
    size_t quits = 0;
    for (size_t at = commands.find("QUIT\n"); at != std::string::npos; at = commands.find("QUIT\n", at + 1)) ++quits;
    EXPECT_EQ(quits, 5u);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Ftp, TwentyFiveSessionsToARuntime) {
    // Five of these hold five connections each, which is 25 without any process going over its own
    // limit of five. suspend(3000) keeps them open past crowd's suspend(1500).
    install_program(environment, "holder", R"(
        function main()
        {
            long conn(5), i, rc
            for i = 1 to 5
                rc = rc + ftp.connect(argv$(1), conn(i))
            endfor
            message("holder " & str$(rc))
            suspend(3000)
        })");
    install_program(environment, "crowd", R"(
        function main()
        {
            long i, conn, rc
            for i = 1 to 5
                rc = activate("./holder", argv$(1))
            endfor
            suspend(1500)
            message("26th " & str$(ftp.connect(argv$(1), conn)))
        })");
    const ProgramResult result = run_runtime(environment, {"./crowd", server->address()});
    EXPECT_THAT(result.output, HasSubstr("holder 0"));
    // crowd has no connection of its own yet, so the limit it meets is the one for the whole
    // runtime.
    EXPECT_THAT(result.output, HasSubstr("26th 3"));
    EXPECT_THAT(result.errors + result.output, HasSubstr("Maximum number (25) of ftp connections exceeded"));
}

// Set TARV_LARGE_TRANSFERS=1 to run it: it moves 256 MiB each way.
TEST_F(Ftp, LargeFilesInImageMode) {
    if (!std::getenv("TARV_LARGE_TRANSFERS")) GTEST_SKIP() << "TARV_LARGE_TRANSFERS is not set";
    // The two files are filled separately with random bytes, so a mix-up of the two transfers
    // would show in the comparison.
    ASSERT_EQ(run_program({.program = "sh",
                           .arguments = {"-c", "head -c 256M /dev/urandom > " + environment.path("server/big") +
                                                   " && head -c 256M /dev/urandom > " + environment.path("up")}})
                  .status,
              0);
    const ProgramResult result = run(R"(
        message("get " & str$(ftp.get("down", "big", asc("I"), conn)))
        message("put " & str$(ftp.put("up", "up", asc("I"), conn)))
    )");
    EXPECT_THAT(result.output, HasSubstr("get 0"));
    EXPECT_THAT(result.output, HasSubstr("put 0"));
    // Each pair is a local file and its counterpart on the server; cmp compares them without
    // loading 256 MiB into the test.
    for (const auto& [one, other] : {std::pair{"down", "server/big"}, {"up", "server/up"}}) {
        EXPECT_EQ(run_program({.program = "cmp", .arguments = {environment.path(one), environment.path(other)}}).status,
                  0)
            << one;
    }
}

}  // namespace
}  // namespace tarv::test
