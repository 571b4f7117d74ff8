#include "builtins/arrays/record_table.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace tarv::builtins {

enum class RecordTable::Mode {
    kSmallest = 1,
    kLargest = 2,
    kOldAtLeast = 3,
    kOldAtMost = 4,
    kGreater = 5,
    kAtLeast = 6,
    kEqual = 7,
    kLess = 8,
    kAtMost = 9,
    kDifferent = 10,
};

namespace {

constexpr int32_t kModeMask = 0xF;
constexpr int64_t kNotFound = -1;

}  // namespace

void RecordTable::qss_sort() {
    std::vector<uint32_t> order(count_);
    std::iota(order.begin(), order.end(), 0);
    // Unlike std::sort, this stays inside the range when NaNs make the order inconsistent.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return compare(record(a), b) < 0; });

    const std::vector<char> unsorted(first_, first_ + count_ * stride_);
    for (char* place = first_; const uint32_t index : order) {
        place = std::copy_n(unsorted.begin() + index * stride_, stride_, place);
    }
}

int64_t RecordTable::qss_search(int32_t flags, const char* key) const {
    if (count_ == 0) return kNotFound;
    Mode mode{flags & kModeMask};
    if (mode == Mode::kOldAtLeast) mode = Mode::kAtLeast;
    if (mode == Mode::kOldAtMost) mode = Mode::kAtMost;

    const int64_t found = mode == Mode::kDifferent ? first_other(key, 0, 1)
                          : flags & kSearchSorted  ? search_sorted(mode, key, (flags & kSearchWholeRuns) != 0)
                                                   : search_unsorted(mode, key);
    return found < count_ ? found : kNotFound;
}

int64_t RecordTable::first_other(const char* key, int64_t index, int step) const {
    while (index >= 0 && index < count_ && compare(key, index) == 0) index += step;
    return index;
}

int64_t RecordTable::search_sorted(Mode mode, const char* key, bool whole_runs) const {
    if (mode == Mode::kSmallest) return 0;
    if (mode == Mode::kLargest) return count_ - 1;

    int64_t middle = 0;
    int order = 1;
    for (int64_t low = 0, high = count_ - 1; low <= high && order != 0;) {
        middle = (low + high) / 2;
        order = compare(key, middle);
        if (order > 0) low = middle + 1;
        if (order < 0) high = middle - 1;
    }
    const int64_t previous = whole_runs ? first_other(record(middle), middle - 1, -1) : middle - 1;
    const int64_t next = whole_runs ? first_other(record(middle), middle + 1, 1) : middle + 1;
    const int64_t here = previous + 1;

    switch (mode) {
        case Mode::kGreater: return order < 0 ? here : next;
        case Mode::kAtLeast: return order <= 0 ? here : next;
        case Mode::kEqual: return order == 0 ? here : kNotFound;
        case Mode::kLess: return order > 0 ? here : previous;
        case Mode::kAtMost: return order >= 0 ? here : previous;
        default: return kNotFound;
    }
}

int64_t RecordTable::search_unsorted(Mode mode, const char* key) const {
    const bool takes_equal = mode == Mode::kEqual || mode == Mode::kAtLeast || mode == Mode::kAtMost;
    const bool ignores_key = mode == Mode::kSmallest || mode == Mode::kLargest;
    // How the key, and the best record so far, compare with a record that may be wanted.
    int side = 0;
    if (mode == Mode::kSmallest || mode == Mode::kGreater || mode == Mode::kAtLeast) side = -1;
    if (mode == Mode::kLargest || mode == Mode::kLess || mode == Mode::kAtMost) side = 1;

    int64_t best = kNotFound;
    for (int64_t index = 0; index < count_; ++index) {
        const int order = ignores_key ? side : compare(key, index);
        if (order == 0 && takes_equal) return index;
        if (order != 0 && order == side && (best == kNotFound || compare(record(best), index) == -side)) best = index;
    }
    return best;
}

}  // namespace tarv::builtins
