#pragma once

#include <gmock/gmock.h>

#include "env/log/log.h"
#include "ipc/connection.h"
#include "ipc/shared_memory.h"
#include "support/environment.h"

namespace tarv {

/// Sends a request to a server of the tests' own, and returns its answer.
inline std::string ask(const StreamPair& server, std::string_view request) {
    sputstring(*server.output, request);
    ipc_flush_request(*server.output);
    return sgetstring(*server.input, kNoLengthLimit);
}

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
