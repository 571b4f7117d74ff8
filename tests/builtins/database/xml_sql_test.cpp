// The texts that XML-SQL makes of a request before the SQL layer sees them, the expiry of its cache, and what it
// does when memory runs out.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <set>

#include "builtins/database/xml_sql.h"
#include "vm/machine.h"
#include "vm/settings.h"
#include "xml/accessors.h"
#include "xml/tree.h"

namespace {

/// The number of allocations until one fails; 0 lets all of them succeed.
long allocations_until_failure = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (allocations_until_failure > 0 && --allocations_until_failure == 0) throw std::bad_alloc();
    if (void* const block = std::malloc(size > 0 ? size : 1)) return block;
    throw std::bad_alloc();
}

// The library's temporary buffers are taken without exceptions, and given back through the delete above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size > 0 ? size : 1);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace tarv::builtins::xml_sql {
namespace {

TEST(XmlSql, AQueryTextIsLowerCaseWithSingleBlanksOutsideQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT a\n\t FROM T", "select a from t"},
        {"  select  a ", " select a "},
        {"where x = 'A  B' and y = \"C\tD\"", "where x = 'A  B' and y = \"C\tD\""},
        {"'it\"S' X", "'it\"s' X"},  // either kind of quote ends what the other began
        {"a = 'open", "a = 'open"},
        {"\x9b"
         "AB C  D",
         "\x9b"
         "AB c d"},  // a character of the internal encoding is four bytes
        {"X\x9b"
         "A",
         "x\x9b"
         "A"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalised_query(text), expected) << text;
}

TEST(XmlSql, AParameterIsAlignedAsTheDomainOfItsFieldSays) {
    struct Case {
        char alignment;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {'r', "ab", "    ab"},   {'m', "ab", "  ab"},       {'l', "  ab", "ab"},
        {'r', "  ab", "    ab"}, {'r', "abcdef", "abcdef"}, {'m', "abcdef", "abcdef"},
        {'m', "abcde", "abcde"}, {'x', "  ab", "  ab"},     {'r', "abcdefgh", "abcdefgh"},
    };
    for (const Case& c : cases) {
        const qpd_domain domain{.type = QDM_STRING, .clen = 6, .adjust = c.alignment};
        EXPECT_EQ(xsAlignParameter(c.text, domain), c.expected) << c.alignment << " '" << c.text << "'";
    }
}

/// The messages in the error element of the request, separated by '|'.
std::string messages() {
    std::string texts;
    xml_node* const error = xml_sql_request().error;
    for (xml_node* elem = error ? error->first_child : nullptr; elem; elem = elem->next) {
        texts += (texts.empty() ? "" : "|") + xmlGetData(elem).value_or("");
    }
    return texts;
}

TEST(XmlSql, ALayoutThatRunsOutOfMemoryIsReportedAndLeavesNoNodeBehind) {
    Machine machine;
    XmlContextLink context = CreateContext();
    xml_node* const customer = xmlNewElement("customer", nullptr, *context);
    xmlNewElement("tccom001", customer, *context);
    xmlNewElement("total", customer, *context);
    std::list<XSAttribute> attributes;
    attributes.push_back({.given_name = "tcsls001.orno", .name = "tcsls001.orno", .kind = AttributeKind::kColumn});
    attributes.push_back({.given_name = "sum", .name = "sum", .kind = AttributeKind::kOther});

    bool built = false;
    std::set<std::string> seen;
    for (long failing = 1; !built; ++failing) {
        XmlSqlRequest& request = xml_sql_request();
        request = XmlSqlRequest{};
        request.context = &*context;
        bool has_constructors = false;
        allocations_until_failure = failing;
        std::optional<LayoutList> layout = xsBuildLayout(attributes, customer, has_constructors, nullptr);
        const bool failed = allocations_until_failure == 0;
        allocations_until_failure = 0;
        if (!failed) {
            ASSERT_TRUE(layout) << messages();
            EXPECT_EQ(messages(), "");
            ASSERT_EQ(layout->size(), 1U);
            EXPECT_EQ(layout->front().children.size(), 4U);  // tccom001, total, and those of the two names
            for (const XSAttribute& attribute : attributes) EXPECT_NE(attribute.layout, nullptr);
            xsFreeLayout(*layout);
            built = true;
            continue;
        }
        EXPECT_FALSE(layout) << "failing allocation " << failing;
        const std::string said = messages();
        seen.insert(said);
        EXPECT_TRUE(said == "Can't allocate XSLayout" || said == "Can't allocate XSLayout|Internal memory problems")
            << "failing allocation " << failing << ": " << said;
        for (const XSAttribute& attribute : attributes) EXPECT_EQ(attribute.layout, nullptr);
        if (request.error) xmlDeleteList(XmlRange::only(request.error), *context);
    }
    EXPECT_EQ(seen.size(), 2U);  // while the elements are read, and while the names find their nodes
    xmlDeleteList(XmlRange::only(customer), *context);
}

TEST(XmlSql, TheCacheHoldsNoMoreCursorsThanQueriesAndDefaultsToAThousandOfEach) {
    Machine machine;
    struct Case {
        int32_t cursors, queries, cursor_count, query_count;
    };
    for (const Case& c : {Case{100, 20, 20, 20}, Case{0, -3, 1000, 1000}, Case{5, 0, 5, 1000}}) {
        settings().xml_numCursors = c.cursors;
        settings().xml_numQueries = c.queries;
        ASSERT_EQ(xsInitCache(), 0);
        EXPECT_EQ(xml_sql_cache().cursor_count, c.cursor_count) << c.cursors << " " << c.queries;
        EXPECT_EQ(xml_sql_cache().free_cursors.size(), static_cast<size_t>(c.cursor_count));
        EXPECT_EQ(xml_sql_cache().query_count, c.query_count) << c.cursors << " " << c.queries;
        EXPECT_EQ(xml_sql_cache().free_queries.size(), static_cast<size_t>(c.query_count));
        xml_free_all();
        EXPECT_FALSE(xml_sql_cache().initialised);
    }
}

/// A cache of three cursors and three queries that expires cursors after 10 seconds and queries after 20.
class XmlSqlCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings().xml_numCursors = 3;
        settings().xml_numQueries = 3;
        settings().xml_intervalCursors = 10;
        settings().xml_intervalQueries = 20;
        ASSERT_EQ(xsInitCache(), 0);
    }
    void TearDown() override { xml_free_all(); }

    Machine machine_;

    static void at(int64_t time) { xml_sql_request().call_time = time; }

    static XSCursor& parked_at(int64_t time) {
        at(time);
        XSCursor& cursor = *cache().free_cursors.front();
        cache().free_cursors.pop_front();
        xsParkCursor(cursor, nullptr);
        return cursor;
    }

    /// A query without a statement, idle since then.
    static XSQuery& idle_at(int64_t time, const std::string& text) {
        XSQuery& query = *cache().free_queries.front();
        cache().free_queries.pop_front();
        query.text = text;
        query.idle = true;
        query.idle_since = time;
        cache().queries_by_text.emplace(text, &query);
        cache().idle.push_front(&query);
        return query;
    }

    static XmlSqlCache& cache() { return xml_sql_cache(); }
};

TEST_F(XmlSqlCacheTest, ARefreshClosesTheCursorsParkedLongerThanTheIntervalOnlyOnceInIt) {
    XSCursor& oldest = parked_at(1000);
    XSCursor& younger = parked_at(1005);
    at(1012);
    xsExpireCache();
    EXPECT_FALSE(oldest.parked);
    EXPECT_EQ(oldest.number, 1);
    ASSERT_EQ(cache().parked.size(), 1U);
    EXPECT_EQ(cache().parked.front(), &younger);
    EXPECT_EQ(cache().free_cursors.front(), &oldest);

    at(1020);  // the younger one is old by now, but the last sweep was less than an interval ago
    xsExpireCache();
    EXPECT_TRUE(younger.parked);
    at(1023);
    xsExpireCache();
    EXPECT_FALSE(younger.parked);
    EXPECT_TRUE(cache().parked.empty());
    EXPECT_EQ(cache().free_cursors.size(), 3U);
}

TEST_F(XmlSqlCacheTest, ARefreshFreesTheQueriesIdleLongerThanTheirOwnInterval) {
    idle_at(1000, "select a");
    XSQuery& younger = idle_at(1015, "select b");
    at(1012);  // old enough for the interval of cursors, not of queries; the sweep counts all the same
    xsExpireCache();
    EXPECT_EQ(cache().idle.size(), 2U);
    at(1032);
    xsExpireCache();
    EXPECT_EQ(cache().idle.size(), 2U);
    at(1033);
    xsExpireCache();
    ASSERT_EQ(cache().idle.size(), 1U);
    EXPECT_EQ(cache().idle.front(), &younger);
    EXPECT_EQ(cache().queries_by_text.count("select a"), 0U);
    EXPECT_EQ(cache().queries_by_text.count("select b"), 1U);
    EXPECT_EQ(cache().free_queries.size(), 2U);
    at(1054);
    xsExpireCache();
    EXPECT_TRUE(cache().idle.empty());
}

}  // namespace
}  // namespace tarv::builtins::xml_sql
