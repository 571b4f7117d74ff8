// Trying again for a few microseconds before a wait that would put the thread to sleep.
#pragma once

#include <chrono>

namespace tarv::platform {

/// Waking a thread that sleeps in the kernel costs 4 to 50 microseconds here (a blocking round trip over a socket pair
/// takes 8 at a load of 26 on 15 processors, where no processor sleeps deeply, and 52 on an idle machine), often more
/// than a peer on another processor needs to answer. A wait for such a peer therefore first tries for one short spell,
/// and sleeps only when that finds nothing. The spell lasts about two wake-ups: a wait that ends within it saves its
/// wake-up, and one that outlasts it has spent at most twice what sleeping at once would have cost, where a longer
/// spell would burn its whole length on every slow answer (a query's first rows, a sort at the server). The spell is
/// left out where it would cost more than it saves:
/// - after two waits in a row that the spell did not end, or that slept at once and took much longer than a spell
///   (the peer waits for a person or a database): the next wait sleeps at once, and is timed again, so that a slow
///   peer costs at most two spells between short waits. An answer that comes just after the spell has had its spell
///   for nothing, and so will the next like it: over a pipe a single insert is answered in 60 to 100 microseconds.
///   A conversation whose long waits alternate with short ones, as a query's first rows and the sets after them do,
///   keeps its spells;
/// - while no processor stands idle, since then the spell would take the processor that the peer, or a program
///   beside them, needs. That is looked at again every few milliseconds.
/// Between its tries a spell gives its processor to any thread that is ready to run there: a peer woken onto the
/// processor of the thread that woke it, as the system does when no other stands idle, would otherwise wait for the
/// spell's end. So a spell never delays what the peer sends: it only decides whether the thread sleeps while it waits.
class BriefSpin {
public:
    /// A runtime works through a set of 3 rows, and a driver answers for it, in 8 to 10 microseconds at a load of 10;
    /// the SQL agent sends each set of a query after its first in 10 to 20. Those end within the spell; a query's
    /// first 100 rows on a table of 1,000, in 70 to 250, sleep after it.
    static constexpr std::chrono::microseconds kSpell{50};
    /// The most that a wake-up costs here: a wait that slept at once, and took this much longer than a spell, would
    /// have ended within one.
    static constexpr std::chrono::microseconds kWakeUp{50};
    static constexpr std::chrono::milliseconds kLookAgain{20};

    /// `spare_processor` says whether a processor stands idle; by default the system is asked.
    explicit BriefSpin(bool (*spare_processor)() = nullptr) : spare_processor_(spare_processor) {}

    /// Calls `attempt` until it returns true or the spell is over, and says whether it did. Calls nothing and returns
    /// false where the spell is left out.
    template <class Attempt>
    bool try_for_a_spell(Attempt&& attempt) {
        started_ = Clock::now();
        spelled_ = false;
        if (!promising_ || !processor_to_spare()) return false;
        do {
            if (attempt()) {
                last_was_short_ = true;
                return true;
            }
            give_way();
        } while (Clock::now() - started_ < kSpell);
        spelled_ = true;
        return false;
    }

    /// Ends a wait that the spell did not end, and judges from it and the one before whether the next spell is worth
    /// trying. A wait whose spell ran was longer than the spell; one that slept at once took its wake-up too.
    void waited() {
        const bool short_wait = !spelled_ && Clock::now() - started_ <= kSpell + kWakeUp;
        promising_ = short_wait || last_was_short_;
        last_was_short_ = short_wait;
    }

    /// Since the last spell began, or would have.
    std::chrono::microseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
    }

private:
    using Clock = std::chrono::steady_clock;

    bool processor_to_spare();
    /// Lets a thread that is ready to run on this processor run first; returns at once when there is none.
    static void give_way();

    bool (*spare_processor_)();
    Clock::time_point started_;
    bool promising_ = true;
    bool spelled_ = false;  // the last spell ran to its end
    bool last_was_short_ = true;
    Clock::time_point looked_;
    bool spare_ = false;
};

}  // namespace tarv::platform
