// Transfers between accounts, while the processes that make them are killed.
// TARV_KILLS sets the number of kills, and TARV_SEED chooses other victims and moments.

#include <gmock/gmock.h>
#include <signal.h>

#include <algorithm>
#include <cinttypes>
#include <random>
#include <thread>

#include "system/endurance/bank.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

// The sanitizers' build runs slower, and is the one that must see what the kills do to memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultKills = 50;
#else
constexpr int kDefaultKills = 10;
#endif
constexpr int kLongestCalmMilliseconds = 200;

int setting(const char* variable, int otherwise) {
    const char* text = platform::get_variable(variable);
    return text ? parse_integer<int>(text).value() : otherwise;
}

enum class Victim { kRuntime, kDriver, kServerProcess, kPostmaster, kWholeServer };
constexpr const char* kVictimNames[] = {"a runtime", "the driver of a runtime", "a process of the server",
                                        "the server's first process", "the whole server"};

class Transfers : public testing::Test {
protected:
    size_t pick(size_t count) { return random() % count; }

    /// Each kind comes once before any comes again.
    Victim next_victim() {
        using enum Victim;
        if (to_come.empty()) {
            to_come = {kRuntime, kDriver, kServerProcess, kPostmaster, kWholeServer};
            std::ranges::shuffle(to_come, random);
        }
        const Victim victim = to_come.back();
        to_come.pop_back();
        return victim;
    }

    std::vector<int32_t> candidates(Victim victim) {
        return victim == Victim::kPostmaster ? bank.postmaster() : bank.server_processes();
    }

    /// The driver of a teller that has one: the runtimes at the first desk carry theirs inside.
    bool cut_off_a_teller() {
        std::vector<Teller*> served;
        for (Teller& teller : bank.tellers())
            if (!bank.drivers_of(teller).empty()) served.push_back(&teller);
        return !served.empty() && bank.cut_off(*served[pick(served.size())]);
    }

    /// False if there is no such process. Orphaned processes of a server whose first process was killed may serve a
    /// few more commits and then end, and with them the tellers that they served: business is resumed, which starts
    /// the next server, before one of its processes is chosen.
    bool kill(Victim victim) {
        if (victim == Victim::kRuntime) {
            bank.fire(bank.tellers()[pick(bank.tellers().size())]);
            return true;
        }
        if (victim == Victim::kDriver) return cut_off_a_teller() || (bank.resume_business() && cut_off_a_teller());
        std::vector<int32_t> ids = candidates(victim);
        if (ids.empty() && bank.resume_business()) ids = candidates(victim);
        if (!ids.empty() && victim != Victim::kWholeServer) ids = {ids[pick(ids.size())]};
        bank.kill_servers(ids);
        return !ids.empty();
    }

    std::mt19937 random{static_cast<uint32_t>(setting("TARV_SEED", 1))};
    std::vector<Victim> to_come;
    Bank bank;
};

TEST_F(Transfers, LoseNothingAndGoOnWhateverIsKilled) {
    ASSERT_TRUE(bank.resume_business()) << bank.logs();
    const int kills = setting("TARV_KILLS", kDefaultKills);
    for (int round = 1; round <= kills; ++round) {
        const Victim victim = next_victim();
        SCOPED_TRACE(formatted("kill %d, of %s", round, kVictimNames[static_cast<int>(victim)]));
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(kLongestCalmMilliseconds)));
        ASSERT_TRUE(kill(victim));
        ASSERT_TRUE(bank.resume_business()) << bank.logs();
    }
    bank.close();
    EXPECT_TRUE(eventually([&] { return bank.drivers().empty(); })) << "a driver outlives its runtime";
    EXPECT_EQ(bank.faults(), "");

    const Audit audit = bank.audit();
    EXPECT_EQ(audit.missing_money, 0);
    EXPECT_EQ(audit.wrong_balances, 0);
    EXPECT_EQ(audit.lost_transfers, 0);
    EXPECT_GT(audit.acknowledged_transfers, kills);
    std::printf("%d kills, %" PRId64 " acknowledged transfers\n", kills, audit.acknowledged_transfers);
}

// The test above must not take a runtime that dies of a bug for one that was killed.
TEST(Bank, SeesARuntimeThatDiesOfABug) {
    Bank bank(true);
    EXPECT_FALSE(bank.resume_business());
    EXPECT_THAT(bank.faults(), testing::AnyOf(testing::HasSubstr("teller 1 ended"), testing::HasSubstr(".dmp")));
}

}  // namespace
}  // namespace tarv::test
