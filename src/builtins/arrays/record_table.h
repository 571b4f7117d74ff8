#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "builtins/arrays/record_keys.h"

namespace tarv::builtins {

// The flags of a search, whose low four bits are its mode.
inline constexpr int32_t kSearchSorted = 0x40;
inline constexpr int32_t kSearchByImage = 0x80;
inline constexpr int32_t kSearchWholeRuns = 0x100;  // a run of equal records counts as one

/// Records that lie `stride` bytes apart. The keys' offsets count from `key_base` in each.
class RecordTable {
public:
    RecordTable(char* first, size_t stride, size_t key_base, const RecordLayout& layout)
        : first_(first),
          stride_(stride),
          key_base_(key_base),
          count_(static_cast<int64_t>(layout.count)),
          keys_(layout.keys) {}

    /// Equal records keep their order.
    void qss_sort();
    /// The index of the record that the flags ask for, from 0; -1 when there is none.
    int64_t qss_search(int32_t flags, const char* key) const;

private:
    enum class Mode;

    const char* record(int64_t index) const { return first_ + index * stride_ + key_base_; }
    int compare(const char* key, int64_t index) const { return qss_record_compare(key, record(index), keys_); }

    /// The first record from `index` on, in steps of 1 or -1, that differs from `key`; it may lie just outside.
    int64_t first_other(const char* key, int64_t index, int step) const;
    int64_t search_sorted(Mode mode, const char* key, bool whole_runs) const;
    int64_t search_unsorted(Mode mode, const char* key) const;

    char* first_;
    size_t stride_;
    size_t key_base_;
    int64_t count_;
    std::span<const KeyField> keys_;
};

}  // namespace tarv::builtins
