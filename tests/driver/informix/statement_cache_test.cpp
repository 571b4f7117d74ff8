// The session's cache of prepared statements: hits, eviction by both policies, purges and failing frees.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "db/common/errors.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/informix/statement_cache.h"
#include "env/log/log.h"
#include "support/environment.h"

namespace tarv::driver {
namespace {

// Exercises the cache with hooks that record which statements it frees and which it detaches
// cursors from, in place of a database. A test fills a cache with numbered statements, looks some
// up to change their order and reference counts, and then forces an eviction or a purge. The
// recorded numbers show the victims. A number set as failing makes its FREE return an error and is
// not recorded as freed. The last test reads the trace log instead and follows the statements by
// their addresses.
struct Database {
    std::vector<int32_t> freed;
    std::vector<int32_t> detached;
    int32_t failing = 0;  // the number whose FREE fails

    // The hooks hold a pointer to this object, so it has to outlive the cache; the tests declare
    // it first, which destroys it last.
    StatementCache::Hooks hooks() {
        return {[this](int32_t number) {
                    if (number == failing) return dbs_fail(1400);
                    freed.push_back(number);
                    return 0;
                },
                [this](const CachedStatement& statement) { detached.push_back(statement.number); }};
    }
};

std::string text_of(int i) {
    return "select a from t where b = " + std::to_string(i);
}

// Statement i gets number i, and each new one goes to the front, so afterwards 1 is at the back
// and the least recently used. An ASSERT that fails here leaves only this function, not the test
// that called it.
void fill(StatementCache& cache, int count) {
    for (int i = 1; i <= count; ++i) ASSERT_TRUE(cache.make(text_of(i), StatementKind::kSelect, {}, i));
}

TEST(StatementCache, AHitNeedsTheSameKindAndText) {
    Database db;
    StatementCache cache(70, EvictionPolicy::kLeastRecentlyUsed, db.hooks());
    fill(cache, 3);
    CachedStatement* hit = cache.lookup(text_of(1), StatementKind::kSelect);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->number, 1);
    // One reference from make() and one from the lookup.
    EXPECT_EQ(hit->references, 2);
    // The hit moved it from the back to the front, ahead of 3, which was made last.
    EXPECT_EQ(cache.statements().front().number, 1);
    EXPECT_FALSE(cache.lookup(text_of(1), StatementKind::kDelete));
    // Texts are compared exactly; a single space more makes another statement.
    EXPECT_FALSE(cache.lookup(text_of(1) + " ", StatementKind::kSelect));
}

TEST(StatementCache, TheSeventyFirstStatementEvictsTheLeastFit) {
    const struct {
        EvictionPolicy policy;
        std::vector<int> used;  // looked up after the seventy were made, in this order
        // With 1 and 2 looked up, 3 is the one unused for longest. By references, 1 to 3 have two
        // each and 4 to 70 one each; among those equals the oldest, 4, goes. With no lookups all
        // have one and 1 goes.
        int32_t victim;
    } cases[] = {
        {EvictionPolicy::kLeastRecentlyUsed, {}, 1},
        {EvictionPolicy::kLeastRecentlyUsed, {1, 2}, 3},
        // Used recently but referenced least: 70 has one reference, the others two.
        {EvictionPolicy::kFewestReferences, {}, 1},
        {EvictionPolicy::kFewestReferences, {1, 2, 3}, 4},
    };
    for (const auto& c : cases) {
        Database db;
        StatementCache cache(70, c.policy, db.hooks());
        fill(cache, 70);
        for (const int used : c.used) cache.lookup(text_of(used), StatementKind::kSelect);
        ASSERT_TRUE(cache.make(text_of(71), StatementKind::kSelect, {}, 71));
        // The cache was full, so one statement went for the one that came.
        EXPECT_EQ(cache.size(), 70u);
        EXPECT_THAT(db.freed, testing::ElementsAre(c.victim));
        // The cursors on the victim must be detached as well, or they would go on using a
        // statement that has been freed.
        EXPECT_THAT(db.detached, testing::ElementsAre(c.victim));
        EXPECT_FALSE(cache.lookup(text_of(c.victim), StatementKind::kSelect));
    }
    Database db;
    StatementCache cache(70, EvictionPolicy::kFewestReferences, db.hooks());
    fill(cache, 70);
    // After the three steps each statement has two references except 5, which has three. The tie
    // falls to the one used longest ago: 1, looked up first.
    for (int i = 1; i < 70; ++i) cache.lookup(text_of(i), StatementKind::kSelect);
    cache.lookup(text_of(70), StatementKind::kSelect);  // the most recent, with as many references as the others
    cache.lookup(text_of(5), StatementKind::kSelect);
    ASSERT_TRUE(cache.make(text_of(71), StatementKind::kSelect, {}, 71));
    EXPECT_THAT(db.freed, testing::ElementsAre(1));
}

TEST(StatementCache, AFailedFreeRefusesTheNewStatement) {
    Database db;
    // 1 is the least recently used, so the eviction picks exactly the statement whose FREE fails.
    db.failing = 1;
    StatementCache cache(70, EvictionPolicy::kLeastRecentlyUsed, db.hooks());
    fill(cache, 70);
    // The new statement is given up along with the eviction: make() returns null, the error of the
    // FREE stays in dbs_errno, and a lookup does not find the text.
    EXPECT_FALSE(cache.make(text_of(71), StatementKind::kSelect, {}, 71));
    EXPECT_EQ(dbs_errno, 1400);
    EXPECT_FALSE(cache.lookup(text_of(71), StatementKind::kSelect));
}

TEST(StatementCache, APurgeTakesTheTablesStatementsInThatCompanyOnly) {
    Database db;
    StatementCache cache(70, EvictionPolicy::kLeastRecentlyUsed, db.hooks());
    // Same table name, different company: both must match for a purge.
    const CachedTable a{"\"tarv\".ttccom001000", 0}, a_elsewhere{"\"tarv\".ttccom001000", 100};
    const CachedTable b{"\"tarv\".ttccom002000", 0};
    cache.make("s1", StatementKind::kSelect, {a}, 1);
    // The purged table stands second here, so the purge has to look at every table of a statement
    // and not just the first.
    cache.make("s2", StatementKind::kSelect, {b, a}, 2);
    cache.make("s3", StatementKind::kSelect, {a_elsewhere}, 3);
    cache.make("s4", StatementKind::kInsert, {b}, 4);
    cache.purge_table(a.name, 0);
    EXPECT_THAT(db.freed, testing::UnorderedElementsAre(1, 2));
    EXPECT_EQ(cache.size(), 2u);
    cache.free_all();
    EXPECT_EQ(cache.size(), 0u);
    // Each number appears once: what the purge freed is not freed again by free_all().
    EXPECT_THAT(db.freed, testing::UnorderedElementsAre(1, 2, 3, 4));
}

TEST(StatementCache, FreeingAllGoesOnPastAFailure) {
    Database db;
    db.failing = 2;
    StatementCache cache(70, EvictionPolicy::kLeastRecentlyUsed, db.hooks());
    fill(cache, 3);
    cache.free_all();
    // The statement whose FREE failed leaves the cache too, so no entry remains for a number in
    // doubt.
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_THAT(db.freed, testing::UnorderedElementsAre(1, 3));
}

// Formats with %p to get the same spelling of the address as the trace.
std::string address_of(const CachedStatement& statement) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(&statement));
    return text;
}

TEST(StatementCache, TracesNameTheStatementByItsAddress) {
    test::Environment environment;
    log_start_program("driver");
    dbs_settings().dbslog_name = environment.path("cache.log");
    dbs_settings().dbslog = kDbsLogDebug;
    // Closed and started again so that the log opens under the name and level just set.
    dbs_log_close();
    ASSERT_EQ(dbs_log_start(), 0);
    Database db;
    StatementCache cache(2, EvictionPolicy::kLeastRecentlyUsed, db.hooks());
    fill(cache, 2);
    // Of two statements the older is at the back. The addresses are taken now because one of the
    // two is evicted below.
    const std::string first = address_of(cache.statements().back());
    const std::string second = address_of(cache.statements().front());
    // Moves 1 to the front and so makes 2 the victim when the third statement arrives.
    cache.lookup(text_of(1), StatementKind::kSelect);
    ASSERT_TRUE(cache.make(text_of(3), StatementKind::kSelect, {}, 3));
    const std::string third = address_of(cache.statements().front());
    StatementCache fewest(1, EvictionPolicy::kFewestReferences, db.hooks());
    fill(fewest, 1);
    const std::string only = address_of(fewest.statements().front());
    ASSERT_TRUE(fewest.make(text_of(2), StatementKind::kSelect, {}, 2));
    // Closed before it is read, so that the whole trace is in the file.
    dbs_log_close();
    const std::string log = environment.read("cache.log");
    using testing::HasSubstr;
    EXPECT_THAT(log, HasSubstr("\nMake inf statement:" + first + "\n\nSTMT_CACHE: Put Inf. stmt [" + first +
                               "] in list: ID = 1\n\nSTMT_CACHE: Put Inf. stmt [" + first +
                               "] in list - Done\nSTMT_CACHE: Allocate new STMT ID 1\n"));
    // A hit is traced as a removal followed by a new entry, both under the same address: the
    // statement changes its place in the list but is not built again.
    EXPECT_THAT(log, HasSubstr("STMT_CACHE: Refresh Stmt Q on New Ref...\nSTMT_CACHE: Removing statement [" + first +
                               "] id:(1) from list.\nSTMT_CACHE: Removing statement - Done\n\nSTMT_CACHE: Put Inf. "
                               "stmt [" +
                               first + "] in list: ID = 1\n\nSTMT_CACHE: Put Inf. stmt [" + first +
                               "] in list - Done\nSTMT_CACHE: Refresh done.\n\nSTMT_CACHE: # Ref ON ID 2 = 1\n"));
    // The statement last used goes, by its address, and its users with it.
    EXPECT_THAT(log, HasSubstr("\nSTMT_CACHE: Put Inf. stmt [" + third +
                               "] in list: ID = 3\n\nSTMT_CACHE: Removing least fit statement\nSTMT_CACHE: Victim[" +
                               second + "] ID 2\n\nUpdating cursors on stmt[" + second +
                               "]\nUpdating cursors - Done\n\nSTMT_CACHE: Removing least fit statement - Done\n"));
    EXPECT_THAT(log, HasSubstr("STMT_CACHE: Getting stmt with least no. of refs - Done. Victim[" + only + "] ID 1\n"));
    EXPECT_THAT(log, testing::Not(HasSubstr("Victim ID")));
    // The settings are global; without this reset the tests that follow in this process would go
    // on tracing.
    dbs_settings().dbslog = 0;
    dbs_log_start();
}

}  // namespace
}  // namespace tarv::driver
