#pragma once

// The timing samples of the label machinery (the runtime option -dbgltstime). Each named point has one sample,
// registered with the runtime's sample list when it is first timed; the sample report prints and resets them.

#include <cstdint>
#include <string_view>

#include "env/log/timing.h"

namespace tarv {

/// Whether the label points are timed; off until the runtime turns it on.
void label_timing_switch(bool on);
bool label_timing_on();

/// The sample of a named point, made and registered at its first use.
timing_sample& label_sample(std::string_view name);

/// Times one interval of a point, from its construction to its end, when timing is on.
class LabelTimer {
public:
    explicit LabelTimer(std::string_view name);
    ~LabelTimer();
    LabelTimer(const LabelTimer&) = delete;
    LabelTimer& operator=(const LabelTimer&) = delete;

    /// Counts events of the point (a label served, a file tried, a text read).
    void event(int32_t count = 1);

private:
    timing_sample* sample_ = nullptr;
};

}  // namespace tarv
