/*
 * Checks when dictionary records come from shared memory and when from their files. The fixture
 * writes the list of objects to preload before it starts the server, links to the memory and sets
 * up its globals, and then collects a line for each reported load.
 */
#include <filesystem>

#include "db/dictionary/fixture.h"
#include "ipc/object_cache.h"
#include "ipc/shared_memory.h"
#include "support/shared_memory_server.h"

namespace tarv {
namespace {

using testing::ElementsAre;

class SharedDictionary : public DictionaryFixture {
protected:
    SharedDictionary() {
        environment.write("lib/srdd_tab6.2", "package=std\ndtc.pd\ndtccom001\ndtcsls001\n");
        server.emplace(environment);
        EXPECT_EQ(link_shm(), 0);
        ShmInitGlobals();
        qpd_set_load_report([this](const DictionaryLoad& load) {
            loads.push_back(load.file_name + (load.from_shared_memory ? " shared" : " read"));
        });
    }

    std::optional<test::SharedMemoryServer> server;
    std::vector<std::string> loads;
};

TEST_F(SharedDictionary, RecordsThatAnotherProcessBuiltAreWhole) {
    const qpd_column* kind = qpd_get_field("tccom001.kind");
    ASSERT_TRUE(kind && qpd_get_table("tcsls001") && qpd_get_table("tccom002"));
    // The list in the fixture does not name tccom002, so that table is read from its file.
    EXPECT_THAT(loads, ElementsAre("dtc.pd shared", "dtccom001 shared", "dtcsls001 shared", "dtccom002 read"));
    EXPECT_EQ(kind->domain->languages[1].elements[1].text, "Firma");
    EXPECT_STREQ(qpd_get_field("tccom001._dlock")->domain->oformat.data(), "");
    EXPECT_EQ(qpd_to_ref_links("tccom001")[0]->column, qpd_get_field("tcsls001.cuno"));
}

TEST_F(SharedDictionary, ATableIsReadAgainWhenItsDomainsHaveChanged) {
    const std::string path = environment.append("application/dtc.pd/dtc.pd", "D\n:NAME tcnew\n:TYPE l\n");
    // A change within the resolution of file times could go unseen, so the time is moved on by
    // five seconds.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    ASSERT_TRUE(qpd_get_table("tccom001"));
    EXPECT_THAT(loads, ElementsAre("dtc.pd read", "dtccom001 read"));
}

}  // namespace
}  // namespace tarv
