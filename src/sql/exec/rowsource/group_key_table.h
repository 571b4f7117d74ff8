// The grouping's index of groups whose keys are whole numbers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sql/exec/rowsource/sorted_buffer.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// The groups of a grouping whose key columns all hold whole numbers (INTEGER, DATE, INTERVAL DAYS, TIMESTAMP,
/// INTERVAL SECONDS), found through a hash of the numbers. Two such keys compare equal exactly when their numbers
/// and their NULLs are alike, so a lookup reads neither the ordered index nor the value stores of stored keys. The
/// groups stand in the order in which they were added until Ordered puts them into the grouping's order, once.
class SQLGroupKeyTable {
public:
    /// Key columns beyond this many are not hashed.
    static constexpr size_t kMaxColumns = 64;

    /// Whether a key column of `descriptor` holds numbers that this table can hash.
    static bool Holds(const ColumnDescriptor& descriptor);

    /// One type per key column, each of a descriptor that Holds; at most kMaxColumns.
    explicit SQLGroupKeyTable(std::vector<int32_t> types);

    /// Takes the key in `values`, one per column, as the one to look up. False, with nothing taken, when a value is
    /// neither NULL nor of its column's type: such a key cannot be hashed.
    bool Load(std::span<SQLValueStore* const> values) {
        // Every input row of a hashed grouping comes through here and through Find, which are inline for that. Keys
        // of one or two columns of 32 bits, the most common, are read without a loop or a test of each column's
        // width; they give the same words as the loop.
        switch (shape_) {
            case Shape::kOneNarrow: return LoadWords<1, true>(values.data());
            case Shape::kTwoNarrow: return LoadWords<2, true>(values.data());
            default: return LoadWords<0, false>(values.data());
        }
    }
    /// The number of the group whose key equals the loaded one (its place in Entries), or kMissing.
    static constexpr size_t kMissing = ~size_t{0};
    size_t Find() {
        const size_t mask = slots_.size() - 1;
        const uint64_t tag = probe_hash_ >> 32;
        const uint64_t* const slots = slots_.data();
        for (size_t slot = probe_hash_ & mask;; slot = (slot + 1) & mask) {
            const uint64_t held = slots[slot];
            if (held == 0) {
                place_ = slot;
                return kMissing;
            }
            const size_t group = (held & 0xffffffffULL) - 1;
            if ((held >> 32) == tag && Matches(group)) return group;
        }
    }
    /// Adds a group of the loaded key, which the last Find missed.
    void Add(const SQLSortedEntry& entry);
    size_t Count() const { return entries_.size(); }
    /// The entries in the order in which they were added.
    const std::vector<SQLSortedEntry>& Entries() const { return entries_; }
    /// The entries in the order of the grouping's key comparison: column by column, `order` giving 1 for ascending
    /// and -1 for descending, a NULL after every number when `nulls_after`, else before, the first difference
    /// deciding.
    std::vector<SQLSortedEntry> Ordered(std::span<const int> order, bool nulls_after) const;
    /// Forgets every group, keeping the memory.
    void Clear();

private:
    static constexpr uint64_t kHashStart = 0x9e3779b97f4a7c15ULL;

    static bool IsWide(int32_t type) { return type == QUARL_TIMESTAMP || type == QUARL_INTERVAL_SECONDS; }
    static uint64_t HashStep(uint64_t hash, int64_t word) {
        return (hash ^ static_cast<uint64_t>(word)) * 0x100000001b3ULL;
    }
    static uint64_t Mixed(uint64_t bits) {
        // The upper half, the tag, depends on every bit of the key after a multiplication; folded into the lower
        // half, which chooses the slot, it spreads keys that differ only in their high bits.
        bits *= 0xff51afd7ed558ccdULL;
        return bits ^ (bits >> 32);
    }

    /// How Load reads a key: a column or two of 32 bits each, or any key.
    enum class Shape : uint8_t { kOneNarrow, kTwoNarrow, kAny };

    /// Reads the key of `values`: kColumns of them when it is not 0, else one per column; kNarrow when every column
    /// is of 32 bits.
    template <size_t kColumns, bool kNarrow>
    bool LoadWords(SQLValueStore* const* values) {
        const size_t columns = kColumns != 0 ? kColumns : types_.size();
        const int32_t* const types = types_.data();
        int64_t* const probe = probe_.data();
        uint64_t nulls = 0;
        uint64_t hash = kHashStart;
        for (size_t i = 0; i < columns; ++i) {
            const SQLValueStore& value = *values[i];
            const int32_t type = types[i];
            int64_t word = 0;
            if (value.GetType() == type && !value.IsNull()) {
                word = !kNarrow && IsWide(type) ? value.GetTimestamp() : value.GetInteger();
            } else if (value.IsNullValue()) {
                nulls |= uint64_t{1} << i;
            } else {
                return false;
            }
            probe[i] = word;
            hash = HashStep(hash, word);
        }
        probe[columns] = static_cast<int64_t>(nulls);
        probe_hash_ = Mixed(HashStep(hash, static_cast<int64_t>(nulls)));
        return true;
    }

    const int64_t* KeyOf(size_t group) const { return &words_[group * stride_]; }
    uint64_t HashOf(const int64_t* key) const;
    bool Matches(size_t group) const {
        // Keys are a few words: a loop beats a call of memcmp, and one test at its end the tests of each word, as a
        // tag that matches almost always belongs to the key. A key has a column and its word of NULLs at least.
        const int64_t* key = KeyOf(group);
        const int64_t* probe = probe_.data();
        const auto word = [&](size_t i) { return static_cast<uint64_t>(key[i] ^ probe[i]); };
        uint64_t differs = word(0) | word(1);
        if (stride_ == 3) {
            differs |= word(2);
        } else {
            for (size_t i = 2; i < stride_; ++i) differs |= word(i);
        }
        return differs == 0;
    }
    /// Doubles the slots and puts every group into them again.
    void Grow();

    std::vector<int32_t> types_;
    Shape shape_ = Shape::kAny;
    size_t stride_;               // the numbers of a key, then a word of NULL bits
    std::vector<int64_t> probe_;  // the loaded key
    uint64_t probe_hash_ = 0;
    size_t place_ = 0;                     // where the last Find stopped at an empty slot
    std::vector<uint64_t> slots_;          // 0 free, else the hash's upper half and the group's number plus 1
    std::vector<int64_t> words_;           // the keys of the groups, one after another
    std::vector<SQLSortedEntry> entries_;  // per group, the handles of its key and its values
};

}  // namespace tarv
