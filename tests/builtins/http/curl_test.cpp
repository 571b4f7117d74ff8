// Transfers of 4GL programs against the HTTP(S) peer, each case in a network of its own.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/environment.h"
#include "support/network.h"
#include "support/paths.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;
using testing::Not;

/// Fetches each URL into a file, blocking or under the scheduler, and prints the result code, the status, and
/// libcurl's texts.
constexpr const char* kFetch = R"(
    function main()
    {
        long fp, rc, i
        string url(200)

        for i = 1 to argc() - 1
            url = argv$(i)
            fp = seq.open("out" & str$(i), "w")
            rc = curl.setopt.string("url", url)
            rc = curl.setopt.long("timeout", 3)
            rc = curl.setopt.vekid.param(2, fp)
            rc = curl.perform()
            seq.close(fp)
            message(str$(rc) & " " & str$(curl.getinfo.long("response_code")) & " " & curl.strerror$(rc) & " | " &
                    curl.get.errorbuffer$())
            curl.reset()
        endfor
    })";

// Each test gets an environment, an HTTP peer that serves the folder "peer", and kFetch installed
// as "program". Most tests install a program of their own, run it with the peer's URLs as
// arguments, and check the printed result codes and the files it wrote.
class Curl : public testing::Test {
protected:
    void SetUp() override {
        // Before the peer starts, so that it and the runtimes started by the test are in the same
        // isolated network.
        ASSERT_TRUE(isolate_network());
        // The peer serves this file as /files/hello.
        environment.write("peer/hello", "hello\n");
        peer.emplace(system_python(), std::vector<std::string>{peer_script("http_peer.py"), environment.path("peer"),
                                                               environment.path("peer.log")});
        ASSERT_NE(peer->port(), 0);
        install_program(environment, "program", kFetch);
    }

    std::string url(const std::string& path) const { return "http://" + peer->address() + path; }

    /// A port whose listener's queue is full, so that a connection to it times out.
    std::string stuffed_port() {
        // Port 0 in the address lets the system choose a free port, and getsockname below reads
        // back which one it was.
        stuffed = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t length = sizeof address;
        if (::bind(stuffed, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(stuffed, 0) != 0 ||
            ::getsockname(stuffed, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listener";
        // Nothing accepts these connections. On Linux a listener with a backlog of 0 holds one
        // finished connection and drops further attempts without an answer, so a client waits
        // until its timeout. The fillers are non-blocking because connect would otherwise hang in
        // the same way, and they stay open to keep the queue full.
        for (int i = 0; i < 4; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ::usleep(100000);  // lets each handshake end before the next
        }
        // The port is stored in network byte order.
        return std::to_string(ntohs(address.sin_port));
    }

    Environment environment;
    std::optional<Peer> peer;
    // Stays open after stuffed_port() returns: with the listener closed, a connection would be
    // refused at once with code 7 and not time out with 28.
    int stuffed = -1;
};

TEST_F(Curl, FetchesAndFailsWithLibcurlsCodesBlockingOrNot) {
    const std::string slow = "http://127.0.0.1:" + stuffed_port() + "/";
    // The runtime inherits the variable from the test process. Both ways of waiting have to give
    // the same codes, texts and files.
    for (const char* blocking : {"0", "1"}) {
        ::setenv("CURL_PERFORM_BLOCKING", blocking, 1);
        // The files are numbered by argument, so out1 belongs to /files/hello and out6 to
        // /bytes/300000.
        const ProgramResult result =
            run_runtime(environment, {"./program", url("/files/hello"), "http://127.0.0.1:1/", url("/fault/close"),
                                      url("/fault/stall"), url("/fault/garbled"), url("/bytes/300000"), slow});
        SCOPED_TRACE(blocking);
        EXPECT_THAT(result.output, HasSubstr("0 200 No error | "));
        // The status is 0 because no response came; in the two cases that follow the 200 had
        // arrived before the body broke off or stalled.
        EXPECT_THAT(result.output, HasSubstr("7 0 Couldn't connect to server | Failed to connect to 127.0.0.1 port 1"));
        EXPECT_THAT(result.output, HasSubstr("18 200 Transferred a partial file | "));
        EXPECT_THAT(result.output, HasSubstr("28 200 Timeout was reached | Operation timed out after"));
        EXPECT_THAT(result.output, HasSubstr("1 0 Unsupported protocol | Received HTTP/0.9 when not allowed"));
        // The same code 28 as for the stalled body, but with status 0: here the three seconds ran
        // out before a connection was made.
        EXPECT_THAT(result.output, HasSubstr("28 0 Timeout was reached | Connection timed out after"));
        EXPECT_EQ(environment.read("out1"), "hello\n");
        // More than libcurl hands over at a time, 16 KiB by default, so the stream is written in
        // several pieces.
        EXPECT_EQ(environment.read("out6").size(), 300000u);
    }
    ::unsetenv("CURL_PERFORM_BLOCKING");
}

TEST_F(Curl, LibcurlIsLoadedAtTheFirstTransferAndNotBefore) {
    // curl_loaded looks for libcurl in the memory map of the process that reads it, which is the
    // runtime. The first call comes before any curl built-in, so a runtime linked against the
    // library would already print 1 there.
    install_program(environment, "loading", R"(
        function long curl_loaded()
        {
            long fp, found
            string line(400)

            fp = seq.open("/proc/self/maps", "r")
            while seq.gets(line, 400, fp) = 0
                if pos(line, "libcurl") > 0 then
                    found = 1
                endif
            endwhile
            seq.close(fp)
            return(found)
        }

        function main()
        {
            long rc

            message("before " & str$(curl_loaded()))
            rc = curl.setopt.string("url", argv$(1))
            rc = curl.perform()
            message("after " & str$(curl_loaded()) & " " & str$(rc))
        })");
    const ProgramResult result = run_runtime(environment, {"./loading", url("/files/hello")});
    EXPECT_THAT(result.output, HasSubstr("before 0"));
    // The 1 is the library found in the map, the 0 the result of the transfer.
    EXPECT_THAT(result.output, HasSubstr("after 1 0"));
}

TEST_F(Curl, AProtocolThatLibcurlLacksEndsInsideTheHandOver) {
    install_program(environment, "odd", R"(
        function main()
        {
            long rc
            rc = curl.setopt.string("url", "nosuch://127.0.0.1/")
            message("perform " & str$(curl.perform()))
        })");
    // The trace level brings the hand-over messages to stderr. The URL fails before any connection
    // is needed, so the result is there at once and no retry may appear.
    const ProgramResult result = run_runtime(environment, {"-tracelevel", "1", "./odd"});
    EXPECT_THAT(result.output, HasSubstr("perform 1"));
    EXPECT_THAT(result.errors, HasSubstr("CURL.PERFORM DONE WITHOUT RETRY()"));
    EXPECT_THAT(result.errors, Not(HasSubstr("CURL.PERFORM RETRYING()")));
}

TEST_F(Curl, AStreamClosedAfterItsBindingFailsTheNextTransferAndNothingElse) {
    // The handle keeps its binding to fp after seq.close. other is opened between the two
    // transfers, so it would be the one to receive the text if the old binding led to whatever
    // stream came next.
    install_program(environment, "closed", R"(
        function main()
        {
            long fp, other, rc
            rc = curl.setopt.string("url", argv$(1))
            fp = seq.open("first.out", "w")
            rc = curl.setopt.vekid.param(2, fp)
            message("first " & str$(curl.perform()))
            seq.close(fp)
            other = seq.open("other.out", "w")
            message("again " & str$(curl.perform()))
            seq.close(other)
            message("reset " & str$(curl.setopt.vekid.param(2, 0)))
        })");
    const ProgramResult result = run_runtime(environment, {"./closed", url("/files/hello")});
    EXPECT_EQ(result.status, 0) << result.output << result.errors;
    EXPECT_THAT(result.output, HasSubstr("first 0"));
    // 23 is libcurl's code for a failed write. The process goes on: the binding is then taken off
    // with 0, and the runtime ends with status 0.
    EXPECT_THAT(result.output, HasSubstr("again 23"));
    EXPECT_THAT(result.output, HasSubstr("reset 0"));
    EXPECT_EQ(environment.read("first.out"), "hello\n");
    // Empty, so the second transfer did not end up in the stream opened after the close.
    EXPECT_EQ(environment.read("other.out"), "");
}

TEST_F(Curl, OthersRunWhileOneWaits) {
    // Its URL stalls, so this transfer ends only with its timeout of two seconds; the parent's
    // ticks and its own transfer have to fit into that time.
    install_program(environment, "child", R"(
        function main()
        {
            long rc
            rc = curl.setopt.string("url", argv$(1))
            rc = curl.setopt.long("timeout", 2)
            message("child " & str$(curl.perform()))
        })");
    // The last suspend keeps the parent there until the child has given up and printed its result.
    install_program(environment, "parent", R"(
        function main()
        {
            long i, rc
            rc = activate("./child", argv$(1))
            for i = 1 to 5
                suspend(100)
                message("tick " & str$(i))
            endfor
            rc = curl.setopt.string("url", argv$(2))
            rc = curl.setopt.vekid.param(2, seq.open("parent.out", "w"))
            message("parent " & str$(curl.perform()))
            suspend(3000)
        })");
    const ProgramResult result = run_runtime(environment, {"./parent", url("/fault/stall"), url("/files/hello")});
    // A text that is not found gives npos, the largest size_t. A missing tick or parent message
    // therefore fails the comparisons below, and only the child needs a check of its own.
    const size_t ticks = result.output.find("tick 5"), parent = result.output.find("parent 0"),
                 child = result.output.find("child 28");
    ASSERT_NE(child, std::string::npos) << result.output;
    EXPECT_LT(ticks, child);
    EXPECT_LT(parent, child);
    EXPECT_EQ(environment.read("parent.out"), "hello\n");
}

TEST_F(Curl, PerformIsAWaitOfHttpCallsInTheProfile) {
    // The two runs differ only in CURL_PERFORM_BLOCKING, which decides the label under which the
    // wait is expected in the profile.
    install_program(environment, "profiled", R"(
        function main()
        {
            long rc
            rc = curl.setopt.string("url", argv$(1))
            rc = curl.setopt.vekid.param(2, seq.open("profiled.out", "w"))
            message("perform " & str$(curl.perform()))
        })");
    // Blocking, then scheduled: a connection is not made within the hand-over, so the process is woken again.
    const std::vector<std::pair<std::string, std::string>> runs = {{"1", "curl.perform blocking"},
                                                                   {"0", "curl.perform re_entry"}};
    for (const auto& [blocking, label] : runs) {
        // A folder for each run, so that the second check cannot find what the first run wrote.
        const std::string folder = environment.path("prof" + blocking);
        std::filesystem::create_directories(folder);
        ::setenv("CURL_PERFORM_BLOCKING", blocking.c_str(), 1);
        ::setenv("PROFILE_ALL", "1", 1);
        ::setenv("PROF_DIR", folder.c_str(), 1);
        const ProgramResult result = run_runtime(environment, {"./profiled", url("/files/hello")});
        EXPECT_THAT(result.output, HasSubstr("perform 0")) << result.errors;
        platform::Command check{.program = "python3"};
        check.arguments = {source_path("tests/debug/profiler/check_report.py"),
                           "shows",
                           folder,
                           "profiled",
                           "main",
                           "1",
                           "cURL calls",
                           label};
        const ProgramResult checked = run_program(check);
        // Output and errors are joined, so any complaint of the script makes the comparison fail
        // and is shown.
        EXPECT_EQ(checked.output + checked.errors, "ok\n") << blocking;
    }
    ::unsetenv("CURL_PERFORM_BLOCKING");
    ::unsetenv("PROFILE_ALL");
    ::unsetenv("PROF_DIR");
}

TEST_F(Curl, AFullWaitTableFailsTheTransferAndTheRuntimeGoesOn) {
    // The globals above main serve the pasted statements that fill the table; the loop after the
    // first transfer closes sockets(1) to sockets(count) to make room again.
    install_program(environment, "crowded",
                    R"(
        long listener, count, handle, sockets(400), i, rc

        function main()
        {)" + filling_the_wait_table("7005") +
                        R"(
            rc = curl.setopt.string("url", argv$(1))
            rc = curl.setopt.vekid.param(2, seq.open("crowded.out", "w"))
            message("full " & str$(curl.perform()))
            for i = 1 to count
                sock.close(sockets(i))
            endfor
            message("room " & str$(curl.perform()))
        })");
    const ProgramResult result = run_runtime(environment, {"./crowded", url("/files/hello")});
    // 42 is libcurl's code for a transfer aborted by a callback.
    EXPECT_THAT(result.output, HasSubstr("full 42"));
    // The second perform sets no options: the URL and the stream are still bound after the
    // failure, and closing the sockets was enough.
    EXPECT_THAT(result.output, HasSubstr("room 0"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(environment.read("crowded.out"), "hello\n");
}

TEST_F(Curl, HttpsNeedsTheAuthority) {
    // The certificate comes from an authority made for this test, which libcurl does not know
    // until the program names its file.
    Certificates certificates = make_certificates(environment.path("."));
    // A second peer with a certificate and key, so that it speaks HTTPS; it serves the same folder
    // as the fixture's peer.
    Peer secure(system_python(), {peer_script("http_peer.py"), environment.path("peer"), environment.path("peer.log"),
                                  certificates.certificate, certificates.key});
    ASSERT_NE(secure.port(), 0);
    install_program(environment, "secure", R"(
        function main()
        {
            long rc
            rc = curl.setopt.string("url", argv$(1))
            message("without " & str$(curl.perform()))
            rc = curl.setopt.string("cainfo", argv$(2))
            rc = curl.setopt.vekid.param(2, seq.open("secure.out", "w"))
            message("with " & str$(curl.perform()))
        })");
    const ProgramResult result =
        run_runtime(environment, {"./secure", "https://" + secure.address() + "/files/hello", certificates.authority});
    // 60 is libcurl's code for a certificate that it cannot verify. The same handle succeeds once
    // cainfo is set, so the refusal does not stick to it.
    EXPECT_THAT(result.output, HasSubstr("without 60"));
    EXPECT_THAT(result.output, HasSubstr("with 0"));
    EXPECT_EQ(environment.read("secure.out"), "hello\n");
}

TEST_F(Curl, TheVerboseSwitchReachesHandlesMadeBeforeAndAfter) {
    // The handle gets its URL before the switch is turned on, so it is one that already exists.
    // The call with the third argument reports the state in verbose and leaves it alone, although
    // its second argument is 0: the request that follows is still printed.
    install_program(environment, "chatty", R"(
        function main()
        {
            long fp, rc, verbose
            rc = curl.setopt.string("url", argv$(1))
            toggle.cpu(16, 1)
            toggle.cpu(16, 0, verbose)
            message("verbose " & str$(verbose))
            fp = seq.open("out", "w")
            rc = curl.setopt.vekid.param(2, fp)
            rc = curl.perform()
            seq.close(fp)
            toggle.cpu(16, 0)
            toggle.cpu(16, 0, verbose)
            message("quiet " & str$(verbose) & " " & str$(rc))
        })");
    const ProgramResult result = run_runtime(environment, {"./chatty", url("/files/hello")});
    EXPECT_THAT(result.output, HasSubstr("verbose 1"));
    // The first 0 is the switch after it was turned off, the second the result of the transfer.
    EXPECT_THAT(result.output, HasSubstr("quiet 0 0"));
    EXPECT_THAT(result.errors, HasSubstr("> GET /files/hello"));
    // -dbgcurl switches it on from the start, for the handles that processes make.
    install_program(environment, "plain", R"(
        function main()
        {
            long fp, rc
            fp = seq.open("out", "w")
            rc = curl.setopt.string("url", argv$(1))
            rc = curl.setopt.vekid.param(2, fp)
            rc = curl.perform()
            seq.close(fp)
        })");
    // The run without the option is the counterpart: it shows that the request text in the next
    // run comes from -dbgcurl.
    EXPECT_THAT(run_runtime(environment, {"./plain", url("/files/hello")}).errors, Not(HasSubstr("> GET")));
    EXPECT_THAT(run_runtime(environment, {"-dbgcurl", "./plain", url("/files/hello")}).errors,
                HasSubstr("> GET /files/hello"));
}

TEST_F(Curl, OptionsListsAndEscapes) {
    install_program(environment, "knobs", R"(
        function main()
        {
            long list, other, rc
            string tab(2, 128), plain(2, 3)

            message("unknown " & str$(curl.setopt.long("URL", 1)) & " " & str$(curl.setopt.long("nosuch", 1)))
            message("info " & str$(curl.getinfo.long("response_code")))
            rc = curl.slist.append(list, "X-A: 1")
            rc = curl.slist.append(other, "X-B: 2")
            message("lists " & str$(list) & " " & str$(other))
            curl.slist.free.all(list)
            message("freed " & str$(list) & " " & str$(curl.slist.append(list, "X-C: 3")))
            other = 5000
            message("bad " & str$(curl.slist.append(other, "x")) & " " & str$(e) & " " & str$(other))
            message("kinds " & str$(curl.setopt.vekid.param(4, 0)) & " " & str$(curl.setopt.vekid.param(1, 400)) &
                    " " & str$(curl.setopt.vekid.param(3, 4999)))
            message("escape " & curl.escape.encode$("a b/c" & chr$(233)) & " " & curl.cas.qrv.encode$("Dir A/b") &
                    " " & curl.sso.user.encode$("Jo.x") & " " & curl.escape.decode$("%2f%zz"))
            curl.escape.gettable(tab)
            message("table " & tab(1, 66) & "|" & tab(1, 33))
            tab(1, 121) = "y" & chr$(0)
            message("ext " & curl.escape.encode.ext$(tab, "xax") & "|" & curl.escape.encode.ext$(plain, "x") & "|")
            message("sso " & curl.sso.get.ssolocation$() & "|")
        })");
    const ProgramResult result = run_runtime(environment, {"./knobs"});
    // 48 is libcurl's code for an unknown option. URL exists but takes a string, so the call for
    // long values refuses it in the same way as a name that does not exist.
    EXPECT_THAT(result.output, HasSubstr("unknown 48 48"));
    EXPECT_THAT(result.output, HasSubstr("info 0"));
    EXPECT_THAT(result.output, HasSubstr("lists 1001 1002"));
    // Freeing sets the variable to 0, and an append to 0 starts a new list. It gets 1001 again,
    // the number just given up, while 1002 is still in use.
    EXPECT_THAT(result.output, HasSubstr("freed 0 1001"));
    // 5000 is no list: append returns 0, e becomes 22 and the variable keeps its value.
    EXPECT_THAT(result.output, HasSubstr("bad 0 22 5000"));
    // Kind 4 and the number 4999 for kind 3 are refused with 22, the stream 400 that was never
    // opened with 9.
    EXPECT_THAT(result.output, HasSubstr("kinds 22 9 22"));
    // Character 233 is 0xE9, hence %E9. The second call lowers the case, writes a blank as + and
    // keeps the slash; the third escapes only the capital J, 0x4A. Decoding takes %2f but leaves
    // %zz, which is not hexadecimal.
    EXPECT_THAT(result.output, HasSubstr("escape a%20b%2Fc%E9 dir+a/b %4Ao.x /%zz"));
    // The table counts from 1, so a character is found at its code plus one: 66 is A, which stands
    // for itself, and 33 is the blank with its hexadecimal code 20.
    EXPECT_THAT(result.output, HasSubstr("table A |20"));
    // Entry 121 belongs to x, code 120, and was set to y, so "xax" becomes "yay". The table plain
    // has three entries where tab has 128, and the result with it is empty.
    EXPECT_THAT(result.output, HasSubstr("ext yay||"));
    EXPECT_THAT(result.output, HasSubstr("sso |"));
    // Written after the first run, which therefore printed an empty location. The value contains a
    // colon itself and comes back whole, so only the first colon of a line separates name and
    // value.
    environment.write("lib/sso_config", "generic_user:guest\nsso_location:https://cas.example/cas\n");
    EXPECT_THAT(run_runtime(environment, {"./knobs"}).output, HasSubstr("sso https://cas.example/cas|"));
}

TEST_F(Curl, ValidatesCasTickets) {
    // The built-in adds serviceValidate to the address it is given, so each case is a folder with
    // a file of that name.
    environment.write("peer/ok/serviceValidate",
                      "<cas:serviceResponse xmlns:cas='http://www.yale.edu/tp/cas'><cas:authenticationSuccess>"
                      "<cas:user>dom:jan</cas:user></cas:authenticationSuccess></cas:serviceResponse>");
    environment.write("peer/bad/serviceValidate",
                      "<cas:serviceResponse xmlns:cas='x'><cas:authenticationFailure code='INVALID_TICKET'>"
                      "Ticket ST-1 not recognized</cas:authenticationFailure></cas:serviceResponse>");
    environment.write("peer/text/serviceValidate", "no xml here");
    environment.write("peer/empty/serviceValidate",
                      "<cas:serviceResponse><cas:authenticationSuccess/></cas:serviceResponse>");
    // All cases use one handle in one process, so the output also shows that a result replaces the
    // one before: the user of the first case is gone in the second.
    install_program(environment, "cas", R"(
        function main()
        {
            long i, rc
            for i = 1 to argc() - 1
                rc = curl.setopt.url.cas.servicevalidate(argv$(i), "http://app/x", "ST-1")
                rc = curl.setopt.postperform.cas.serviceresponse()
                rc = curl.perform()
                message(str$(rc) & " type " & str$(curl.cas.get.serviceresponsetype()) & " user " &
                        curl.cas.get.user$() & " code " & curl.cas.get.failurecode$() & " text " &
                        curl.cas.get.failuretext$() & " xml " & str$(len(curl.xml.get.error$()) > 0))
            endfor
            message("inject " & str$(curl.setopt.url.cas.servicevalidate(argv$(1), "a&renew=true", "ST-1")))
        })");
    const ProgramResult result = run_runtime(
        environment, {"./cas", url("/files/ok"), url("/files/bad/"), url("/files/text"), url("/files/empty")});
    // Only the part of the user after the colon is returned; the domain before it is cut off.
    EXPECT_THAT(result.output, HasSubstr("0 type 1 user jan code  text  xml 0"));
    EXPECT_THAT(result.output, HasSubstr("0 type 2 user  code INVALID_TICKET text Ticket ST-1 not recognized xml 0"));
    // An answer that is not XML does not fail the transfer. perform returns 0, the type is 0, and
    // the reason is in curl.xml.get.error$.
    EXPECT_THAT(result.output, HasSubstr("0 type 0 user  code  text  xml 1"));
    // Success without a user is still type 1 with an empty name. The prefix is not declared in
    // this answer, and that is no XML error either.
    EXPECT_THAT(result.output, HasSubstr("0 type 1 user  code  text  xml 0"));
    // An & in the service would add a parameter to the query, so the URL is refused with 3,
    // libcurl's code for a malformed one.
    EXPECT_THAT(result.output, HasSubstr("inject 3"));
    // The address was given with a slash at its end, and the request still has a single one before
    // serviceValidate.
    EXPECT_THAT(environment.read("peer.log"),
                HasSubstr("GET /files/bad/serviceValidate?service=http://app/x&ticket=ST-1 HTTP/1.1"));
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

std::string sha256_of(const std::string& path) {
    const ProgramResult result = run_program({.program = "sha256sum", .arguments = {path}});
    // sha256sum prints 64 hexadecimal digits and then the path; the path is cut off so that two
    // files can be compared.
    return result.output.substr(0, 64);
}

// Set TARV_LARGE_TRANSFERS=1 to run it: it moves 1 GiB.
TEST_F(Curl, AGibibyteIntoAStreamWhileAnotherProcessPrints) {
    if (!std::getenv("TARV_LARGE_TRANSFERS")) GTEST_SKIP() << "TARV_LARGE_TRANSFERS is not set";
    ASSERT_EQ(
        run_program({.program = "sh", .arguments = {"-c", "head -c 1G /dev/urandom > " + environment.path("peer/big")}})
            .status,
        0);
    // The loop is far longer than the transfer, so the program below has to kill this process for
    // the run to end.
    install_program(environment, "printer", R"(
        function main()
        {
            long i
            for i = 1 to 100000
                message("tick " & str$(i))
                suspend(50)
            endfor
        })");
    install_program(environment, "big", R"(
        function main()
        {
            long rc, fp, printer
            printer = activate("./printer")
            fp = seq.open("big.out", "w")
            rc = curl.setopt.string("url", argv$(1))
            rc = curl.setopt.vekid.param(2, fp)
            rc = curl.perform()
            seq.close(fp)
            message("big " & str$(rc))
            kill(printer)
        })");
    const ProgramResult result = run_runtime(environment, {"./big", url("/files/big")});
    EXPECT_THAT(result.output, HasSubstr("big 0"));
    // The line end belongs to the text, so that tick 50 does not count as tick 5.
    EXPECT_THAT(result.output, HasSubstr("tick 5\n"));  // the printer went on during the transfer
    // Comparing digests keeps the two files of 1 GiB out of the test's memory.
    EXPECT_EQ(sha256_of(environment.path("big.out")), sha256_of(environment.path("peer/big")));
}

}  // namespace
}  // namespace tarv::test
