/*
 * Checks only_thread() alone and beside a second thread, where one latch proves that the thread
 * has started and the other keeps it alive until the check is made.
 */
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "platform/system.h"

namespace tarv::platform {
namespace {

TEST(OnlyThread, IsTrueOnlyWhileNoOtherThreadRuns) {
    ASSERT_TRUE(only_thread());
    std::latch started(1);
    std::latch release(1);
    std::thread other([&] {
        started.count_down();
        release.wait();
    });
    started.wait();
    EXPECT_FALSE(only_thread());
    release.count_down();
    other.join();
}

}  // namespace
}  // namespace tarv::platform
