#include "platform/clock.h"

#include <gtest/gtest.h>

namespace tarv::platform {
namespace {

int64_t whole_milliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// The milliseconds come from a span of the counter that is worked out once a millisecond; a span that reaches past
// its millisecond's end would give a millisecond that the clock has left.
TEST(FrequentWallMilliseconds, LieBetweenTheClocksReadingsBeforeAndAfter) {
    int64_t previous = frequent_wall_milliseconds();
    const int64_t end = whole_milliseconds(frequent_wall_time()) + 60;
    for (int64_t reading = 0; reading < 50'000'000; ++reading) {
        const int64_t before = whole_milliseconds(frequent_wall_time());
        const int64_t milliseconds = frequent_wall_milliseconds();
        const int64_t after = whole_milliseconds(frequent_wall_time());
        ASSERT_LE(before, milliseconds) << "reading " << reading;
        ASSERT_LE(milliseconds, after) << "reading " << reading;
        ASSERT_LE(previous, milliseconds) << "reading " << reading;
        previous = milliseconds;
        if (before >= end) break;
    }
    // A loaded machine may take the thread away for several milliseconds at a time, so the readings are not counted:
    // they need only have gone on until the clock was past the end.
    EXPECT_GE(previous, end);
}

}  // namespace
}  // namespace tarv::platform
