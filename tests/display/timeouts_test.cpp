/*
 * Covers the display time-out, which asks a quiet client for a synchronisation and ends the
 * session if no answer comes, and the application lock count. Time is simulated: pausing moves the
 * timers, a replaced shared clock supplies the time of day, and al_timer_expire runs whatever is
 * due. The display tests set the callback's result, so an empty value means that the session was
 * kept.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "display/link_fixture.h"
#include "display/timeouts.h"
#include "env/time/clock.h"
#include "ipc/timers.h"
#include "platform/clock.h"
#include "vm/harness/test_machine.h"
#include "vm/machine.h"
#include "vm/process/session_timer.h"
#include "vm/settings.h"

namespace tarv {
namespace {

TEST(DisplayTimeout, WaitsForItsAnswerNoLongerThanItsSettingAllows) {
    const test::TestMachine vm;
    // An unusable setting falls back to 30 seconds and is not trimmed to the nearest allowed
    // value: 4000 of 6000 gives 30, while 3000 is taken as it stands. Zero, negative values and a
    // setting equal to the time-out are unusable too.
    const struct {
        int32_t max_wait;
        int32_t timeout;
        int32_t taken;
    } cases[] = {{20, 60, 20},  {90, 60, 30},     {60, 60, 30},      {0, 600, 30},
                 {-5, 600, 30}, {4000, 6000, 30}, {3000, 6000, 3000}};
    for (const auto& [max_wait, timeout, taken] : cases) {
        settings().ds_max_wait = max_wait;
        EXPECT_EQ(ds_max_wait_seconds(timeout), taken) << max_wait << " of " << timeout;
    }
}

TEST(DisplayTimeout, InputWithinEachTimeOutAsksForNoSynchronisation) {
    test::TestLink link;
    int64_t now = 1'000'000;
    // The clock refers to a local variable, so it has to be reset before the test returns;
    // otherwise later code would read a dead variable.
    al_set_shared_clock([&now] { return std::optional(now); });
    const auto pass = [&now](int64_t seconds) {
        platform::pause(std::chrono::seconds(seconds));  // which the timers take as passed
        now += seconds;
        al_timer_expire();
    };
    std::optional<int32_t> ended;
    ds_set_ds_timeout_timer(60, [&ended](int32_t seconds) { ended = seconds; });
    // Five passes add up to 250 seconds, far over the time-out of 60, but no gap between inputs
    // exceeds 50.
    for (int i = 0; i < 5; ++i) {
        pass(50);
        note_display_input();
    }
    EXPECT_EQ(test::bytes(link.sent()), "") << "a synchronisation was asked for";
    EXPECT_FALSE(ended);
    al_set_shared_clock(nullptr);
}

TEST(DisplayTimeout, AClientThatAnswersTheSynchronisationKeepsTheSession) {
    test::TestLink link;
    int64_t now = 1'000'000;
    al_set_shared_clock([&now] { return std::optional(now); });
    std::optional<int32_t> ended;
    ds_set_ds_timeout_timer(60, [&ended](int32_t seconds) { ended = seconds; });
    // The answer must be waiting before the timer fires, because the check sends its request and
    // reads the reply within al_timer_expire.
    link.feed("9A EA 00 07");
    platform::pause(std::chrono::seconds(61));
    now += 61;
    al_timer_expire();
    EXPECT_EQ(link.sent(), "9A EA 00 07");
    EXPECT_FALSE(ended);
    // The check is over: input counts again, and the next check comes a time-out later.
    now += 10;
    note_display_input();
    EXPECT_EQ(timeout_state().last_input, timeout_now());
    al_set_shared_clock(nullptr);
}

TEST(DisplayTimeout, AClientWhoseInputHasEndedIsGivenUpAtOnce) {
    test::TestLink link;
    link.bare_values = true;  // the check closes the link's streams
    int64_t now = 1'000'000;
    int reads = 0;
    // Each look at the clock is a second later, so that a check that asks again and again ends too, if late.
    al_set_shared_clock([&] {
        ++reads;
        return std::optional(now++);
    });
    std::optional<int32_t> ended;
    ds_set_ds_timeout_timer(60, [&ended](int32_t seconds) { ended = seconds; });
    link.end_input();
    platform::pause(std::chrono::seconds(61));
    now += 61;
    // Looks at the clock during set-up are not counted, only those made by the check itself.
    reads = 0;
    al_timer_expire();
    // The callback receives the time-out that was set, 60, not the 61 seconds that passed.
    EXPECT_EQ(ended, 60);
    EXPECT_LT(reads, 5) << "it asked again and again until its wait of 30 seconds ran out";
    al_set_shared_clock(nullptr);
}

// Code 1 adds a lock, 2 removes one and 3 leaves the count alone. Had the first removal gone to
// -1, the calls 1, 1, 2 would end at 0 and not at 1.
TEST(SessionTimeout, TheApplicationLockCountNeverFallsBelowZero) {
    const test::TestMachine vm;
    machine().application_locks = 0;
    ds_app_lock(2);
    EXPECT_EQ(machine().application_locks, 0);
    ds_app_lock(1);
    ds_app_lock(1);
    ds_app_lock(2);
    EXPECT_EQ(machine().application_locks, 1);
    ds_app_lock(3);
    EXPECT_EQ(machine().application_locks, 1);
}

}  // namespace
}  // namespace tarv
