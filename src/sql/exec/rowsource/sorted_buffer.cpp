#include "sql/exec/rowsource/sorted_buffer.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace tarv {

namespace {

/// Counts over positions 0 .. n-1, with prefix sums and the search for the k-th unit.
class Fenwick {
public:
    explicit Fenwick(size_t size, int32_t initial = 0) : tree_(size + 1, 0) {
        for (size_t i = 1; i <= size; ++i) {
            tree_[i] += initial;
            if (const size_t parent = i + (i & -i); parent <= size) tree_[parent] += tree_[i];
        }
    }

    void add(size_t position, int32_t amount) {
        for (size_t i = position + 1; i < tree_.size(); i += i & -i) tree_[i] += amount;
    }

    /// The sum over positions below `end`.
    int32_t prefix(size_t end) const {
        int32_t sum = 0;
        for (size_t i = end; i > 0; i -= i & -i) sum += tree_[i];
        return sum;
    }

    /// The position at which the prefix sum reaches `k` (at least 1).
    size_t find(int32_t k) const {
        size_t position = 0;
        size_t step = std::bit_floor(tree_.size() - 1);
        for (; step > 0; step >>= 1) {
            if (position + step < tree_.size() && tree_[position + step] < k) {
                position += step;
                k -= tree_[position];
            }
        }
        return position;
    }

private:
    std::vector<int32_t> tree_;
};

/// Where the binary search of a sorted array of `count` entries first meets one of the `equal` entries that start
/// at `lower`: only the ranks decide where it goes, so no key needs comparing.
size_t search_meets(size_t count, size_t lower, size_t equal) {
    size_t low = 0, high = count, middle = high / 2;
    while (low < high) {
        if (middle < lower) {
            low = middle + 1;
        } else if (middle >= lower + equal) {
            high = middle;
        } else {
            break;
        }
        middle = (low + high) / 2;
    }
    return middle;
}

}  // namespace

SQLSortedBuffer::SQLSortedBuffer(SQLSortedCompare compare, void* user_data, SQLSortedPrefetch prefetch)
    : compare_(compare), user_data_(user_data), prefetch_(prefetch), tree_(Less{compare, user_data}) {}

void SQLSortedBuffer::MergeSort(const std::vector<SQLSortedEntry>& entries, std::vector<size_t>& positions,
                                std::vector<uint8_t>& equal_before) const {
    const auto compare = [&](size_t a, size_t b) { return compare_(entries[a].key, entries[b], user_data_); };
    const size_t count = positions.size();
    equal_before.assign(count, 0);

    // Short runs first, by insertion: their rows lie close together, in the order of their arrival.
    constexpr size_t kRun = 16;
    for (size_t start = 0; start < count; start += kRun) {
        const size_t end = std::min(start + kRun, count);
        for (size_t k = start + 1; k < end; ++k) {
            const size_t moving = positions[k];
            size_t at = k;
            int order = 0;
            while (at > start && (order = compare(moving, positions[at - 1])) < 0) {
                positions[at] = positions[at - 1];
                equal_before[at] = equal_before[at - 1];
                --at;
            }
            positions[at] = moving;
            // The one it went in front of sorts strictly after it.
            if (at < k) equal_before[at + 1] = 0;
            equal_before[at] = at > start && order == 0;
        }
    }

    // Then merges, which compare rows from far apart: the owner may fetch the next ones ahead. Whether an entry
    // equals the one before it is known from the comparisons made: within a run it stays; after one taken from
    // the left run it is what that choice compared; after one taken from the right run it sorts strictly after.
    constexpr size_t kFar = 8, kNear = 4;
    const auto ahead = [&](size_t at, size_t end) {
        if (!prefetch_) return;
        if (at + kFar < end) prefetch_(entries[positions[at + kFar]].key, 0, user_data_);
        if (at + kNear < end) prefetch_(entries[positions[at + kNear]].key, 1, user_data_);
    };
    std::vector<size_t> merged(count);
    std::vector<uint8_t> merged_equal(count);
    for (size_t width = kRun; width < count; width *= 2) {
        for (size_t low = 0; low < count; low += 2 * width) {
            const size_t middle = std::min(low + width, count), high = std::min(low + 2 * width, count);
            size_t i = low, j = middle, out = low;
            enum Side { kNone, kLeft, kRight } last = kNone;
            int left_choice = 0;
            const auto emit = [&](size_t from, Side side) {
                merged_equal[out] = last == side ? equal_before[from] : (last == kLeft && left_choice == 0);
                merged[out++] = positions[from];
                last = side;
            };
            while (i < middle && j < high) {
                const int order = compare(positions[j], positions[i]);
                if (order < 0) {
                    emit(j++, kRight);
                    ahead(j, high);
                } else {
                    emit(i++, kLeft);
                    left_choice = order;
                    ahead(i, middle);
                }
            }
            while (i < middle) emit(i++, kLeft);
            while (j < high) emit(j++, kRight);
        }
        positions.swap(merged);
        equal_before.swap(merged_equal);
    }
}

void SQLSortedBuffer::AllowDuplicates() {
    if (duplicates_) return;
    if (!adopted_) ordered_.assign(tree_.begin(), tree_.end());
    tree_.clear();
    adopted_ = false;
    duplicates_ = true;
}

void SQLSortedBuffer::Insert(const SQLBufferHandle& key, const SQLBufferHandle& value) {
    if (duplicates_) {
        arrived_.push_back({key, value});
        return;
    }
    Unlist();
    const SQLSortedEntry entry{key, value};
    const auto place = tree_.lower_bound(entry);
    if (place != tree_.end() && compare_(key, *place, user_data_) == 0) throw SLExDuplicate();
    tree_.insert(place, entry);
}

SQLBufferHandle* SQLSortedBuffer::Find(const SQLBufferHandle& key) {
    SQLBufferHandle* const found = Search(key);
    if (!found) throw SLExNotExists();
    return found;
}

SQLBufferHandle* SQLSortedBuffer::Search(const SQLBufferHandle& key) {
    if (!Listed()) {
        const auto found = tree_.find({key, {}});
        if (found == tree_.end()) return nullptr;
        // The value takes no part in the order.
        return const_cast<SQLBufferHandle*>(&found->value);
    }
    Order();
    size_t low = 0, high = ordered_.size(), middle = high / 2;
    while (low < high) {
        const int c = compare_(key, ordered_[middle], user_data_);
        if (c == 0) return &ordered_[middle].value;
        if (c < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
        middle = (low + high) / 2;
    }
    return nullptr;
}

SQLBufferHandle* SQLSortedBuffer::Search(const SQLBufferHandle& key, Place& place) {
    place.at_.reset();
    if (duplicates_) return Search(key);
    Unlist();
    const auto at = tree_.lower_bound({key, {}});
    if (at != tree_.end() && compare_(key, *at, user_data_) == 0) return const_cast<SQLBufferHandle*>(&at->value);
    place.at_ = at;
    return nullptr;
}

void SQLSortedBuffer::InsertAt(const Place& place, const SQLBufferHandle& key, const SQLBufferHandle& value) {
    if (duplicates_ || !place.at_) {
        Insert(key, value);
        return;
    }
    // The entry goes just before the first that sorts after it; the tree checks that place with two comparisons.
    tree_.insert(*place.at_, {key, value});
}

void SQLSortedBuffer::Adopt(std::vector<SQLSortedEntry> entries) {
    if (duplicates_) {
        ordered_ = std::move(entries);
        arrived_.clear();
        return;
    }
    tree_.clear();
    ordered_ = std::move(entries);
    adopted_ = true;
}

void SQLSortedBuffer::Unlist() {
    if (!adopted_) return;
    // In order, each goes in behind the last with one comparison.
    for (const SQLSortedEntry& entry : ordered_) tree_.insert(tree_.end(), entry);
    ordered_.clear();
    adopted_ = false;
}

void SQLSortedBuffer::Clear() {
    adopted_ = false;
    tree_.clear();
    ordered_.clear();
    arrived_.clear();
}

int32_t SQLSortedBuffer::Count() const {
    return static_cast<int32_t>(Listed() ? ordered_.size() + arrived_.size() : tree_.size());
}

void SQLSortedBuffer::Order() {
    if (arrived_.empty()) return;
    // The entries in the order of their insertion: the ordered ones first, as if each had been appended behind its
    // equals, then those that arrived since.
    std::vector<SQLSortedEntry> entries;
    entries.reserve(ordered_.size() + arrived_.size());
    entries.insert(entries.end(), ordered_.begin(), ordered_.end());
    entries.insert(entries.end(), arrived_.begin(), arrived_.end());
    const size_t already = ordered_.size();
    const size_t count = entries.size();

    // Sort once to learn the groups of equal keys and their order.
    std::vector<size_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    std::vector<uint8_t> equal_before;
    MergeSort(entries, sorted, equal_before);
    std::vector<size_t> group_of(count);
    std::vector<size_t> group_start;
    for (size_t i = 0; i < count; ++i) {
        if (equal_before[i] == 0) group_start.push_back(i);
        group_of[sorted[i]] = group_start.size() - 1;
    }

    if (group_start.size() == count) {
        // No two keys are equal: the sorted order is the order.
        std::vector<SQLSortedEntry> result;
        result.reserve(count);
        for (const size_t i : sorted) result.push_back(entries[i]);
        ordered_ = std::move(result);
        arrived_.clear();
        return;
    }

    // Replay the insertions: each goes where the binary search would have met its equals, at a rank within its
    // group that depends only on how many entries were smaller, equal and present at the time.
    std::vector<int32_t> rank_in_group(count);
    std::vector<int32_t> present(group_start.size(), 0);
    Fenwick smaller(group_start.size());
    for (size_t t = 0; t < count; ++t) {
        const size_t group = group_of[t];
        const auto equal = static_cast<size_t>(present[group]);
        if (equal == 0 || t < already) {
            rank_in_group[t] = present[group];
        } else {
            const auto lower = static_cast<size_t>(smaller.prefix(group));
            rank_in_group[t] = static_cast<int32_t>(search_meets(t, lower, equal) - lower);
        }
        ++present[group];
        smaller.add(group, 1);
    }

    // The last insertion keeps its rank; every earlier one takes the free place of its rank among those left.
    std::vector<SQLSortedEntry> result(count);
    Fenwick free_places(count, 1);
    for (size_t t = count; t-- > 0;) {
        const size_t start = group_start[group_of[t]];
        const size_t place = free_places.find(free_places.prefix(start) + rank_in_group[t] + 1);
        result[place] = entries[t];
        free_places.add(place, -1);
    }
    ordered_ = std::move(result);
    arrived_.clear();
}

bool SQLSortedBufferIterator::First() {
    position_ = -1;
    if (buffer_.Listed()) {
        buffer_.Order();
        if (buffer_.ordered_.empty()) return false;
    } else {
        if (buffer_.tree_.empty()) return false;
        node_ = buffer_.tree_.begin();
    }
    position_ = 0;
    return true;
}

bool SQLSortedBufferIterator::Next() {
    if (position_ < 0) return false;
    if (position_ + 1 >= buffer_.Count()) {
        position_ = -1;
        return false;
    }
    ++position_;
    if (!buffer_.Listed()) ++node_;
    return true;
}

const SQLSortedEntry& SQLSortedBufferIterator::Current() const {
    return buffer_.Listed() ? buffer_.ordered_[static_cast<size_t>(position_)] : *node_;
}

}  // namespace tarv
