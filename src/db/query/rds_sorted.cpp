/*
 * Keeps a result set in key order without moving its rows: new rows go to the end of the storage,
 * and the index lists their physical numbers in order. rds_insert_sorted() only appends and notes
 * in unsorted_from where the unordered part begins; searches, positional inserts and deletions
 * first call rds_order_pending_rows(), which sorts that part in runs and merges it with the rest.
 * Deletion works on the index alone, first by a mark and then by compaction, so that storage can
 * hold more rows than tot_entry counts. Searches and sorting share the set's buffers, so a row
 * found there lasts only until the next such call.
 */
#include "db/query/rds_sorted.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace tarv {
namespace {

// Stands in the index for a deleted row until rds_compact_index() removes it.
constexpr int32_t kDeletedEntry = std::numeric_limits<int32_t>::max();

int rds_compare_col(const qp_rds& set, size_t column, ConstRow a, ConstRow b, ConstRow a_bitmap, ConstRow b_bitmap) {
    if (!a_bitmap.empty()) {
        // A column outside the set has the code -1 in both rows, which are then equal in it.
        const auto number = static_cast<int32_t>(column);
        const int a_state = rds_column_state(a_bitmap, number, set.columns.size());
        const int b_state = rds_column_state(b_bitmap, number, set.columns.size());
        // The value bytes count only when both states are 0. Two rows with the same other state
        // are equal here, whatever their bytes hold.
        if (a_state != 0 || b_state != 0) return a_state - b_state;
    }
    return rds_compare_values(set.columns[column], a, b);
}

size_t key_count(const qp_rds& set, const RdsKeys& keys) {
    return keys.empty() ? set.columns.size() : keys.size();
}

// Keys count columns from 1, and a negative key sorts its column in descending order: with key -2,
// a row that is lower in the second column gives 1 and so goes behind. Without keys, all columns
// are compared in ascending order.
int compare_by_keys(const qp_rds& set, const RdsKeys& keys, ConstRow a, ConstRow b, ConstRow a_bitmap,
                    ConstRow b_bitmap) {
    const size_t count = key_count(set, keys);
    for (size_t i = 0; i < count; ++i) {
        const int key = keys.empty() ? static_cast<int>(i + 1) : keys[i];
        const int order = rds_compare_col(set, static_cast<size_t>(std::abs(key) - 1), a, b, a_bitmap, b_bitmap);
        if (order != 0) return (order < 0) == (key < 0) ? 1 : -1;
    }
    return 0;
}

/// A row as it is stored: its bitmap, if it has one, follows it.
std::optional<ConstRow> stored_row(qp_rds& set, int32_t physical, Row buffer) {
    return set.storage.view(static_cast<size_t>(physical) * set.reduce_size, buffer);
}

bool require_sorted(const qp_rds& set) {
    if (!set.is_sorted()) qp_illegal_condition("qp_rds");
    return set.is_sorted();
}

/// The rows in storage, which include those that were deleted from the index.
int32_t stored_rows(const qp_rds& set) {
    return set.reduce_size == 0 ? set.tot_entry : static_cast<int32_t>(set.storage.size() / set.reduce_size);
}

/// The most bytes of rows that are sorted in memory at once.
constexpr size_t kSortRunBytes = size_t{1} << 20;

/// A row of the set in memory, with the order of its addition.
struct HeldRow {
    ConstRow bytes;
    size_t added;
};

/// Whether `a` goes before `b`: by the sort keys, and of equal rows the one added later first.
bool goes_before(const qp_rds& set, ConstRow a, size_t a_added, ConstRow b, size_t b_added) {
    const int order = compare_by_keys(set, set.sort_keys, a.first(set.row_size), b.first(set.row_size),
                                      a.subspan(set.row_size), b.subspan(set.row_size));
    // This agrees with rds_binary_search(), which gives the position of the first equal row, so a
    // row inserted there also lands ahead of its equals.
    return order != 0 ? order < 0 : a_added > b_added;
}

/// Sorts the rows stored at `places`, which rise. Either the places are put in the order of their rows, or the rows
/// are written back in their order, so that the run is read in sequence.
bool sort_run(qp_rds& set, std::vector<int32_t>& places, size_t first_added, bool write_back) {
    // Allocated in full before the loop, since each HeldRow points into it.
    std::vector<char> bytes(places.size() * set.reduce_size);
    std::vector<HeldRow> rows;
    rows.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const Row row = Row(bytes).subspan(i * set.reduce_size, set.reduce_size);
        if (!set.storage.read(static_cast<size_t>(places[i]) * set.reduce_size, row)) return false;
        rows.push_back({row, first_added + i});
    }
    std::ranges::sort(
        rows, [&](const HeldRow& a, const HeldRow& b) { return goes_before(set, a.bytes, a.added, b.bytes, b.added); });
    if (!write_back) {
        std::vector<int32_t> ordered;
        ordered.reserve(places.size());
        // `added` leads back to the row's old place: if places 7, 8, 9 hold rows whose order is
        // third, first, second, the result is 9, 7, 8.
        for (const HeldRow& row : rows) ordered.push_back(places[row.added - first_added]);
        places = std::move(ordered);
        return true;
    }
    // Here the places stay as they are and the rows move: the lowest row goes to the lowest place.
    // The merge then reads each run's rows at rising places.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!set.storage.write(static_cast<size_t>(places[i]) * set.reduce_size, rows[i].bytes)) return false;
    }
    return true;
}

/// One sorted sequence of stored rows, read from its front.
class Run {
public:
    Run(std::vector<int32_t> places, size_t order) : places_(std::move(places)), order_(order) {}

    // Reads the front row into the run's own buffer, so that the merge can hold one row of each
    // run at a time. It has to follow each pop(), as front() still shows the old row until then.
    // At the end it reads nothing and succeeds.
    bool load(qp_rds& set) {
        if (at_end()) return true;
        front_.resize(set.reduce_size);
        return set.storage.read(static_cast<size_t>(places_[next_]) * set.reduce_size, front_);
    }
    bool at_end() const { return next_ == places_.size(); }
    ConstRow front() const { return front_; }
    int32_t place() const { return places_[next_]; }
    size_t order() const { return order_; }  // a higher one was added later
    void pop() { ++next_; }

private:
    std::vector<int32_t> places_;
    size_t next_ = 0;
    size_t order_;
    std::vector<char> front_;
};

/// Merges sorted runs into one sequence of places; of equal rows, those of a later run go first.
std::optional<std::vector<int32_t>> merge_runs(qp_rds& set, std::vector<Run>& runs) {
    // The arguments are swapped because the standard heap keeps its greatest element on top, and
    // the merge needs the row that goes first.
    const auto later = [&](const Run* a, const Run* b) {
        return goes_before(set, b->front(), b->order(), a->front(), a->order());
    };
    std::vector<Run*> heap;
    for (Run& run : runs) {
        if (!run.load(set)) return std::nullopt;
        if (!run.at_end()) heap.push_back(&run);
    }
    std::ranges::make_heap(heap, later);
    std::vector<int32_t> merged;
    while (!heap.empty()) {
        std::ranges::pop_heap(heap, later);
        // pop_heap() has moved this run to the back, outside the heap, where its front may change
        // without breaking the heap order. It then goes back in with its new row, or is dropped
        // when used up.
        Run& run = *heap.back();
        merged.push_back(run.place());
        run.pop();
        if (!run.load(set)) return std::nullopt;
        if (run.at_end()) {
            heap.pop_back();
        } else {
            std::ranges::push_heap(heap, later);
        }
    }
    return merged;
}

}  // namespace

// Brings the rows added since unsorted_from into order and rebuilds the index. A single run with
// nothing sorted before it becomes the index directly; otherwise the runs are merged.
bool rds_order_pending_rows(qp_rds& set) {
    if (!set.unsorted_from) return true;
    const auto from = static_cast<size_t>(*std::exchange(set.unsorted_from, std::nullopt));
    const std::vector<int32_t> entries = set.index.entries();
    const std::span<const int32_t> added = std::span(entries).subspan(from);
    // With rows of 100 bytes a run holds 10485 of them. The inner maximum prevents a division by
    // zero, and the outer one gives a row longer than the limit a run of its own.
    const size_t run_rows = std::max<size_t>(1, kSortRunBytes / std::max<size_t>(set.reduce_size, 1));
    const bool in_one_run = added.size() <= run_rows;

    std::vector<Run> runs;
    // The rows already in order form the run of order 0, below those of the added runs, so that
    // added rows go ahead of older equal ones.
    if (from > 0)
        runs.emplace_back(std::vector<int32_t>(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(from)), 0);
    for (size_t start = 0; start < added.size(); start += run_rows) {
        std::vector<int32_t> places(added.begin() + static_cast<ptrdiff_t>(start),
                                    added.begin() + static_cast<ptrdiff_t>(std::min(start + run_rows, added.size())));
        if (!sort_run(set, places, start, !in_one_run)) return false;
        if (from == 0 && in_one_run) {
            set.index.assign(places);
            return true;
        }
        runs.emplace_back(std::move(places), runs.size() + 1);
    }
    const std::optional<std::vector<int32_t>> merged = merge_runs(set, runs);
    if (!merged) return false;
    set.index.assign(*merged);
    return true;
}

int rds_compare_rows(const qp_rds& set, const RdsKeys& keys, ConstRow a, ConstRow b, ConstRow a_bitmap,
                     ConstRow b_bitmap) {
    // The key's states are compared with the row's, which it must then have: without them each key column is
    // equal, and the caller at fault. The set's own rows always come with both, or neither.
    if (!a_bitmap.empty() && b_bitmap.empty()) {
        for (size_t i = 0; i < key_count(set, keys); ++i) qp_illegal_condition("qp_rds");
        return 0;
    }
    return compare_by_keys(set, keys, a, b, a_bitmap, b_bitmap);
}

// Returns kYes with the position of the first equal row, whose bytes are then in row_buffer, or
// kNo with the position where the key would be inserted. The key's bitmap is made from the current
// column states, which the caller must therefore set before the call.
RdsPosition rds_binary_search(qp_rds& set, ConstRow key, const RdsKeys& keys) {
    if (!require_sorted(set) || !rds_order_pending_rows(set)) return {QpResult::kError, 0};
    std::string key_bitmap(size_t{set.reduce_size} - set.row_size, '\0');
    if (set.has_bitmaps()) rds_make_state_bitmap(set.columns, key_bitmap);

    int32_t low = 0;
    int32_t high = set.tot_entry;
    std::optional<int32_t> equal_row;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const int32_t physical = set.index[static_cast<size_t>(middle)];
        const auto row = stored_row(set, physical, set.scratch);
        if (!row) return {QpResult::kError, 0};
        const int order = compare_by_keys(set, keys, key, *row, key_bitmap, row->subspan(set.row_size));
        // An equal row also lowers `high`, so the search goes on to the left. With equal rows at 3
        // to 5 of 8, it tries 4, 2 and 3 and ends at 3; the last equal row seen is the one at
        // `low`.
        if (order == 0) equal_row = physical;
        if (order > 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (!equal_row) return {QpResult::kNo, low};
    // Read again, because scratch holds the last row tried, which need not be the equal one.
    const bool read = set.storage.read(static_cast<size_t>(*equal_row) * set.reduce_size, set.row_buffer);
    return {read ? QpResult::kYes : QpResult::kError, low};
}

// Inserts before the row at `position`, where tot_entry means the end, or overwrites the row
// there. Replacing leaves the index alone, so the set stays in order only if the new row sorts
// into the same place.
bool rds_insert_at(qp_rds& set, ConstRow row, int32_t position, bool replace) {
    if (!require_sorted(set) || !rds_order_pending_rows(set)) return false;
    if (position < 0 || position > set.tot_entry - (replace ? 1 : 0)) {
        qp_error("InsIdx too large (rds->tot_entry %d ins_idx %d)\n", set.tot_entry, position);
        return false;
    }
    if (replace) return rds_write_row_at(set, set.index[static_cast<size_t>(position)], row);

    const int32_t physical = stored_rows(set);
    // The row is written before the index and the counts change, so a failed write leaves both as
    // they were.
    if (!rds_write_row_at(set, physical, row)) return false;
    set.index.insert(static_cast<size_t>(position), physical);
    set.cur_entry = ++set.tot_entry;
    return true;
}

bool rds_insert_sorted(qp_rds& set, ConstRow row) {
    if (!require_sorted(set)) return false;
    const int32_t physical = stored_rows(set);
    if (!rds_write_row_at(set, physical, row)) return false;
    // Only the first pending row sets this: after 10 ordered rows, three additions leave it at 10.
    if (!set.unsorted_from) set.unsorted_from = set.tot_entry;
    set.index.insert(set.index.size(), physical);
    set.cur_entry = ++set.tot_entry;
    return true;
}

// A row whose sort keys are already present is not added, yet counts as success. False means that
// the search or the insertion failed.
bool rds_insert_distinct(qp_rds& set, ConstRow row) {
    const auto [found, position] = rds_binary_search(set, row, set.sort_keys);
    return found == QpResult::kYes || (found == QpResult::kNo && rds_insert_at(set, row, position));
}

bool rds_insert_distinct_value(qp_rds& set, ConstRow row) {
    if (!set.has_bitmaps() && set.columns.front().state != RdsState::kValue) return true;
    return rds_insert_distinct(set, row);
}

// cur_entry counts from 1 and positions from 0. Without a current row the position is -1, which
// rds_insert_at() refuses.
bool rds_rewrite_current(qp_rds& set, ConstRow row) {
    return rds_insert_at(set, row, set.cur_entry - 1, true);
}

// Leaves tot_entry and the positions of the other rows unchanged, so a caller can mark rows while
// walking the set and call rds_compact_index() once afterwards.
void rds_mark_current_deleted(qp_rds& set) {
    if (require_sorted(set) && rds_order_pending_rows(set) && set.cur_entry > 0)
        set.index[static_cast<size_t>(set.cur_entry - 1)] = kDeletedEntry;
}

void rds_compact_index(qp_rds& set) {
    if (!require_sorted(set) || !rds_order_pending_rows(set)) return;
    std::vector<int32_t> entries = set.index.entries();
    std::erase(entries, kDeletedEntry);
    set.index.assign(entries);
    set.tot_entry = static_cast<int32_t>(entries.size());
    // If the last of five rows was current and one row is removed, the current entry becomes 4.
    set.cur_entry = std::min(set.cur_entry, set.tot_entry);
}

void rds_delete_entry(qp_rds& set, int32_t position) {
    if (!require_sorted(set) || !rds_order_pending_rows(set) || position < 0 || position >= set.tot_entry) return;
    set.index[static_cast<size_t>(position)] = kDeletedEntry;
    rds_compact_index(set);
}

// Sorts the whole index anew by the sort keys, pending rows included, which is why unsorted_from
// is dropped first. Equal rows keep their present order.
bool rds_sort_index(qp_rds& set) {
    if (!require_sorted(set)) return false;
    set.unsorted_from.reset();
    std::vector<int32_t> entries = set.index.entries();
    bool readable = true;
    const auto rds_index_compare = [&](int32_t a, int32_t b) {
        // The two rows need separate buffers, as both must be there for the comparison. After a
        // failed read, each further comparison answers false without reading, and the old index is
        // kept.
        readable = readable && set.storage.read(static_cast<size_t>(a) * set.reduce_size, set.row_buffer);
        const auto second = readable ? stored_row(set, b, set.scratch) : std::nullopt;
        readable = second.has_value();
        const ConstRow first = set.row_buffer;
        return readable && compare_by_keys(set, set.sort_keys, first, *second, first.subspan(set.row_size),
                                           second->subspan(set.row_size)) < 0;
    };
    std::ranges::stable_sort(entries, rds_index_compare);
    if (readable) set.index.assign(entries);
    return readable;
}

}  // namespace tarv
