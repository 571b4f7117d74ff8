#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarv {

/// The stored row numbers of a sorted set, in key order: a sequence with cheap insertion anywhere.
/// It is kept in short runs, so that an insertion moves one run's entries and not all.
class RdsIndex {
public:
    size_t size() const { return size_; }
    int32_t& operator[](size_t position);
    void insert(size_t position, int32_t entry);

    std::vector<int32_t> entries() const;
    void assign(std::span<const int32_t> entries);
    void clear() {
        runs_.clear();
        starts_.clear();
        size_ = 0;
    }

private:
    size_t run_of(size_t position) const;

    std::vector<std::vector<int32_t>> runs_;
    std::vector<uint32_t> starts_;  // the position of each run's first entry
    size_t size_ = 0;
};

}  // namespace tarv
