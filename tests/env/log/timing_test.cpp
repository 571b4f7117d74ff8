#include "env/log/timing.h"

#include <gmock/gmock.h>

namespace tarv {
namespace {

using testing::MatchesRegex;

TEST(Timing, SamplesSumTheirIntervalsAndAreNumbered) {
    // Registered samples stay registered for the rest of the process.
    static timing_sample sample{.name = "work"};
    // An interval that began 1.9 s before a whole second is over 0.2 s later than its start, across the second.
    const TimeStamp now = get_hires_time();
    sample.start = {now.seconds - 3, 900'000'000};
    get_hires_time2(sample);
    EXPECT_GE(sample.total_nanoseconds, int64_t{2'100'000'000} + now.nanoseconds);
    EXPECT_LT(sample.total_nanoseconds, int64_t{3'100'000'000} + now.nanoseconds);
    EXPECT_EQ(sample.intervals, 1);

    sample.total_nanoseconds = 200'000'000;
    testing::internal::CaptureStderr();
    timing_print(sample);
    timing_print(sample);
    timing_register(sample);
    timing_print_all();
    timing_print_all();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                MatchesRegex("                     work: sample   0: 0.200000000 s \\(  1 intervals,   0 events\\)\n"
                             "                     work: sample   1: 0.200000000 s \\(  0 intervals,   0 events\\)\n"
                             "-+\n"
                             "                     work: sample   2: 0.200000000 s \\(  0 intervals,   0 events\\)\n"
                             "-+\n"
                             "                     work: sample   3: 0.000000000 s \\(  0 intervals,   0 events\\)\n"));
}

}  // namespace
}  // namespace tarv
