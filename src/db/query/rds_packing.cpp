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

void RdsRowPacker::size_for_columns(qp_rds& set) {
    set.previous_states.resize(set.columns.size());
    // Sized for the longest row, so that each entry is written without a check of room.
    set.packed_row.resize(packed_room(set.columns));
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
    reader.unpack(columns, row);
}

void PackedRowReader::unpack(std::span<rds_column> columns, Row row) {
    if (ended_ || !reader_.ok()) return;
    // One loop over locals: the bytes written into the row may alias anything the reader holds in memory, so
    // nothing that the loop reads again lives there.
    const std::string_view rest = reader_.rest();
    const char* at = rest.data();
    const char* const end = at + rest.size();
    rds_column* const described = columns.data();
    const size_t count = std::min(columns.size(), columns_.size());
    const auto fail = [&] { reader_.fail(); };
    for (bool last = false; !last;) {
        if (static_cast<size_t>(end - at) < kPackedEntryHeadSize) return fail();
        const size_t number = size_t{load_big_endian<uint16_t>(at)} - 1;
        const auto state_byte = static_cast<uint8_t>(at[2]);
        at += kPackedEntryHeadSize;
        last = (state_byte & kPackedLastEntry) != 0;
        if (state_byte == (kPackedUnchangedRow | kPackedLastEntry)) break;
        const auto state = static_cast<RdsState>(state_byte & ~kPackedLastEntry);
        if (number >= count || !rds_is_state(state)) return fail();
        rds_column& column = described[number];
        if (state != RdsState::kValue) {
            column.state = state;
            continue;
        }
        const size_t place_size = column.length();
        size_t length = place_size;
        if (rds_is_trimmed(column.type)) {
            if (end - at < 2) return fail();
            length = load_big_endian<uint16_t>(at);
            at += 2;
            if (length > place_size) return fail();
        }
        if (static_cast<size_t>(end - at) < length) return fail();
        column.state = state;
        const Row place = column.bytes(row);
        // Numbers, and most texts, come as long as their place.
        if (length == place_size) {
            move_bytes(place.data(), at, place_size);
        } else {
            put_text(place, std::string_view(at, length), rds_padding_of(column.type));
        }
        at += length;
    }
    ended_ = true;
    reader_.seek(reader_.position() + static_cast<size_t>(at - rest.data()));
}

}  // namespace tarv
