// The proxy-ticket request against the HTTP peer, which answers with the CAS files that each case writes.
#include <gmock/gmock.h>

#include <optional>

#include "command_server/proxy_ticket.h"
#include "command_server/stream/trace.h"
#include "net/curl_library.h"
#include "net/url_escape.h"
#include "support/environment.h"
#include "support/network.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kGrantingTicket = "PGT-7-granting-secret";
constexpr const char* kRoot = "/Tarv/Env 1/";

std::string proxy_success(const std::string& ticket) {
    return "<cas:serviceResponse xmlns:cas='http://www.yale.edu/tp/cas'>\n  <cas:proxySuccess>\n"
           "    <cas:proxyTicket>" +
           ticket + "</cas:proxyTicket>\n  </cas:proxySuccess>\n</cas:serviceResponse>\n";
}

class ProxyTicket : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::isolate_network());
        environment.emplace();
        environment->write("peer/cas/proxy", proxy_success("PT-1-fresh-secret"));
        peer.emplace(test::system_python(),
                     std::vector<std::string>{test::peer_script("http_peer.py"), environment->path("peer"),
                                              environment->path("peer.log")},
                     environment->path("peer.errors"));
        ASSERT_NE(peer->port(), 0);
    }
    void TearDown() override { Application::hollin_sso_cleanup(); }

    std::string base() const { return "http://" + peer->address() + "/files/cas"; }
    std::optional<std::string> fetch(const std::string& base_url, std::string& error) {
        EXPECT_TRUE(Application::hollin_sso_init(kGrantingTicket, base_url, "far", kRoot, error)) << error;
        return Application::cas_get_proxy_ticket(error);
    }

    std::optional<test::Environment> environment;
    std::optional<test::Peer> peer;
};

TEST_F(ProxyTicket, AsksForTheTargetServiceWithTheGrantingTicket) {
    EXPECT_EQ(Application::cas_target_service("far", kRoot), "erp://far/tarv/env+1");
    for (const std::string& url : {base(), base() + "/"}) {
        std::string error;
        EXPECT_EQ(fetch(url, error), "PT-1-fresh-secret") << error;
    }
    const std::string expected =
        "GET /files/cas/proxy?pgt=" + std::string(url_escape(kGrantingTicket, EscapeTable::kGeneral)) +
        "&targetService=" + std::string(url_escape("erp://far/tarv/env+1", EscapeTable::kGeneral)) + " HTTP/1.1\n";
    EXPECT_EQ(environment->read("peer.log"), expected + expected);
}

TEST_F(ProxyTicket, EveryFailureEndsInItsErrorText) {
    struct Case {
        const char* answer;
        const char* error;
    };
    const Case cases[] = {
        {"<cas:serviceResponse xmlns:cas='c'><cas:proxyFailure code='INVALID_TICKET'>Ticket %s of 100% unknown"
         "</cas:proxyFailure></cas:serviceResponse>",
         "Ticket %s of 100% unknown"},
        {"<cas:serviceResponse xmlns:cas='c'><cas:authenticationSuccess/></cas:serviceResponse>",
         "Unexpected lCasServiceResponseType: 1"},
        {"no XML at all", "Unexpected lCasServiceResponseType: 0"},
    };
    for (const Case& c : cases) {
        environment->write("peer/cas/proxy", c.answer);
        std::string error;
        EXPECT_FALSE(fetch(base(), error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(fetch("http://127.0.0.1:9/cas", error));
    EXPECT_EQ(error, std::string("cURL error: 7 - ") + curl_library().easy_strerror(CURLE_COULDNT_CONNECT));
}

TEST_F(ProxyTicket, TheLibcurlTraceHidesTheTickets) {
    const std::string trace = environment->path("trace");
    hollin_open_trace(trace);
    std::string error;
    EXPECT_TRUE(fetch(base(), error));
    Application::hollin_set_curl_trace(true);
    EXPECT_TRUE(fetch(base(), error));
    hollin_close_trace();
    const std::string text = environment->read("trace");
    EXPECT_EQ(text.find("Curl: "), text.find("Curl: * "));  // nothing before the switch was on
    EXPECT_THAT(text, HasSubstr("Curl: > GET /files/cas/proxy?pgt=********&targetService="));
    EXPECT_THAT(text, HasSubstr("Curl: { <cas:serviceResponse"));
    EXPECT_THAT(text, HasSubstr("<cas:proxyTicket>********</cas:proxyTicket>"));
    for (const char* secret : {"granting-secret", "fresh-secret", "PGT%2D7"}) EXPECT_THAT(text, Not(HasSubstr(secret)));
}

TEST(CurlTrace, CutsTheDataAtLineEnds) {
    test::Environment environment;
    const std::string trace = environment.path("trace");
    hollin_open_trace(trace);
    struct Case {
        curl_infotype type;
        const char* data;
    };
    const Case cases[] = {
        {CURLINFO_TEXT, "one\ntwo"}, {CURLINFO_HEADER_IN, "three\n"}, {CURLINFO_HEADER_OUT, "x"},
        {CURLINFO_DATA_IN, "\n"},    {CURLINFO_DATA_OUT, "a\n\nbc"},  {CURLINFO_SSL_DATA_IN, "hidden\n"},
    };
    for (const Case& c : cases) {
        std::string data = c.data;
        EXPECT_EQ(Application::hollin_curl_trace(nullptr, c.type, data.data(), data.size(), nullptr), 0);
    }
    hollin_close_trace();
    EXPECT_EQ(environment.read("trace"), "Curl: * one\nCurl: * two\nCurl: < three\nCurl: } a\nCurl: } \nCurl: } bc\n");
}

TEST(CurlTrace, GoesToStandardErrorWithoutATraceFile) {
    hollin_close_trace();
    std::string data = "Connected\nto peer";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Application::hollin_curl_trace(nullptr, CURLINFO_TEXT, data.data(), data.size(), nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Curl: * Connected\nCurl: * to peer\n");
}

}  // namespace
}  // namespace tarv
