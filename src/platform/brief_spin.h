// Trying again for a few microseconds before a wait that would put the thread to sleep.
#pragma once

#include <chrono>

namespace tarv::platform {

/// Waking a thread that sleeps in the kernel costs several microseconds here, more than a peer on another processor
/// often needs to answer. A wait for such a peer therefore first tries for one short spell, and sleeps only when that
/// finds nothing. The spell is left out where it would cost more than it saves:
/// - after a wait that took much longer than its spell (the peer waited for a person or a database): the next wait
///   sleeps at once, and is timed again, so that a slow peer costs at most one spell between two short waits;
/// - while no processor stands idle, since then the spell would take the processor that the peer, or a program
///   beside them, needs. That is looked at again every few milliseconds.
/// A spell never delays what the peer sends: it only decides whether the thread sleeps while it waits.
class BriefSpin {
public:
    /// About what a sleep and its wake-up cost here, and longer than the gap between a scan's sets on a busy machine:
    /// a runtime works through a set of 3 rows, and a driver answers for it, in 8 to 10 microseconds at a load of 10.
    static constexpr std::chrono::microseconds kSpell{25};
    static constexpr std::chrono::milliseconds kLookAgain{20};

    /// `spare_processor` says whether a processor stands idle; by default the system is asked.
    explicit BriefSpin(bool (*spare_processor)() = nullptr) : spare_processor_(spare_processor) {}

    /// Calls `attempt` until it returns true or the spell is over, and says whether it did. Calls nothing and returns
    /// false where the spell is left out.
    template <class Attempt>
    bool try_for_a_spell(Attempt&& attempt) {
        started_ = Clock::now();
        if (!promising_ || !processor_to_spare()) return false;
        do {
            if (attempt()) return true;
        } while (Clock::now() - started_ < kSpell);
        return false;
    }

    /// Ends a wait that the spell did not end, and judges from its length whether the next spell is worth trying. A
    /// wait that slept took its wake-up too, which may cost as long as a spell.
    void waited() { promising_ = Clock::now() - started_ <= 2 * kSpell; }

    /// Since the last spell began, or would have.
    std::chrono::microseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
    }

private:
    using Clock = std::chrono::steady_clock;

    bool processor_to_spare();

    bool (*spare_processor_)();
    Clock::time_point started_;
    bool promising_ = true;
    Clock::time_point looked_;
    bool spare_ = false;
};

}  // namespace tarv::platform
