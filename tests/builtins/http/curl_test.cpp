// Transfers of 4GL programs against the HTTP(S) peer, each case in a network of its own.
#include <gmock/gmock.h>

#include <cstdlib>

#include "support/environment.h"
#include "support/network.h"
#include "support/runtime.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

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

class Curl : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(isolate_network());
        environment.write("peer/hello", "hello\n");
        peer.emplace(system_python(), std::vector<std::string>{peer_script("http_peer.py"), environment.path("peer"),
                                                               environment.path("peer.log")});
        ASSERT_NE(peer->port(), 0);
        install_program(environment, "program", kFetch);
    }

    std::string url(const std::string& path) const { return "http://" + peer->address() + path; }

    Environment environment;
    std::optional<Peer> peer;
};

TEST_F(Curl, FetchesAndFailsWithLibcurlsCodesBlockingOrNot) {
    for (const char* blocking : {"0", "1"}) {
        ::setenv("CURL_PERFORM_BLOCKING", blocking, 1);
        const ProgramResult result =
            run_runtime(environment, {"./program", url("/files/hello"), "http://127.0.0.1:1/", url("/fault/close"),
                                      url("/fault/stall"), url("/fault/garbled"), url("/bytes/300000")});
        SCOPED_TRACE(blocking);
        EXPECT_THAT(result.output, HasSubstr("0 200 No error | "));
        EXPECT_THAT(result.output, HasSubstr("7 0 Couldn't connect to server | Failed to connect to 127.0.0.1 port 1"));
        EXPECT_THAT(result.output, HasSubstr("18 200 Transferred a partial file | "));
        EXPECT_THAT(result.output, HasSubstr("28 200 Timeout was reached | Operation timed out after"));
        EXPECT_THAT(result.output, HasSubstr("1 0 Unsupported protocol | Received HTTP/0.9 when not allowed"));
        EXPECT_EQ(environment.read("out1"), "hello\n");
        EXPECT_EQ(environment.read("out6").size(), 300000u);
    }
    ::unsetenv("CURL_PERFORM_BLOCKING");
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
    EXPECT_THAT(result.output, HasSubstr("unknown 48 48"));
    EXPECT_THAT(result.output, HasSubstr("info 0"));
    EXPECT_THAT(result.output, HasSubstr("lists 1001 1002"));
    EXPECT_THAT(result.output, HasSubstr("freed 0 1001"));
    EXPECT_THAT(result.output, HasSubstr("bad 0 22 5000"));
    EXPECT_THAT(result.output, HasSubstr("kinds 22 9 22"));
    EXPECT_THAT(result.output, HasSubstr("escape a%20b%2Fc%E9 dir+a/b %4Ao.x /%zz"));
    EXPECT_THAT(result.output, HasSubstr("table A |20"));
    EXPECT_THAT(result.output, HasSubstr("ext yay||"));
    EXPECT_THAT(result.output, HasSubstr("sso |"));
}

TEST_F(Curl, ValidatesCasTickets) {
    environment.write("peer/ok/serviceValidate",
                      "<cas:serviceResponse xmlns:cas='http://www.yale.edu/tp/cas'><cas:authenticationSuccess>"
                      "<cas:user>dom:jan</cas:user></cas:authenticationSuccess></cas:serviceResponse>");
    environment.write("peer/bad/serviceValidate",
                      "<cas:serviceResponse xmlns:cas='x'><cas:authenticationFailure code='INVALID_TICKET'>"
                      "Ticket ST-1 not recognized</cas:authenticationFailure></cas:serviceResponse>");
    environment.write("peer/text/serviceValidate", "no xml here");
    environment.write("peer/empty/serviceValidate",
                      "<cas:serviceResponse><cas:authenticationSuccess/></cas:serviceResponse>");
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
    EXPECT_THAT(result.output, HasSubstr("0 type 1 user jan code  text  xml 0"));
    EXPECT_THAT(result.output, HasSubstr("0 type 2 user  code INVALID_TICKET text Ticket ST-1 not recognized xml 0"));
    EXPECT_THAT(result.output, HasSubstr("0 type 0 user  code  text  xml 1"));
    EXPECT_THAT(result.output, HasSubstr("0 type 1 user  code  text  xml 0"));
    EXPECT_THAT(result.output, HasSubstr("inject 3"));
    EXPECT_THAT(environment.read("peer.log"),
                HasSubstr("GET /files/bad/serviceValidate?service=http://app/x&ticket=ST-1 HTTP/1.1"));
}

}  // namespace
}  // namespace tarv::test
