#pragma once

#include <gmock/gmock.h>

#include "env/log.h"
#include "ipc/shared_memory.h"
#include "support/environment.h"

namespace tarv {

/// An environment in which this process logs.
class IpcTest : public testing::Test {
protected:
    IpcTest() { log_start_tool("test", kLogFile); }

    ~IpcTest() override {
        while (!shm_is_detached()) unlink_shm();
    }

    /// Makes this process the environment's shared memory server.
    static void create_segment(uint64_t size = 1 << 20) { ASSERT_TRUE(shm_create(size, 1, nullptr, nullptr)); }

    test::Environment environment;
};

}  // namespace tarv
