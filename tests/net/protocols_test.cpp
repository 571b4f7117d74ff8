// The parts of the clients that need no peer: CAS URLs, what traces may show, FTP replies, EBCDIC, escapes.
#include <gmock/gmock.h>

#include <cstring>

#include "net/cas.h"
#include "net/ftp_client.h"
#include "net/http_client.h"
#include "net/url_escape.h"

namespace tarv {
namespace {

// A parameter without a value is left out together with its separator, so a call may list the
// optional ones unconditionally. The slash between base and endpoint is added only where the base
// lacks it.
TEST(CasUrls, JoinBaseEndpointAndPresentParameters) {
    EXPECT_EQ(cas_build_url("https://cas/x", "serviceValidate", {{"service", "s"}, {"ticket", "t"}, {"pgtUrl", {}}}),
              "https://cas/x/serviceValidate?service=s&ticket=t");
    EXPECT_EQ(cas_build_url("https://cas/x/", "serviceValidate", {{"service", "s"}, {"renew", "true"}}),
              "https://cas/x/serviceValidate?service=s&renew=true");
    EXPECT_EQ(cas_build_url("https://cas", "login", {{"service", "s"}, {"renew", {}}, {"gateway", {}}}),
              "https://cas/login?service=s");
    const std::string long_value(2000, 'v');
    // The URL is 2006 characters, 2000 for the value and 6 for what precedes it: a long value is
    // not cut.
    EXPECT_EQ(cas_build_url("b", "e", {{"n", long_value}})->size(), 2000 + std::strlen("b/e?n="));
    // values go in as they stand, so one that would add a parameter, a fragment or a line is refused
    for (const char* raw : {"a&renew=true", "a#b", "a\nb", "a\rb"})
        EXPECT_EQ(cas_build_url("b", "e", {{"service", raw}}), std::nullopt) << raw;
}

// Only the value is replaced. The header's name keeps its spelling and the line its ending, which
// may be a bare line feed, and names match in either case.
TEST(Traces, HideCredentialsAndCookies) {
    EXPECT_EQ(commcurl_hide_secrets("GET / HTTP/1.1\r\nAuthorization: Basic dGFydjpzZWNyZXQ=\r\nCookie: id=7\r\n"
                                    "Accept: */*\r\n"),
              "GET / HTTP/1.1\r\nAuthorization: (hidden)\r\nCookie: (hidden)\r\nAccept: */*\r\n");
    EXPECT_EQ(commcurl_hide_secrets("set-cookie: a=b\n"), "set-cookie: (hidden)\n");
}

// The collector has the shape of a libcurl write callback: it gets a size and a count, and returns
// the bytes it took.
TEST(HttpHandles, CollectReceivedDataThatADuplicateDoesNotShare) {
    ASSERT_EQ(commcurl_init_pool(0), CURLE_OK);
    CURL* handle = commcurl_easy_init();
    commcurl_private& record = *commcurl_private_of(handle);
    ASSERT_EQ(commcurl_collect_received(handle), CURLE_OK);
    char empty[1];
    // An empty delivery takes nothing and must not create a buffer, so `received` stays null.
    EXPECT_EQ(commcurl_collector(empty, 1, 0, &record), 0u);
    EXPECT_EQ(record.received, nullptr);
    char first[] = "abc", second[] = "defg";
    EXPECT_EQ(commcurl_collector(first, 1, 3, &record), 3u);
    // Two items of two bytes make four, appended to the three already held.
    EXPECT_EQ(commcurl_collector(second, 2, 2, &record), 4u);
    EXPECT_EQ(std::string(record.received, record.received_length), "abcdefg");
    CURL* copy = commcurl_easy_duphandle(handle);
    // The duplicate starts with an empty record of its own. Were the pointer copied along, both
    // handles would refer to one buffer when each is cleaned up below.
    EXPECT_EQ(commcurl_private_of(copy)->received, nullptr);
    EXPECT_EQ(commcurl_private_of(copy)->received_length, 0u);
    EXPECT_EQ(commcurl_bind_stream(handle, 3, nullptr), -1);
    commcurl_easy_cleanup(copy);
    commcurl_easy_cleanup(handle);
    commcurl_shutdown(nullptr);
}

/// A control connection that receives `text`, in pieces of at most `piece` bytes.
struct Replies {
    // The callback captures `this`, so a Replies must stay where it was built: in a copy it would
    // go on reading from the original.
    Replies(std::string text, size_t piece = 7) : text(std::move(text)), piece(piece) {
        connection.receive = [this](char* into, size_t room) -> long {
            // Pieces of 7 split lines on purpose: "230-Welcome\r\n" arrives as "230-Wel" and
            // "come\r\n2". Once the text is used up the count is 0, as from a peer that has
            // closed.
            const size_t count = std::min({room, this->piece, this->text.size() - position});
            std::memcpy(into, this->text.data() + position, count);
            position += count;
            return static_cast<long>(count);
        };
    }
    std::string text;
    size_t piece;
    size_t position = 0;
    ftp_netbuf connection;
};

TEST(FtpReplies, AreReadWholeAndJudged) {
    struct Case {
        const char* sent;
        char expected;
        int good;
        const char* kept;
    };
    // A multi-line reply ends at the line with its code and a space, and that line is kept. In the
    // third case the pieces are "200 ok\r" and "\n200 un", so part of a second final reply is
    // already buffered when the first one ends, and the read fails although the code fits. After a
    // preliminary 150 more is expected, so the 226 behind it does no harm.
    const Case cases[] = {
        {"230-Welcome\r\n230-more\r\n230 OK\r\n", '2', 1, "230 OK\n"},
        {"550 No such file\r\n", '2', 0, "550 No such file\n"},
        {"200 ok\r\n200 unasked\r\n", '2', 0, "200 ok\n"},
        {"150 Opening\r\n226 Done\r\n", '1', 1, "150 Opening\n"},
    };
    for (const Case& c : cases) {
        Replies replies(c.sent);
        EXPECT_EQ(ftp_readresp(c.expected, &replies.connection), c.good) << c.sent;
        EXPECT_EQ(replies.connection.response, c.kept) << c.sent;
    }
    // a preliminary reply leaves the final one to be read
    Replies preliminary("150 Opening\r\n226 Done\r\n", 100);
    ASSERT_TRUE(ftp_readresp('1', &preliminary.connection));
    EXPECT_TRUE(ftp_readresp('2', &preliminary.connection));
    EXPECT_EQ(preliminary.connection.response, "226 Done\n");
}

// The code is the expected one, so the failure comes from the length alone. Pieces of 4096 deliver
// both lines in one read.
TEST(FtpReplies, ALineLongerThanTheBufferFailsAndIsUsedUp) {
    Replies replies("214 " + std::string(700, 'x') + "\r\n200 next\r\n", 4096);
    EXPECT_FALSE(ftp_readresp('2', &replies.connection));
    // The kept text is cut to one less than the buffer size and still ends in a line feed, so
    // callers can rely on the ending.
    EXPECT_EQ(replies.connection.response.size(), kFtpResponseSize - 1);
    EXPECT_TRUE(replies.connection.response.ends_with('\n'));
    // its rest is not taken for the next reply, and neither is the line behind it, which came with it
    EXPECT_EQ(replies.connection.buffer.size() - replies.connection.read_position, 0u);
}

TEST(Ebcdic, IsCodePage1047WithLineFeedAs0x15) {
    char text[] = "A\n\x85";
    ftp_to_ebcdic(text, 3);
    // Line feed goes to 0x15 and 0x85 to 0x25. Two codes must not meet in one, or the round trip
    // below would lose a byte.
    EXPECT_EQ(std::string(text, 3), "\xC1\x15\x25");
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    std::string round = all;
    ftp_to_ebcdic(round.data(), round.size());
    ftp_from_ebcdic(round.data(), round.size());
    // Covers all 256 byte values, so each table must be the exact inverse of the other.
    EXPECT_EQ(round, all);
}

TEST(Escapes, ErpUrls) {
    // Backslashes become slashes, letters become lower case and the closing slash is dropped.
    EXPECT_EQ(erp_url_build("srv", "\\Dir\\File\\", 100), "erp://srv/dir/file");
    EXPECT_EQ(erp_url_build("srv", "/a", 12), "erp://srv/a");
    EXPECT_EQ(erp_url_build("srv", "ab", 12), "");
}

}  // namespace
}  // namespace tarv
