/*
 * Checks how logical company numbers are translated to physical ones, table by table, from the
 * lines physical:logical in lib/compnr6.2. A lookup picks the map for a table name and then
 * converts the number, which stays as it is where no line applies. A loaded mapping can be kept in
 * shared memory under a key that contains the file's time, so other processes find it there.
 * Several tests therefore create a segment first and load the mapping in forked processes.
 */
#include "db/common/company_map.h"

#include "db/common/company_store.h"
#include "env/settings/resources.h"
#include "env/texts/error_texts.h"
#include "ipc/fixture.h"
#include "platform/file.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

class CompanyMap : public IpcTest {
protected:
    void write_mapping(std::string_view lines) {
        // The file gets a fixed time, which the key shows as "010909 01:46:40". A file written
        // again thus keeps its key, which the test of sharing between processes relies on.
        ASSERT_TRUE(platform::set_file_times(environment.write("lib/compnr6.2", lines), 0, 1'000'000'000));
    }

    static int16_t physical(std::string_view name, int16_t logical) {
        return compnr_log_to_phys(compnr_find_map(name), logical);
    }
};

TEST_F(CompanyMap, IsTheIdentityWithoutAFile) {
    EXPECT_EQ(physical("tdsls400", 200), 200);
    EXPECT_THAT(compnr_map_key_get(), EndsWith(" no-time"));
    EXPECT_EQ(environment.logs(), "");
}

TEST_F(CompanyMap, TablesInheritFromTheirModuleAndPackage) {
    write_mapping("#tc:1:2\r\n\r\ntdsls400:300:201\ntd:100:100, 200,201,\ntd:100:200\ntdsls:100:202\n");
    EXPECT_EQ(physical("tccom001", 2), 2);
    EXPECT_EQ(physical("tdpur400", 202), 202);
    // The module tdsls has a line for 202 but none for 201, so the package td decides and gives
    // 100. The longer name tdsls400xyz uses the map of tdsls400, where 201 is 300.
    EXPECT_EQ(physical("tdsls401", 201), 100);
    EXPECT_EQ(physical("tdsls400xyz", 201), 300);
    EXPECT_EQ(physical("tdsls400", 200), 100);
    EXPECT_TRUE(compnr_is_identity(compnr_find_map("td"), 100));
    const std::span<const int16_t> logicals = compnr_phys_to_log(compnr_find_map("td"), 100);
    // Company 100 is mapped to itself and is left out of the list.
    EXPECT_THAT(std::vector(logicals.begin(), logicals.end()), ElementsAre(200, 201));
    EXPECT_THAT(compnr_map_key_get(), EndsWith(" 010909 01:46:40"));
}

TEST_F(CompanyMap, AFileWithConflictsIsIgnoredWholeAndEachIsNamed) {
    write_mapping("tc:1:2\ntd:100:200\ntd:101:200\ntd:102:100\ntd:200:300\n");
    // The line for tc is sound, but it is dropped along with the rest, so 2 stays 2.
    EXPECT_EQ(physical("tc", 2), 2);
    EXPECT_EQ(qdm_errno, 401);
    for (const char* text : {"Company mapping $QRV/lib/compnr6.2 will be ignored.",
                             "td:101:200 (phys = 101, log = 200):", "already mapped to another physical company",
                             "already used as a physical company", "already used as a logical company"}) {
        EXPECT_THAT(environment.logs(), HasSubstr(text));
    }
}

TEST_F(CompanyMap, IsReadOnceForAllProcesses) {
    create_segment();
    write_mapping("td:100:200\ntdsls:100:202\n");
    // Both processes may load at the same time, and yet a single key must be stored in the end.
    test::ForkedProcess first(compnr_load_map), second(compnr_load_map);
    EXPECT_EQ(first.wait() + second.wait(), 0);

    write_mapping("td:999:200\n");
    // The changed file has the same time and so the same key. The stored mapping answers with 100,
    // and the 999 is not seen.
    EXPECT_EQ(physical("tdsls400", 200), 100);
    EXPECT_THAT(compnr_shm_keys(), ElementsAre(compnr_map_key_get()));
}

TEST_F(CompanyMap, IsFoundByTheLongestSpecAndDumpedWithTheOwnerMarked) {
    create_segment();
    write_mapping("xy:100:200,300\n");
    EXPECT_EQ(physical("xyabc123", 200), 100);
    testing::internal::CaptureStdout();
    compnr_dump();
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "\n==== company numbers: internal data ====\n** SHARED MEMORY **\n-- compnr environment = '" +
            compnr_map_key_get() +
            "'\n\t<<< USED BY THIS PROCESS >>>\n\n\t-- spec: 'xy'\n\t   Logic to Physic:\n\t\t200 --> 100\n\t\t300 "
            "--> 100\n\t   Physic to Logic:\n\t\t100 <-- 200 300");
}

TEST_F(CompanyMap, StaysPrivateWhenTheSegmentIsFull) {
    create_segment(560);
    // Part of the small segment is used up beforehand, so the mapping no longer fits. The lookup
    // still works from the process's own copy.
    shm_brk(240);
    write_mapping("td:100:200\n");
    EXPECT_EQ(physical("td", 200), 100);
    EXPECT_THAT(environment.logs(), HasSubstr("c_compnr: non_fatal: not enough shared memory available"));
    EXPECT_EQ(compnr_shm_store("other", compnr_specs()), -2);
}

TEST_F(CompanyMap, WithoutSharingStoresNothingButReadsWhatOthersStored) {
    create_segment();
    write_mapping("td:100:200\n");
    test::ForkedProcess other(compnr_load_map);
    ASSERT_EQ(other.wait(), 0);

    std::string sharing = "0";
    // The entry points to the local string, so the table must be unregistered before the test
    // returns.
    std::vector<al_resource> settings = {{.name = "use_shm_info", .value = &sharing}};
    ldres_register_table(settings);
    EXPECT_TRUE(compnr_shm_find(compnr_map_key_get()));
    EXPECT_EQ(physical("tdsls400", 200), 100);
    // Storing reports success although nothing is added, as the unchanged list of keys shows.
    EXPECT_EQ(compnr_shm_store("mine", compnr_specs()), 0);
    EXPECT_THAT(compnr_shm_keys(), ElementsAre(compnr_map_key_get()));
    ldres_unregister_table(settings);
}

}  // namespace
}  // namespace tarv
