#include "db/query/rds_packing.h"

#include <algorithm>
#include <cstring>

#include "util/padding.h"

namespace tarv {
namespace {

constexpr size_t kRowNumberSize = 4;
constexpr size_t kLengthFieldSize = 2;

/// The most that a row of these columns can take packed, for a writer that checks no room as it goes.
size_t packed_room(std::span<const rds_column> columns) {
    size_t room = kShortestPackedRow;
    for (const rds_column& column : columns) room += kPackedEntryHeadSize + kLengthFieldSize + column.length();
    return room;
}

}  // namespace

size_t rds_longest_packed_row(std::span<const rds_column> columns, size_t row_size) {
    size_t length = kRowNumberSize + row_size;
    for (const rds_column& column : columns)
        length += kPackedEntryHeadSize + (rds_is_trimmed(column.type) ? kLengthFieldSize : 0);
    return std::max(length, kShortestPackedRow);
}

RdsRowPacker::RdsRowPacker(qp_rds& set) : set_(set), whole_row_(set.previous_states.empty()) {
    set.previous_states.resize(set.columns.size());
    // Sized once for the longest row, so that each entry is written without a check of room.
    if (set.packed_row.empty()) set.packed_row.resize(packed_room(set.columns));
    out_ = set.packed_row.data();
    length_ = static_cast<size_t>(put<int32_t>(out_, set.tot_entry + 1) - out_);
}

ConstRow RdsRowPacker::finish() {
    if (last_state_ != 0) {
        out_[last_state_] |= kPackedLastEntry;
    } else {
        char* out = put<uint16_t>(out_ + length_, 1);
        *out++ = static_cast<char>(kPackedUnchangedRow | kPackedLastEntry);
        length_ = static_cast<size_t>(out - out_);
    }
    return ConstRow(set_.packed_row).first(length_);
}

ConstRow rds_pack_row(qp_rds& set, ConstRow row) {
    RdsRowPacker packer(set);
    for (size_t i = 0; i < set.columns.size(); ++i) packer.column(i, as_text(set.columns[i].bytes(row)));
    return packer.finish();
}

PackedRowReader::PackedRowReader(std::span<const rds_column> columns, ConstRow bytes)
    : columns_(columns), reader_(as_text(bytes)), row_number_(reader_.read<uint32_t>()), ended_(row_number_ == 0) {}

void rds_unpack_row(PackedRowReader& reader, std::span<rds_column> columns, Row row) {
    for (PackedRowReader::Entry entry{}; reader.next(entry);) {
        rds_column& column = columns[entry.column];
        column.state = entry.state;
        if (entry.state != RdsState::kValue) continue;
        const Row place = column.bytes(row);
        // Numbers, and most texts, come as long as their place.
        if (entry.value.size() == place.size()) {
            move_bytes(place.data(), entry.value.data(), place.size());
        } else {
            put_text(place, entry.value, rds_padding_of(column.type));
        }
    }
}

}  // namespace tarv
