#include "db/query/rds_sorted.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tarv {
namespace {

constexpr int32_t kDeletedEntry = std::numeric_limits<int32_t>::max();

int rds_compare_col(const qp_rds& set, size_t column, ConstRow a, ConstRow b, ConstRow a_bitmap, ConstRow b_bitmap) {
    if (!a_bitmap.empty()) {
        const unsigned a_state = rds_column_state(a_bitmap, column);
        const unsigned b_state = rds_column_state(b_bitmap, column);
        if (a_state != 0 || b_state != 0) return static_cast<int>(a_state) - static_cast<int>(b_state);
    }
    return rds_compare_values(set.columns[column], a, b);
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

}  // namespace

int rds_compare_rows(const qp_rds& set, const RdsKeys& keys, ConstRow a, ConstRow b, ConstRow a_bitmap,
                     ConstRow b_bitmap) {
    const size_t count = keys.empty() ? set.columns.size() : keys.size();
    for (size_t i = 0; i < count; ++i) {
        const int key = keys.empty() ? static_cast<int>(i + 1) : keys[i];
        const int order = rds_compare_col(set, static_cast<size_t>(std::abs(key) - 1), a, b, a_bitmap, b_bitmap);
        if (order != 0) return (order < 0) == (key < 0) ? 1 : -1;
    }
    return 0;
}

RdsPosition rds_binary_search(qp_rds& set, ConstRow key, const RdsKeys& keys) {
    if (!require_sorted(set)) return {QpResult::kError, 0};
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
        const int order = rds_compare_rows(set, keys, key, *row, key_bitmap, row->subspan(set.row_size));
        if (order == 0) equal_row = physical;
        if (order > 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (!equal_row) return {QpResult::kNo, low};
    const bool read = set.storage.read(static_cast<size_t>(*equal_row) * set.reduce_size, set.row_buffer);
    return {read ? QpResult::kYes : QpResult::kError, low};
}

bool rds_insert_at(qp_rds& set, ConstRow row, int32_t position, bool replace) {
    if (!require_sorted(set)) return false;
    if (position < 0 || position > set.tot_entry - (replace ? 1 : 0)) {
        qp_error("InsIdx too large (rds->tot_entry %d ins_idx %d)\n", set.tot_entry, position);
        return false;
    }
    if (replace) return rds_write_row_at(set, set.index[static_cast<size_t>(position)], row);

    const int32_t physical = stored_rows(set);
    if (!rds_write_row_at(set, physical, row)) return false;
    set.index.insert(static_cast<size_t>(position), physical);
    set.cur_entry = ++set.tot_entry;
    return true;
}

bool rds_insert_sorted(qp_rds& set, ConstRow row) {
    const auto [found, position] = rds_binary_search(set, row, set.sort_keys);
    return found != QpResult::kError && rds_insert_at(set, row, position);
}

bool rds_insert_distinct(qp_rds& set, ConstRow row) {
    const auto [found, position] = rds_binary_search(set, row, set.sort_keys);
    return found == QpResult::kYes || (found == QpResult::kNo && rds_insert_at(set, row, position));
}

bool rds_insert_distinct_value(qp_rds& set, ConstRow row) {
    if (!set.has_bitmaps() && set.columns.front().state != RdsState::kValue) return true;
    return rds_insert_distinct(set, row);
}

bool rds_rewrite_current(qp_rds& set, ConstRow row) {
    return rds_insert_at(set, row, set.cur_entry - 1, true);
}

void rds_mark_current_deleted(qp_rds& set) {
    if (require_sorted(set) && set.cur_entry > 0) set.index[static_cast<size_t>(set.cur_entry - 1)] = kDeletedEntry;
}

void rds_compact_index(qp_rds& set) {
    if (!require_sorted(set)) return;
    std::vector<int32_t> entries = set.index.entries();
    std::erase(entries, kDeletedEntry);
    set.index.assign(entries);
    set.tot_entry = static_cast<int32_t>(entries.size());
    set.cur_entry = std::min(set.cur_entry, set.tot_entry);
}

void rds_delete_entry(qp_rds& set, int32_t position) {
    if (!require_sorted(set) || position < 0 || position >= set.tot_entry) return;
    set.index[static_cast<size_t>(position)] = kDeletedEntry;
    rds_compact_index(set);
}

bool rds_sort_index(qp_rds& set) {
    if (!require_sorted(set)) return false;
    std::vector<int32_t> entries = set.index.entries();
    bool readable = true;
    const auto rds_index_compare = [&](int32_t a, int32_t b) {
        readable = readable && set.storage.read(static_cast<size_t>(a) * set.reduce_size, set.row_buffer);
        const auto second = readable ? stored_row(set, b, set.scratch) : std::nullopt;
        readable = second.has_value();
        const ConstRow first = set.row_buffer;
        return readable && rds_compare_rows(set, set.sort_keys, first, *second, first.subspan(set.row_size),
                                            second->subspan(set.row_size)) < 0;
    };
    std::ranges::stable_sort(entries, rds_index_compare);
    if (readable) set.index.assign(entries);
    return readable;
}

}  // namespace tarv
