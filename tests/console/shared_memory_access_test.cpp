#include "console/shared_memory_access.h"

#include <gmock/gmock.h>

#include "ipc/shared_memory.h"
#include "ipc/shm_names.h"
#include "recording_console.h"
#include "support/shared_memory_server.h"

namespace tarv::console {
namespace {

TEST(SharedMemoryAccess, TriesBothKeyFilesAndTellsWhyItCannotAttach) {
    const tarv::test::Environment environment;
    tarv::test::register_environment(environment);
    test::RecordingConsole console;
    SharedMemoryAccess access;
    const bool first = shm_uses_param_file();
    EXPECT_EQ(access.attach("test", 2, true, &console), -1);
    EXPECT_NE(shm_uses_param_file(), first) << "the other key file stays chosen";
    EXPECT_EQ(access.attach("test", 4, false, &console), -1);
    EXPECT_EQ(access.link(4, true, &console), -1);
    ASSERT_EQ(console.boxes.size(), 2u);
    EXPECT_EQ(console.boxes[0].caption, "Shared Memory Manager");
    EXPECT_EQ(console.boxes[0].text,
              "Attaching to Shared Memory failed. Check whether Shared Memory Manager is running.");
    EXPECT_EQ(console.boxes[1].text, "Cannot attach to Shared Memory of a 32-bit QRV");
    EXPECT_EQ(console.boxes[1].style.icon, BoxIcon::error);
}

TEST(SharedMemoryAccess, AttachesToTheEnvironmentsMemoryAndKeepsItsNameWhenDetached) {
    const tarv::test::Environment environment;
    tarv::test::SharedMemoryServer server(environment);
    test::RecordingConsole console;
    SharedMemoryAccess access;
    shm_set_param_file(false);
    ASSERT_EQ(access.attach("test", 2, true, &console), 0);
    EXPECT_FALSE(shm_is_detached());
    EXPECT_TRUE(console.boxes.empty());
    (void)access.list_objects();
    EXPECT_EQ(access.detach(), 1);
    EXPECT_TRUE(shm_is_detached());
    EXPECT_EQ(access.attached_environment(), "test");
    EXPECT_EQ(access.attach("test", 2, true, &console), 0) << "the same environment links again";
    EXPECT_EQ(access.detach(), 1);
}

}  // namespace
}  // namespace tarv::console
