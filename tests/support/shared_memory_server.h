#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/environment.h"

namespace tarv::test {

/// The name under which a test's environment is entered in its registry.
inline constexpr const char* kEnvironmentName = "test";

/// Values of the environment's registry key SharedMemory.
using SharedMemorySettings = std::map<std::string, uint32_t>;

/// Enters the most recently made environment in its registry, as `scripts/env create` does.
void register_environment(const Environment& environment, const SharedMemorySettings& settings = {});

/// lumrin, running for the most recently made environment until this is dropped or the test's process ends.
/// A test program that makes one names `USES lumrin`.
class SharedMemoryServer {
public:
    /// Returns when the server has loaded lib/srdd_tab6.2, and throws when it does not get that far.
    explicit SharedMemoryServer(const Environment& environment, const SharedMemorySettings& settings = {});
    ~SharedMemoryServer() { stop(); }

    int id() const { return process_.id(); }

    /// SIGTERM; returns the exit code.
    int stop();
    void kill();

    /// What the loads so far have reported, once `count` of them have ended.
    std::string load_report(int count = 1) const;

private:
    const Environment& environment_;
    ForkedProcess process_;
    bool ended_ = false;
};

}  // namespace tarv::test
