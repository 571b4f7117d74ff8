#pragma once

#include <thread>

namespace tarv {

/// Writes the time into the segment just after every second has begun.
class ClockKeeper {
public:
    /// Takes the clock's place in the segment ahead of ShmTimerStart, which then finds it there.
    static void make_area();
    /// False after logging.
    bool ShmTimerStart();
    void stop() { thread_ = {}; }
    /// Stops the clock, and the segment says that nobody keeps it.
    void let_go();

private:
    std::jthread thread_;
};

}  // namespace tarv
