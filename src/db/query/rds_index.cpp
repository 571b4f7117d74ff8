/*
 * Holds a sequence of entries as a list of runs, with starts_ kept in step with runs_. A lookup or
 * insertion finds its run by binary search in starts_ and then works inside that run. Insertion
 * also moves the starts behind it and splits a run grown too long, while assign() cuts the
 * sequence afresh.
 */
#include "db/query/rds_index.h"

#include <algorithm>

namespace tarv {
namespace {

/// A run is halved when it reaches twice this length.
constexpr size_t kRunLength = 1024;

}  // namespace

// Finds the last run that starts at or before the position: with starts 0, 1024 and 2048, position
// 1024 gives run 1. There must be a run.
size_t RdsIndex::run_of(size_t position) const {
    return static_cast<size_t>(std::ranges::upper_bound(starts_, position) - starts_.begin()) - 1;
}

int32_t& RdsIndex::operator[](size_t position) {
    const size_t run = run_of(position);
    return runs_[run][position - starts_[run]];
}

void RdsIndex::insert(size_t position, int32_t entry) {
    if (runs_.empty()) {
        runs_.emplace_back();
        starts_.push_back(0);
    }
    const size_t number = run_of(position);
    std::vector<int32_t>& run = runs_[number];
    run.insert(run.begin() + static_cast<ptrdiff_t>(position - starts_[number]), entry);
    for (uint32_t& start : std::span(starts_).subspan(number + 1)) ++start;
    ++size_;
    if (run.size() < 2 * kRunLength) return;

    // The upper half is copied out before runs_ grows, which may invalidate `run`.
    std::vector<int32_t> upper_half(run.begin() + kRunLength, run.end());
    run.resize(kRunLength);
    const auto behind = static_cast<ptrdiff_t>(number + 1);
    starts_.insert(starts_.begin() + behind, static_cast<uint32_t>(starts_[number] + kRunLength));
    runs_.insert(runs_.begin() + behind, std::move(upper_half));
}

std::vector<int32_t> RdsIndex::entries() const {
    std::vector<int32_t> all;
    all.reserve(size_);
    for (const auto& run : runs_) all.insert(all.end(), run.begin(), run.end());
    return all;
}

void RdsIndex::assign(std::span<const int32_t> entries) {
    runs_.clear();
    starts_.clear();
    size_ = entries.size();
    for (size_t start = 0; start < size_; start += kRunLength) {
        const auto run = entries.subspan(start, std::min(kRunLength, size_ - start));
        runs_.emplace_back(run.begin(), run.end());
        starts_.push_back(static_cast<uint32_t>(start));
    }
}

}  // namespace tarv
