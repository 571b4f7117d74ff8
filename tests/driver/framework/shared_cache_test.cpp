/*
 * Tests the dictionary cache that driver processes share through shared memory. A forked process
 * builds a dictionary and ends, and a driver attached in the test process then looks it up with
 * dbs_dd_get, which gives null where the cache must not serve it. What is found therefore came
 * from the shared memory and not from the process that looks. The segment has to exist before the
 * first driver attaches, so the fixture creates it.
 */
#include "driver/framework/dictionary/shared_cache.h"
#include "driver/framework/driver_test.h"
#include "env/log/log.h"
#include "ipc/shared_memory.h"

namespace tarv::driver::test {
namespace {

class SharedCache : public testing::Test {
protected:
    SharedCache() {
        start_driver_program();
        EXPECT_TRUE(shm_create(1 << 20, 1, nullptr, nullptr));
    }
    // The segment goes first and the environment after it, as members are destroyed once this body
    // has run.
    ~SharedCache() override { shm_remove(); }

    static TableDescription table(const char* name = "tccom001") {
        TableDescription description = describe(name, {kKey, kTranslated});
        // A second index on column 1, the translated one, lets a test follow the links between
        // that column and the shadow table's index.
        description.indexes.push_back({2, 1, 1, {1}});
        description.references_in = {{"tccom002.key", {}}};
        return description;
    }

    /// Has another driver process, which then ends, build the dictionary.
    static void build_elsewhere(const TableDescription& description) {
        // The child's result is 0 when send returned 0. A failed ASSERT leaves this helper only,
        // and the test that called it goes on.
        ASSERT_EQ(tarv::test::ForkedProcess([&] { return AttachedDriver().send(description) != 0; }).wait(), 0);
    }

    tarv::test::Environment environment;
};

TEST_F(SharedCache, ServesTheDictionaryThatAnotherDriverBuilt) {
    build_elsewhere(table());
    const AttachedDriver driver;
    // Company 200 is asked for, and the physical name ends in 100: the lookup goes through the
    // company map.
    const dbs_dd* dd = dbs_dd_get("tccom001", 200);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->phys_name, "ttccom001100");

    const dbs_column* translated = dbs_dd_find_column(*dd, "desc");
    // Addresses are compared, not contents: the links must lead to the very columns of this
    // dictionary, and from the shadow column back again.
    ASSERT_EQ(translated, &dd->columns[1]);
    EXPECT_EQ(translated->mlf_trin, &dd->columns.back());
    EXPECT_EQ(translated->mlf_shadow, dbs_dd_find_index(*dd->shadow, 2)->parts[0]);
    EXPECT_EQ(translated->mlf_shadow->mlf_shadow, translated);
    EXPECT_EQ(dd->shadow->lang->name, "_lang");
    EXPECT_THAT(dd->refs_in[0].to.parts, ElementsAre(&dd->columns[0]));
}

TEST_F(SharedCache, WithoutSharedMemoryADriverSaysOnceWhyItGoesWithoutTheCache) {
    shm_remove();
    environment.write("lib/defaults/db_resource", "dbslog:01000\ndbslog_name:" + environment.path("dbs.log") + "\n");
    AttachedDriver driver;
    ASSERT_EQ(driver.send(table()), 0);
    ASSERT_EQ(driver.send(table("tccom002")), 0);
    const std::string log = environment.read("dbs.log");
    EXPECT_THAT(log, HasSubstr("\nShared DBS_DD's: Shared memory can not be used : resource disabled"));
    // First and last position agree when the text occurs once. They would agree as well if it were
    // missing, which is why the check before this one is needed.
    EXPECT_EQ(log.find("can not be used"), log.rfind("can not be used"));
}

TEST_F(SharedCache, NeverServesATableAgainWhoseDefinitionChanged) {
    build_elsewhere(table());
    // This name differs from the first in its capital alone. The third definition equals the first
    // again, and still the lookup must find nothing: going back does not revive the entry.
    build_elsewhere(table("Tccom001"));
    build_elsewhere(table());
    const AttachedDriver driver;
    EXPECT_EQ(dbs_dd_get("tccom001", 100), nullptr);
}

TEST_F(SharedCache, KeepsDifferentClientsApart) {
    build_elsewhere(table());
    const AttachedDriver driver;
    using Change = void (*)(AttServerRequest&);
    // Every round starts from a fresh attach request, so the client differs from the builder in
    // one property at a time.
    for (const Change change : std::initializer_list<Change>{
             [](AttServerRequest& client) { client.identity = "other"; },
             [](AttServerRequest& client) { client.fformat = 1; },
             [](AttServerRequest& client) { client.languages.pop_back(); },
             [](AttServerRequest& client) { client.no_references = true; },
         }) {
        AttServerRequest client = AttachedDriver::attach_request();
        change(client);
        ASSERT_EQ(driver.call(client).retval, 0) << "the company maps are shared too";
        EXPECT_EQ(dbs_dd_get("tccom001", 100), nullptr);
    }
    // With the builder's own properties the entry is found again, so the nulls above came from the
    // differences and not from a lost entry.
    driver.call(AttachedDriver::attach_request());
    EXPECT_NE(dbs_dd_get("tccom001", 100), nullptr);
}

TEST_F(SharedCache, AnInvalidationByADriverOfOtherLanguagesDisablesItForAll) {
    build_elsewhere(table());
    const AttachedDriver driver;
    AttServerRequest client = AttachedDriver::attach_request();
    client.languages.pop_back();
    ASSERT_EQ(driver.call(client).retval, 0);
    // The table named here is another one than the cached tccom001, which must disappear
    // nonetheless, even for a client with the builder's languages.
    EXPECT_EQ(dbs_shm_dd_invalidate("tcitm001"), 0);
    driver.call(AttachedDriver::attach_request());
    EXPECT_EQ(dbs_dd_get("tccom001", 100), nullptr);
}

TEST_F(SharedCache, ReportsItsLimitOnceAndDriversGoOnWithoutIt) {
    environment.write("lib/defaults/db_resource", "shm_max_dd_cache_size:1000\n");
    build_elsewhere(table());
    // Both builders are processes of their own, so what keeps the message to a single one has to
    // outlast the first process. The helper also checks that both sends succeed in spite of the
    // limit.
    build_elsewhere(table());
    const std::string logs = environment.logs();
    ASSERT_THAT(logs, HasSubstr("Cache size limit reached."));
    EXPECT_EQ(logs.find("Cache size limit reached."), logs.rfind("Cache size limit reached."));
}

}  // namespace
}  // namespace tarv::driver::test
