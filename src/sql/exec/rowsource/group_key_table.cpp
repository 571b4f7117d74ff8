#include "sql/exec/rowsource/group_key_table.h"

#include <algorithm>
#include <numeric>

namespace tarv {

namespace {

constexpr size_t kInitialSlots = 1024;

}  // namespace

bool SQLGroupKeyTable::Holds(const ColumnDescriptor& descriptor) {
    switch (descriptor.type) {
        case QUARL_INTEGER:
        case QUARL_DATE:
        case QUARL_INTERVAL_DAYS:
        case QUARL_TIMESTAMP:
        case QUARL_INTERVAL_SECONDS: return descriptor.depth == 1;
        default: return false;
    }
}

SQLGroupKeyTable::SQLGroupKeyTable(std::vector<int32_t> types)
    : types_(std::move(types)), stride_(types_.size() + 1), probe_(stride_, 0), slots_(kInitialSlots, 0) {
    const bool narrow = std::ranges::none_of(types_, &SQLGroupKeyTable::IsWide);
    shape_ = !narrow || types_.size() > 2 ? Shape::kAny : (types_.size() == 1 ? Shape::kOneNarrow : Shape::kTwoNarrow);
}

uint64_t SQLGroupKeyTable::HashOf(const int64_t* key) const {
    uint64_t hash = kHashStart;
    for (size_t i = 0; i < stride_; ++i) hash = HashStep(hash, key[i]);
    return Mixed(hash);
}

void SQLGroupKeyTable::Add(const SQLSortedEntry& entry) {
    // At most half the slots in use keeps the runs of a search short.
    if (2 * (entries_.size() + 1) > slots_.size()) {
        Grow();
        Find();
    }
    const uint64_t number = entries_.size() + 1;
    slots_[place_] = (probe_hash_ >> 32) << 32 | number;
    words_.insert(words_.end(), probe_.begin(), probe_.end());
    entries_.push_back(entry);
}

void SQLGroupKeyTable::Grow() {
    std::vector<uint64_t> slots(slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (size_t group = 0; group < entries_.size(); ++group) {
        const uint64_t hash = HashOf(KeyOf(group));
        size_t slot = hash & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = (hash >> 32) << 32 | (group + 1);
    }
    slots_ = std::move(slots);
}

std::vector<SQLSortedEntry> SQLGroupKeyTable::Ordered(std::span<const int> order, bool nulls_after) const {
    // Each column of a key becomes a number of 33 or 65 bits that sorts as the column does: the NULL's rank above the
    // number with its sign bit flipped, every bit inverted where the column descends. A key is those numbers one
    // after another, so keys sort as big unsigned numbers.
    const size_t columns = types_.size();
    const size_t count = entries_.size();
    size_t bits = 0;
    for (const int32_t type : types_) bits += IsWide(type) ? 65 : 33;
    const auto column_number = [&](const int64_t* key, size_t i, uint64_t& rank, uint64_t& number) {
        const bool null = (static_cast<uint64_t>(key[columns]) >> i & 1) != 0;
        const bool descending = order[i] < 0;
        rank = (null == nulls_after) != descending ? 1 : 0;
        const auto value = static_cast<uint64_t>(key[i]);
        number = null ? 0 : (IsWide(types_[i]) ? value ^ uint64_t{1} << 63 : (value & 0xffffffffULL) ^ 0x80000000ULL);
        if (descending) number = ~number & (IsWide(types_[i]) ? ~uint64_t{0} : 0xffffffffULL);
    };
    std::vector<uint32_t> groups(count);
    if (bits + 32 <= 128) {
        // Most keys fit, with the group's number below them, into one 128-bit number.
        using Wide = unsigned __int128;
        std::vector<Wide> sortable(count);
        for (size_t group = 0; group < count; ++group) {
            const int64_t* key = KeyOf(group);
            Wide packed = 0;
            for (size_t i = 0; i < columns; ++i) {
                uint64_t rank, number;
                column_number(key, i, rank, number);
                packed = (packed << 1 | rank) << (IsWide(types_[i]) ? 64 : 32) | number;
            }
            sortable[group] = packed << 32 | group;
        }
        // Groups often arrive in their order or in two runs of it (a rotation, say: the rows were read by another
        // key that cycles through the groups), which one pass finds and one merge joins; otherwise nearly so,
        // which a merge sort takes in its stride and which can drive quicksort's pivots to their worst.
        const auto second_run = std::is_sorted_until(sortable.begin(), sortable.end());
        if (std::is_sorted(second_run, sortable.end())) {
            std::inplace_merge(sortable.begin(), second_run, sortable.end());
        } else {
            std::stable_sort(sortable.begin(), sortable.end());
        }
        for (size_t at = 0; at < count; ++at) groups[at] = static_cast<uint32_t>(sortable[at]);
    } else {
        std::vector<uint64_t> sortable(count * 2 * columns);
        for (size_t group = 0; group < count; ++group) {
            const int64_t* key = KeyOf(group);
            uint64_t* out = &sortable[group * 2 * columns];
            for (size_t i = 0; i < columns; ++i) column_number(key, i, out[2 * i], out[2 * i + 1]);
        }
        std::iota(groups.begin(), groups.end(), uint32_t{0});
        std::stable_sort(groups.begin(), groups.end(), [&](uint32_t a, uint32_t b) {
            const uint64_t* x = &sortable[a * 2 * columns];
            const uint64_t* y = &sortable[b * 2 * columns];
            return std::lexicographical_compare(x, x + 2 * columns, y, y + 2 * columns);
        });
    }
    std::vector<SQLSortedEntry> ordered;
    ordered.reserve(count);
    for (const uint32_t group : groups) ordered.push_back(entries_[group]);
    return ordered;
}

void SQLGroupKeyTable::Clear() {
    if (entries_.empty()) return;
    // The next execution of a statement most often makes as many groups again: the slots keep their number, as the
    // keys and the entries keep their room, and it need not grow them again group by group.
    std::fill(slots_.begin(), slots_.end(), 0);
    words_.clear();
    entries_.clear();
}

}  // namespace tarv
