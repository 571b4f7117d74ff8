// Packed rows. A row is its number (4 bytes, from 1) and then an entry for each column that differs from the
// row before: the column's number (2 bytes, from 1), its state (1 byte) and, for a value, the value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "db/query/rds.h"
#include "util/bytes.h"
#include "util/padding.h"

namespace tarv {

/// The length of a row that repeats the row before.
inline constexpr size_t kShortestPackedRow = 7;

/// The row's number, which begins a packed row.
inline constexpr size_t kPackedRowNumberSize = 4;

/// The column's number and the state that begin each entry.
inline constexpr size_t kPackedEntryHeadSize = 3;

/// Added to an entry's state byte.
inline constexpr uint8_t kPackedLastEntry = 0x10;
inline constexpr uint8_t kPackedUnchangedRow = 0x20;

constexpr bool rds_is_state(RdsState state) {
    using enum RdsState;
    return state == kValue || state == kClear || state == kNull || state == kUnref;
}

/// Whether a packed row leaves out the padding at the end of a column's value, and what that padding is.
constexpr bool rds_is_trimmed(RdsType type) {
    return type == RdsType::kPackedText || type == RdsType::kPackedRaw;
}

constexpr char rds_padding_of(RdsType type) {
    return type == RdsType::kPackedText ? ' ' : '\0';
}

size_t rds_longest_packed_row(std::span<const rds_column> columns, size_t row_size);

/// Packs the set's next row into `set.packed_row`, and remembers it for the row after.
ConstRow rds_pack_row(qp_rds& set, ConstRow row);

/// Packs the set's next row a column at a time, for a caller whose values do not lie in one row, and remembers it
/// for the row after, as rds_pack_row() does. Every column is given once, in order, after its state is set; the
/// value is read only when the state is kValue, and then holds the column's length() bytes.
///
/// What the packer reads for each column is taken from the set once a row, and its writing position is its own:
/// every member is inline, so that a packer made as a local, whose address is never taken, lives in registers,
/// where the bytes that it writes cannot overwrite what it reads. The set's vectors keep their sizes until finish().
class RdsRowPacker {
public:
    explicit RdsRowPacker(qp_rds& set);

    /// The columns of the set, whose states the caller sets before it gives each.
    rds_column* columns() const { return columns_; }

    void column(size_t number, std::string_view value);

    /// The packed row, which lives in `set.packed_row` until the next row is packed.
    ConstRow finish();

private:
    template <class T>
    static char* put(char* out, T value) {
        store_big_endian(out, value);
        return out + sizeof(T);
    }

    /// Makes room for the row in `set.packed_row` and writes its number, which comes first. The room and the
    /// previous row's states are sized again only when the set's columns change in number.
    static char* begin_row(qp_rds& set);
    static void size_for_columns(qp_rds& set);

    const bool whole_row_;  // taken before begin_row() clears it
    char* const start_;
    rds_column* const columns_;
    RdsState* const states_;
    char* const previous_;
    char* out_;
    char* last_state_ = nullptr;
};

[[gnu::always_inline]] inline char* RdsRowPacker::begin_row(qp_rds& set) {
    if (set.previous_states.size() != set.columns.size() || set.packed_row.empty()) size_for_columns(set);
    set.packs_whole_row = false;
    put<int32_t>(set.packed_row.data(), set.tot_entry + 1);
    return set.packed_row.data();
}

[[gnu::always_inline]] inline RdsRowPacker::RdsRowPacker(qp_rds& set)
    : whole_row_(set.packs_whole_row),
      start_(begin_row(set)),
      columns_(set.columns.data()),
      states_(set.previous_states.data()),
      previous_(set.previous_row.data()),
      out_(start_ + kPackedRowNumberSize) {}

[[gnu::always_inline]] inline void RdsRowPacker::column(size_t number, std::string_view value) {
    const rds_column& column = columns_[number];
    const RdsState state = column.state;
    const bool has_value = state == RdsState::kValue;
    char* previous = previous_ + column.offset;
    const size_t size = value.size();  // the column's length() for a value
    // The reader has the state and the value from the row before.
    if (!whole_row_ && states_[number] == state && (!has_value || same_bytes(value.data(), previous, size))) return;
    states_[number] = state;
    char* out = put<uint16_t>(out_, static_cast<uint16_t>(number + 1));
    last_state_ = out;
    *out++ = static_cast<char>(state);
    if (has_value) {
        const RdsType type = column.type;
        move_bytes(previous, value.data(), size);
        if (rds_is_trimmed(type)) {
            value = without_trailing(value.substr(0, size), rds_padding_of(type));
            out = put<uint16_t>(out, static_cast<uint16_t>(value.size()));
        }
        const size_t written = std::min(value.size(), size);
        move_bytes(out, value.data(), written);
        out += written;
    }
    out_ = out;
}

[[gnu::always_inline]] inline ConstRow RdsRowPacker::finish() {
    if (last_state_) {
        *last_state_ |= kPackedLastEntry;
    } else {
        out_ = put<uint16_t>(out_, 1);
        *out_++ = static_cast<char>(kPackedUnchangedRow | kPackedLastEntry);
    }
    return {start_, static_cast<size_t>(out_ - start_)};
}

/// Walks the entries of one packed row, which may have come from outside.
class PackedRowReader {
public:
    struct Entry {
        size_t column;  // from 0
        RdsState state;
        std::string_view value;  // as stored: it may lack its padding
    };

    /// `bytes` begins with the row, and may go on behind it.
    PackedRowReader(std::span<const rds_column> columns, ConstRow bytes);

    /// 0 marks the end of the rows.
    uint32_t row_number() const { return row_number_; }

    /// False after the last entry, and when the row is malformed. Inline, as it runs for each entry of each row
    /// that a client unpacks.
    bool next(Entry& entry);

    bool ok() const { return reader_.ok(); }
    size_t length() const { return reader_.position(); }

    /// Applies the entries that are left to an expanded row and to the columns' states, as rds_unpack_row() says.
    void unpack(std::span<rds_column> columns, Row row);

private:
    std::span<const rds_column> columns_;
    ByteReader reader_;
    uint32_t row_number_;
    bool ended_;
};

[[gnu::always_inline]] inline bool PackedRowReader::next(Entry& entry) {
    if (ended_) return false;
    const std::string_view head = reader_.bytes(kPackedEntryHeadSize);
    if (!reader_.ok()) return false;
    entry.column = size_t{load_big_endian<uint16_t>(head.data())} - 1;
    const auto state_byte = static_cast<uint8_t>(head[2]);
    ended_ = (state_byte & kPackedLastEntry) != 0;
    if (state_byte == (kPackedUnchangedRow | kPackedLastEntry)) return false;

    entry.state = static_cast<RdsState>(state_byte & ~kPackedLastEntry);
    entry.value = {};
    if (entry.column >= columns_.size() || !rds_is_state(entry.state)) {
        reader_.fail();
    } else if (entry.state == RdsState::kValue) {
        const rds_column& column = columns_[entry.column];
        const size_t length = rds_is_trimmed(column.type) ? reader_.read<uint16_t>() : column.length();
        if (length > column.length()) reader_.fail();
        entry.value = reader_.bytes(length);
    }
    return reader_.ok();
}

/// Applies the entries of a packed row to an expanded row and to the columns' states.
void rds_unpack_row(PackedRowReader& reader, std::span<rds_column> columns, Row row);

}  // namespace tarv
