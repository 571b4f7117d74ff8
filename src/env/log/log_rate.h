#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tarv {

/// Records that may come more often than a log can bear, such as those of refused clients or of refused work that is
/// tried again and again: at most so many of each cause in each period. The number of a cause's records left out is
/// told with its first record of a later period. Safe from several threads.
class LogRate {
public:
    LogRate(size_t records_per_period, std::chrono::nanoseconds period)
        : records_per_period_(records_per_period), period_(period) {}
    /// The counts live in the file `path`, which every process that names it shares, under a lock: work that each
    /// client's own process refuses is counted once for them all. While the file cannot be used, this object's own
    /// counts serve.
    LogRate(size_t records_per_period, std::chrono::nanoseconds period, std::string path)
        : records_per_period_(records_per_period), period_(period), path_(std::move(path)) {}

    /// Whether the next record of `cause` may be written; `left_out` gets the records of the cause dropped since the
    /// last one written.
    bool admit(std::string_view cause, size_t& left_out);
    bool admit(size_t& left_out) { return admit({}, left_out); }

    /// The causes that are counted at once; when more come, those whose period ended go first, then the oldest.
    static constexpr size_t kMostCauses = 256;

private:
    struct Count {
        std::chrono::nanoseconds period_start{};
        size_t written = 0;
        size_t left_out = 0;
    };
    using Counts = std::map<uint64_t, Count>;  // by the digest of the cause

    bool admit_in(Counts& counts, uint64_t cause, size_t& left_out) const;
    /// With the file locked.
    bool admit_shared(int descriptor, uint64_t cause, size_t& left_out) const;

    std::mutex mutex_;
    Counts counts_;
    size_t records_per_period_;
    std::chrono::nanoseconds period_;
    std::string path_;
};

}  // namespace tarv
