// The HTTP client library's own interface: its exchangeable allocator, its getinfo wrappers, and the blocks of its
// escape tables and escaped texts.
#include <gtest/gtest.h>

#include <map>

#include "net/http_client.h"
#include "net/url_escape.h"
#include "support/network.h"

namespace tarv {
namespace {

struct Counts {
    std::map<int, int> by_color;
    int frees = 0;
};

Counts counts;
CurlAllocator pool;

void* counted_malloc(int color, size_t size) {
    ++counts.by_color[color];
    return pool.malloc(color, size);
}
void counted_free(void* block) {
    if (block) ++counts.frees;
    pool.free(block);
}
void* counted_realloc(void* block, size_t size) {
    if (!block) ++counts.by_color[kCurlMalloc];
    return pool.realloc(block, size);
}
char* counted_strdup(int color, const char* text) {
    ++counts.by_color[color];
    return pool.strdup(color, text);
}
void* counted_calloc(int color, size_t count, size_t size) {
    ++counts.by_color[color];
    return pool.calloc(color, count, size);
}

// Puts the counting allocator in front of the one installed, with fresh counts, and takes it out again.
class HttpClient : public testing::Test {
protected:
    HttpClient() {
        counts = {};
        pool = commcurl_set_allocator({counted_malloc, counted_free, counted_realloc, counted_strdup, counted_calloc});
    }
    ~HttpClient() override { commcurl_set_allocator(pool); }
};

TEST_F(HttpClient, AllocatesThroughTheAllocatorInstalledAtStartUp) {
    ASSERT_TRUE(test::isolate_network());
    ASSERT_EQ(commcurl_init_pool(0), CURLE_OK);
    CURL* handle = commcurl_easy_init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(counts.by_color[kCommcurlPrivate], 1);
    EXPECT_GT(counts.by_color[kCurlMalloc] + counts.by_color[kCurlCalloc], 0);  // libcurl's own handle

    EXPECT_EQ(commcurl_getinfo_pointer(handle, CURLINFO_PRIVATE), commcurl_private_of(handle));
    EXPECT_EQ(commcurl_getinfo_long(handle, CURLINFO_RESPONSE_CODE), 0);
    EXPECT_EQ(commcurl_getinfo_double(handle, CURLINFO_TOTAL_TIME), 0.0);
    commcurl_setopt_pointer(handle, CURLOPT_URL, "http://127.0.0.1:1/x");
    EXPECT_EQ(commcurl_easy_perform(handle), CURLE_COULDNT_CONNECT);
    EXPECT_STREQ(static_cast<const char*>(commcurl_getinfo_pointer(handle, CURLINFO_EFFECTIVE_URL)),
                 "http://127.0.0.1:1/x");

    commcurl_easy_cleanup(handle);
    commcurl_shutdown(nullptr);
    int made = 0;
    for (const auto& [color, number] : counts.by_color) made += number;
    EXPECT_EQ(counts.frees, made);  // everything went back to the allocator that gave it
}

TEST_F(HttpClient, KeepsEscapeTablesAndEscapedTextsInBlocksOfTheirKinds) {
    {
        const EscapedText escaped = url_escape("a b/c", EscapeTable::kGeneral);
        EXPECT_EQ(escaped.view(), "a%20b%2Fc");
        EXPECT_EQ(counts.by_color[kCommcurlEscapeTable], 3);  // the three kept tables, made together
        EXPECT_EQ(counts.by_color[kCommcurlEscapedString], 1);
        EXPECT_EQ(counts.frees, 0);
        const EscapedText decoded = url_decode(escaped);
        EXPECT_EQ(decoded.view(), "a b/c");
        const std::string long_text(1000, '%');  // each becomes three bytes: the block grows
        EXPECT_EQ(url_escape(long_text, EscapeTable::kUserName).view().size(), 3000u);
    }
    EXPECT_EQ(counts.by_color[kCommcurlEscapedString], 3);
    EXPECT_EQ(counts.frees, 3);  // the texts, not the kept tables
    EXPECT_EQ(url_escape("X", EscapeTable::kUserName).view(), "%58");
    EXPECT_EQ(counts.by_color[kCommcurlEscapeTable], 3);
}

}  // namespace
}  // namespace tarv
