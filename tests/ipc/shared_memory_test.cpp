#include "ipc/shared_memory.h"

#include <set>

#include "ipc/fixture.h"
#include "ipc/shm_names.h"
#include "ipc/shm_server.h"
#include "platform/file.h"
#include "platform/shared_semaphore.h"
#include "platform/wait.h"
#include "support/failing_system_calls.h"
#include "util/checksums.h"

namespace tarv {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

using SharedMemory = IpcTest;

TEST_F(SharedMemory, CannotBeLinkedWithoutAServer) {
    EXPECT_EQ(shm_relink(), -1);
    EXPECT_EQ(environment.logs(), "");
    EXPECT_EQ(shm_brk(8), nullptr);
    EXPECT_THAT(environment.logs(), HasSubstr("Check whether Shared Memory Manager is running."));
    EXPECT_EQ(unlink_shm(), 1);
    EXPECT_FALSE(shm_get_info());
}

TEST_F(SharedMemory, HandsOutAlignedBlocksUntilItIsFull) {
    create_segment(100);
    EXPECT_THAT(environment.logs(), HasSubstr("too small, set to 560 bytes"));
    auto* const base = reinterpret_cast<char*>(shm_get_header());
    EXPECT_EQ(shm_brk(1), base + 280);
    EXPECT_EQ(shm_strsave("eight ch"), base + 288);
    EXPECT_TRUE(shm_has_room(256) && !shm_has_room(257));

    for (const size_t size : {size_t{561}, SIZE_MAX}) {
        EXPECT_EQ(shm_brk(size), nullptr);
        EXPECT_EQ(errno, EDOM);
    }
    EXPECT_GT(test::ForkedProcess([] { return shm_brk(257) != nullptr; }).wait(), 1);
    EXPECT_THAT(environment.logs(), HasSubstr("most possible no more shared memory space"));
    const ScopedShmFullHandler handler([] { return 1; });
    EXPECT_EQ(shm_brk(257), nullptr);
    EXPECT_EQ(shm_brk(256), base + 304);
}

TEST_F(SharedMemory, GivesConcurrentProcessesDistinctBlocks) {
    create_segment();
    constexpr int kBlocks = 5000;
    auto* const blocks = static_cast<void**>(shm_brk(2 * kBlocks * sizeof(void*)));
    const auto allocate = [&](int first) {
        std::generate_n(blocks + first, kBlocks, [] { return shm_brk(8); });
        return 0;
    };
    test::ForkedProcess other([&] { return allocate(kBlocks); });
    allocate(0);
    other.wait();
    EXPECT_EQ(std::set(blocks, blocks + 2 * kBlocks).size(), 2u * kBlocks);
}

TEST_F(SharedMemory, IsClearedListedAndCountedByLinks) {
    create_segment();
    shm_set_slot(ShmSlot::options, shm_strsave("text"));
    std::string listing;
    EXPECT_EQ(ShmPrintDirectory([&](std::string_view text) { listing += text; }), 0);
    EXPECT_THAT(listing, ContainsRegex("\n\nAudit SeqNr +\t0x0{16}\nOptions +\t0x[0-9A-F]*118\n"));

    EXPECT_EQ(shm_clear(), 0);
    EXPECT_EQ(shm_slot(ShmSlot::options), nullptr);
    EXPECT_EQ(shm_get_info()->remaining, shm_get_info()->size - 280);

    EXPECT_EQ(link_shm(), 0);
    EXPECT_EQ(unlink_shm(), 1);
    EXPECT_EQ(unlink_shm(), 0);
    EXPECT_FALSE(shm_open_and_attach(false, nullptr));
}

TEST_F(SharedMemory, TheKeyAndTheNamesComeFromTheConfigurationPath) {
    EXPECT_EQ(al_name_checksum("abc"), 0x4C27);
    EXPECT_EQ(al_name_checksum("ABC"), 0x4C27);
    EXPECT_EQ(shm_config_path(), environment.root() + "/lib/shm_config");
    EXPECT_EQ(static_cast<uint32_t>(ShmGetKey()), 0x8000'0000u | al_name_checksum(shm_config_path()));

    const std::string config_segment = shm_segment_name().name;
    EXPECT_FALSE(shm_set_param_file(false));
    EXPECT_TRUE(shm_set_param_file(true));
    EXPECT_FALSE(shm_set_param_file(true));
    EXPECT_TRUE(shm_uses_param_file());
    EXPECT_EQ(shm_config_path(), environment.root() + "/lib/shm_param");
    EXPECT_NE(shm_segment_name().name, config_segment);
    EXPECT_EQ(shm_sync_name(ShmSyncObject::command_ready).name, shm_segment_name().name + ".2");
    EXPECT_TRUE(shm_set_param_file(false));
    EXPECT_EQ(shm_segment_name().name, config_segment);
}

TEST_F(SharedMemory, ASecondCreationReusesTheSegmentAndARemovalWaitsForTheOthers) {
    create_segment();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(shm_create(1 << 20, 1, nullptr, nullptr));
    EXPECT_EQ(shm_link_count(), 2);
    shm_get_header()->attach_count = 2;
    EXPECT_EQ(shm_remove(), -1);
    EXPECT_FALSE(shm_is_detached());
    shm_get_header()->attach_count = 1;
    EXPECT_EQ(shm_remove(), 0);
    EXPECT_TRUE(shm_is_detached());
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                ContainsRegex("^Note: Shared memory was already created before \\(attached at 0x[0-9a-f]+\\) and will "
                              "be reused.\n# of attaches = 1\nCannot remove ..# of attaches not eq 0\n # of attaches "
                              "= 0\n$"));
}

TEST_F(SharedMemory, TheCommandChannelSurvivesASenderThatDiedWithTheSlot) {
    create_segment();
    ASSERT_TRUE(platform::SharedSemaphore::open(shm_sync_name(ShmSyncObject::command_slot))->try_acquire());

    test::ForkedProcess sender([] { return shm_request_load(1) | shm_request_load(2); });
    for (const int32_t level : {1, 2}) {
        ASSERT_TRUE(platform::wait_readable(shm_command_semaphore(), std::chrono::seconds(30)));
        EXPECT_EQ(shm_receive_command().value().argument, level);
    }
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_FALSE(shm_receive_command());
}

/// The paths of the environment's shared objects that exist.
std::vector<std::string> shared_objects_left() {
    std::vector<std::string> left;
    for (const platform::SharedName& name :
         {shm_segment_name(), shm_sync_name(ShmSyncObject::mutex), shm_sync_name(ShmSyncObject::command_slot),
          shm_sync_name(ShmSyncObject::command_ready)}) {
        const std::string path = platform::shared_object_path(name);
        if (platform::link_status(path)) left.push_back(path);
    }
    return left;
}

TEST_F(SharedMemory, AFailedCallOfItsCreationIsLoggedAndLeavesNothingBehind) {
    for (int failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        const std::string earlier_logs = environment.logs();
        bool created = false;
        bool failed = false;
        std::string failed_call;
        {
            const test::FailingSystemCalls faults(failing);
            created = shm_create(1 << 20, 1, nullptr, nullptr);
            failed = faults.failed();
            failed_call = faults.failed_call();
        }
        SCOPED_TRACE(failed_call);
        if (created) {
            EXPECT_NE(shm_brk(8), nullptr);
        } else {
            EXPECT_TRUE(shm_is_detached());
            EXPECT_GT(environment.logs().size(), earlier_logs.size());
            EXPECT_THAT(shared_objects_left(), testing::IsEmpty());
        }
        while (!shm_is_detached()) unlink_shm();
        EXPECT_THAT(shared_objects_left(), testing::IsEmpty());
        if (!failed) {
            EXPECT_TRUE(created);
            break;
        }
    }
}

}  // namespace
}  // namespace tarv
