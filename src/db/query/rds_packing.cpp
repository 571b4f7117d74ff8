#include "db/query/rds_packing.h"

#include <algorithm>
#include <cstring>

#include "util/padding.h"

namespace tarv {
namespace {

constexpr size_t kLengthFieldSize = 2;

/// The most that a row of these columns can take packed, for a writer that checks no room as it goes.
size_t packed_room(std::span<const rds_column> columns) {
    size_t room = kShortestPackedRow;
    for (const rds_column& column : columns) room += kPackedEntryHeadSize + kLengthFieldSize + column.length();
    return room;
}

}  // namespace

size_t rds_longest_packed_row(std::span<const rds_column> columns, size_t row_size) {
    size_t length = kPackedRowNumberSize + row_size;
    for (const rds_column& column : columns)
        length += kPackedEntryHeadSize + (rds_is_trimmed(column.type) ? kLengthFieldSize : 0);
    return std::max(length, kShortestPackedRow);
}

char* RdsRowPacker::begin_row(qp_rds& set) {
    set.previous_states.resize(set.columns.size());
    set.packs_whole_row = false;
    // Sized once for the longest row, so that each entry is written without a check of room.
    if (set.packed_row.empty()) set.packed_row.resize(packed_room(set.columns));
    put<int32_t>(set.packed_row.data(), set.tot_entry + 1);
    return set.packed_row.data();
}

ConstRow rds_pack_row(qp_rds& set, ConstRow row) {
    RdsRowPacker packer(set);
    const size_t count = set.columns.size();
    for (size_t i = 0; i < count; ++i) packer.column(i, as_text(packer.columns()[i].bytes(row)));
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
