#include "ipc/object_cache.h"

#include "env/users/user_record.h"
#include "ipc/data_store.h"
#include "ipc/fixture.h"
#include "ipc/node_store.h"
#include "platform/file.h"
#include "support/failing_system_calls.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

class ObjectCache : public IpcTest {
protected:
    void start_loading() {
        create_segment();
        ShmSetAlloc(shm_brk);
        ShmInitGlobals();
        ShmInitNodes(sopen(environment.write("table", std::string(300, '\n')), "r").get());
    }

    /// The record is a copy of the file's text.
    int add(const char* combination, const char* section, const std::string& path) {
        return ShmAddOrReplaceObject(combination, section, path, ShmObjectKind::program,
                                     shm_strsave(test::read_file(path)), *platform::file_status(path));
    }

    static std::string find(const char* combination, const char* section, const std::string& path) {
        ShmSetAlloc(nullptr);
        user_record().pacc = combination;
        CachedFile file{path};
        const void* record = ShmOpenAndGetObject(file, section, combination);
        ShmSetAlloc(shm_brk);
        return record ? static_cast<const char*>(record) : "missing";
    }

    static void rewrite(const std::string& path, std::string_view text) {
        test::write_file(path, text);
        ASSERT_TRUE(platform::set_file_times(path, 0, platform::file_status(path)->modified - 1));
    }
};

class EitherStore : public ObjectCache, public testing::WithParamInterface<const char*> {
protected:
    EitherStore() {
        ::setenv("SHMSDS", GetParam(), 1);
        start_loading();
    }
};
INSTANTIATE_TEST_SUITE_P(ShmSds, EitherStore, testing::Values("0", "1"));

TEST_P(EitherStore, KeepsCombinationsApartExceptForTheToolsPackages) {
    const std::string own = environment.write("otccom/ocom1", "own");
    const std::string tools = environment.write("ottstp/ostp1", "tools");
    EXPECT_EQ(add("a", "otccom1", own), kShmAdded);
    EXPECT_EQ(add("a", "ottstp1", tools), kShmAdded);
    EXPECT_EQ(find("a", "otccom1", own), "own");
    EXPECT_EQ(find("b", "otccom1", own), "missing");
    EXPECT_EQ(find("b", "ottstp1", tools), "tools");

    EXPECT_GE(add("b", "otccom1", own), kShmAdded);
    EXPECT_EQ(find("b", "otccom1", own), "own");
    int objects = 0;
    shmWalkNodes([&](const ShmNode&) { ++objects; });
    sds_walk([&](const SdsObject&) { ++objects; });
    EXPECT_EQ(objects, 3);
}

TEST_P(EitherStore, NeverServesTheRecordOfAnOlderFile) {
    const std::string path = environment.write("otccom/ocom1", "old");
    add("a", "otccom1", path);
    add("b", "otccom1", path);
    rewrite(path, "new");
    EXPECT_EQ(find("a", "otccom1", path), "missing");

    EXPECT_GE(add("a", "otccom1", path), kShmAdded);
    EXPECT_EQ(find("a", "otccom1", path), "new");
    EXPECT_EQ(find("b", "otccom1", path), "missing");
}

/// Fills the segment up to `gap` bytes before the end of a page, so that the allocation that passes that point must
/// obtain a page of memory.
void leave_gap_before_page(uint64_t gap) {
    constexpr uint64_t kPage = 4096;
    const ShmInfo info = *shm_get_info();
    const uint64_t used = info.size - info.remaining;
    const uint64_t padding = (kPage - (used + gap) % kPage) % kPage;
    if (padding > 0) {
        ASSERT_NE(shm_brk(padding), nullptr);
    }
}

TEST_P(EitherStore, AFailedCallOfAnAddLeavesTheStoreAsItWas) {
    int objects_added = 0;
    int round = 0;
    // Each allocation of an add has its turn to need a new page, and each call of the add its turn to fail.
    for (uint64_t gap = 8;; gap += 8) {
        bool needed_page = false;
        for (int failing = 1;; ++failing) {
            SCOPED_TRACE(testing::Message() << "gap " << gap << ", call " << failing);
            // Each round its own file, since what one round added stays.
            const std::string section = formatted("otccom%d", ++round);
            const std::string path = environment.write(formatted("otccom/ocom%d", round), section);
            void* record = shm_strsave(section);
            const FileStatus status = *platform::file_status(path);
            leave_gap_before_page(gap);
            int added = kShmAddFailed;
            bool failed = false;
            std::string failed_call;
            {
                const test::FailingSystemCalls faults(failing);
                added = ShmAddOrReplaceObject("a", section, path, ShmObjectKind::program, record, status);
                failed = faults.failed();
                failed_call = faults.failed_call();
                needed_page = faults.made_before("fallocate");
            }
            SCOPED_TRACE(failed_call);
            EXPECT_TRUE(added == kShmAdded || added == kShmAddFailed) << added;
            if (added == kShmAdded) ++objects_added;
            EXPECT_EQ(find("a", section.c_str(), path), added == kShmAdded ? section : "missing");
            int objects = 0;
            shmWalkNodes([&](const ShmNode&) { ++objects; });
            sds_walk([&](const SdsObject&) { ++objects; });
            EXPECT_EQ(objects, objects_added);
            if (!failed) {
                EXPECT_EQ(added, kShmAdded);
                break;
            }
        }
        if (!needed_page || HasFailure()) break;
    }
}

TEST_P(EitherStore, FindsNothingInAStoreOfAnotherVersion) {
    const std::string path = environment.write("lib/locales", "table");
    ShmAddObject("", "lib/locales", "", ShmObjectKind::text_support, shm_strsave("table"),
                 *platform::file_status(path));
    const StreamPtr file = sopen(path, "r");
    EXPECT_STREQ(static_cast<char*>(ShmSearchTssObject("lib/locales", *file)), "table");
    ++*static_cast<uint32_t*>(shm_slot(ShmSlot::objects));
    EXPECT_EQ(ShmSearchTssObject("lib/locales", *file), nullptr);
}

TEST_F(ObjectCache, SectionsOfToolsNamesAreSharedByAllCombinations) {
    start_loading();
    const std::pair<const char*, const char*> cases[] = {
        {"ttxyz", "ttxyz"}, {"ottab", "ottab"}, {"otabc", "missing"}, {"rtlab", "missing"}};
    for (const auto& [section, found] : cases) {
        const std::string path = environment.write(std::string("otccom/") + section, section);
        ASSERT_EQ(add("a", section, path), kShmAdded) << section;
        EXPECT_EQ(find("a", section, path), section);
        EXPECT_EQ(find("b", section, path), found) << section;
    }
}

TEST_F(ObjectCache, TheDataStoreRefusesAFileWithoutAnInode) {
    ::setenv("SHMSDS", "1", 1);
    start_loading();
    const std::string path = environment.write("otccom/ocom1", "own");
    EXPECT_EQ(ShmAddObject("a", "otccom1", path, ShmObjectKind::program, shm_strsave("own"), FileStatus{}),
              kShmAddFailed);
    EXPECT_THAT(environment.logs(), testing::HasSubstr("can't determine inode of " + path));
    EXPECT_EQ(find("a", "otccom1", path), "missing");
}

TEST_F(ObjectCache, AStaticReaderTrustsItUntilTheObjectIsDeleted) {
    ::setenv("SHMTYPE", "static", 1);
    start_loading();
    const std::string path = environment.write("otccom/ocom1", "old");
    EXPECT_EQ(add("a", "otccom1", path), kShmAdded);
    EXPECT_EQ(add("a", "otccom1", path), kShmPresent);
    rewrite(path, "new");
    EXPECT_EQ(find("a", "otccom1", path), "old");
    EXPECT_EQ(find("a", path.c_str(), path), "old");

    EXPECT_EQ(shmDeleteObject("a", "otccom1", path), 0);
    EXPECT_EQ(find("a", "otccom1", path), "missing");
}

TEST_F(ObjectCache, ForgetsItsSettingsAndItsLoaderWithTheProcessState) {
    ::setenv("SHMTYPE", "static", 1);
    user_record().pacc = "user";
    ShmSetAlloc(shm_brk);
    ShmSetPacComb("loader");
    ASSERT_TRUE(ShmIsStatic() && ShmLoadPossible());
    EXPECT_EQ(ShmGetPacComb(), "loader");

    forget_process_state();
    ::unsetenv("SHMTYPE");
    user_record().pacc = "user";
    EXPECT_TRUE(ShmIsDynamic());
    EXPECT_FALSE(ShmLoadPossible());
    EXPECT_EQ(ShmGetPacComb(), "user");
}

TEST_F(ObjectCache, TracesUpToTheLevelOfShmtrace) {
    ::setenv("SHMTRACE", "1", 1);
    ::setenv("SHMTYPE", "static", 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ShmIsObjectTT("ottstp/x"));
    EXPECT_TRUE(ShmIsStatic());
    ShmSetPacComb("abc");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "shm: ShmGetType is static (default: dynamic) nodes (default: nodes)\nshm: ShmSetPacComb abc\n");
}

TEST_F(ObjectCache, KnowsTheToolsPackagesByTheirDirectory) {
    for (const char* name : {"/a/ottstp/x", "a\\dtl1234\\x", "rttadv/x", "ottstpstandard"}) {
        EXPECT_TRUE(ShmIsObjectTT(name)) << name;
    }
    for (const char* name : {"/a/ottst/x", "/a/ottstp12/x", "/a/fttstp/x", "/ottstp/a/x", "otccom1", "o", ""}) {
        EXPECT_FALSE(ShmIsObjectTT(name)) << name;
    }
}

}  // namespace
}  // namespace tarv
