#include "platform/brief_spin.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "platform/local_socket.h"
#include "platform/system.h"

namespace tarv::platform {
namespace {

/// Lets several spells pass, as a peer that answers late does.
void outlast_a_spell() {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start <= 3 * BriefSpin::kSpell) {
    }
}

bool idle_processor() {
    return true;
}

bool no_idle_processor() {
    return false;
}

TEST(BriefSpin, TriesUntilAnAttemptSucceedsOrItsSpellIsOver) {
    BriefSpin spin(idle_processor);
    int attempts = 0;
    EXPECT_TRUE(spin.try_for_a_spell([&] { return ++attempts == 1; }));
    EXPECT_EQ(attempts, 1);
    // A spell that the scheduler cut short is tried again, as a wait would be. On a busy machine the processor that a
    // spell gives way between its tries may stay away longer than a spell, and many go before one is left whole.
    bool succeeded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!succeeded && std::chrono::steady_clock::now() < deadline) {
        attempts = 0;
        spin.waited();
        succeeded = spin.try_for_a_spell([&] { return ++attempts == 3; });
    }
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(attempts, 3);

    attempts = 0;
    EXPECT_FALSE(spin.try_for_a_spell([&] { return ++attempts < 0; }));
    EXPECT_GE(attempts, 1);
    EXPECT_GE(spin.elapsed(), BriefSpin::kSpell);
}

TEST(BriefSpin, AfterTwoLongWaitsTheNextSleepsAtOnceAndAShortOneBringsTheSpellBack) {
    BriefSpin spin(idle_processor);
    int attempts = 0;
    const auto attempt = [&] { return ++attempts < 0; };
    const auto long_wait = [&] {
        attempts = 0;
        const bool caught = spin.try_for_a_spell(attempt);
        outlast_a_spell();
        spin.waited();
        return !caught && attempts > 0;
    };
    // A long wait between short ones, as a query's first rows come between the sets of the query before, keeps it.
    EXPECT_TRUE(long_wait());
    EXPECT_TRUE(spin.try_for_a_spell([] { return true; }));
    EXPECT_TRUE(long_wait());
    EXPECT_TRUE(long_wait());

    attempts = 0;
    EXPECT_FALSE(spin.try_for_a_spell(attempt));
    EXPECT_EQ(attempts, 0);
    bool back = false;
    for (int round = 0; round < 100 && !back; ++round) {
        spin.waited();
        back = spin.try_for_a_spell([] { return true; });
    }
    EXPECT_TRUE(back);
}

TEST(BriefSpin, TwoSpellsThatEndedWithoutTheirAnswerLeaveTheNextOut) {
    // Each wait ends as soon as its spell is over, as an answer that comes just after the spell ends it; waits that
    // short would have been short enough, had they slept at once.
    BriefSpin spin(idle_processor);
    int attempts = 0;
    const auto never = [&] { return ++attempts < 0; };
    for (int wait = 0; wait < 2; ++wait) {
        EXPECT_FALSE(spin.try_for_a_spell(never));
        spin.waited();
    }
    attempts = 0;
    EXPECT_FALSE(spin.try_for_a_spell(never));
    EXPECT_EQ(attempts, 0);
}

TEST(BriefSpin, SleepsAtOnceWhileNoProcessorStandsIdle) {
    BriefSpin spin(no_idle_processor);
    int attempts = 0;
    EXPECT_FALSE(spin.try_for_a_spell([&] { return ++attempts > 0; }));
    EXPECT_EQ(attempts, 0);
    spin.waited();
    EXPECT_FALSE(spin.try_for_a_spell([&] { return ++attempts > 0; }));
    EXPECT_EQ(attempts, 0);
}

TEST(System, TellsWhetherAProcessorStandsIdle) {
    const uint64_t allowed = allowed_processors().value_or(0);
    ASSERT_NE(allowed, 0u);
    if (!restrict_to_processors(allowed & -allowed)) GTEST_SKIP() << "cannot keep to one processor";
    // This thread is ready to run, and so takes the one processor that it may use.
    EXPECT_FALSE(processor_to_spare());
    ASSERT_TRUE(allow_processors_everywhere(allowed));
}

TEST(LocalSocket, ReceivingNowNeverWaits) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    Descriptor near(ends[0]), far(ends[1]);
    char buffer[8];
    EXPECT_EQ(receive_now(near.number(), buffer).error().number, EAGAIN);
    ASSERT_TRUE(send_all(far.number(), "abc"));
    EXPECT_EQ(receive_now(near.number(), buffer).value_or(0), 3u);
    far = {};
    EXPECT_EQ(receive_now(near.number(), buffer).value_or(9), 0u);
}

}  // namespace
}  // namespace tarv::platform
