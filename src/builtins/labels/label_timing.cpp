/*
 * Keeps one timing sample for each name and feeds it through LabelTimer objects. Switching timing
 * on also gives the key bitstream code two hooks, which open and close a timer around each step.
 */
#include "builtins/labels/label_timing.h"

#include <map>
#include <optional>
#include <string>

#include "util/key_bits.h"

namespace tarv {
namespace {

bool timing_on = false;

/// The open interval of each step of a key's division.
std::optional<LabelTimer> key_steps[2];

void begin_key_step(KeyStep step) {
    key_steps[static_cast<int>(step)].emplace(step == KeyStep::kSplit ? "bitstream.split " : "bitstream.divmod");
}

void end_key_step(KeyStep step) {
    key_steps[static_cast<int>(step)].reset();
}

}  // namespace

void label_timing_switch(bool on) {
    timing_on = on;
    bitstream_set_clock(on ? KeyStepClock{begin_key_step, end_key_step} : KeyStepClock{});
}

bool label_timing_on() {
    return timing_on;
}

// The reference stays valid as more names are added, because map nodes do not move; the name is
// set before registration.
timing_sample& label_sample(std::string_view name) {
    static std::map<std::string, timing_sample, std::less<>> samples;  // nodes stay where they are
    if (const auto found = samples.find(name); found != samples.end()) return found->second;
    timing_sample& sample = samples[std::string(name)];
    sample.name = std::string(name);
    timing_register(sample);
    return sample;
}

// The switch is read only here: a timer begun while timing was off stays idle, and one already
// begun still records its end.
LabelTimer::LabelTimer(std::string_view name) {
    if (!timing_on) return;
    sample_ = &label_sample(name);
    sample_->start = get_hires_time();
}

LabelTimer::~LabelTimer() {
    if (sample_) get_hires_time2(*sample_);
}

void LabelTimer::event(int32_t count) {
    if (sample_) sample_->events += count;
}

}  // namespace tarv
