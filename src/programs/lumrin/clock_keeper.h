#pragma once

#include <thread>

namespace tarv {

/// Writes the time into the segment just after every second has begun.
class ClockKeeper {
public:
    /// False after logging.
    bool ShmTimerStart();
    void stop() { thread_ = {}; }

private:
    std::jthread thread_;
};

}  // namespace tarv
