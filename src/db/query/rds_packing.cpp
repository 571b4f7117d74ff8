#include "db/query/rds_packing.h"

#include <algorithm>

#include "util/padding.h"

namespace tarv {
namespace {

// Added to an entry's state byte.
constexpr uint8_t kLastEntry = 0x10;
constexpr uint8_t kUnchangedRow = 0x20;

constexpr size_t kRowNumberSize = 4;
constexpr size_t kEntryHeadSize = 3;
constexpr size_t kLengthFieldSize = 2;

bool is_trimmed(RdsType type) {
    return type == RdsType::kPackedText || type == RdsType::kPackedRaw;
}

char padding_of(RdsType type) {
    return type == RdsType::kPackedText ? ' ' : '\0';
}

bool is_state(RdsState state) {
    using enum RdsState;
    return state == kValue || state == kClear || state == kNull || state == kUnref;
}

/// Whether a column needs an entry. It does not when the reader has its state and value from the row before.
bool remember_if_changed(qp_rds& set, size_t number, std::string_view value, bool whole_row) {
    const rds_column& column = set.columns[number];
    const Row previous = column.bytes(Row(set.previous_row));
    const bool has_value = column.state == RdsState::kValue;
    if (!whole_row && set.previous_states[number] == column.state && (!has_value || value == as_text(previous))) {
        return false;
    }
    set.previous_states[number] = column.state;
    if (has_value) copy_bytes(value, previous);
    return true;
}

void write_value(ByteWriter& writer, RdsType type, std::string_view value) {
    if (is_trimmed(type)) {
        value = without_trailing(value, padding_of(type));
        writer.write<uint16_t>(static_cast<uint16_t>(value.size()));
    }
    writer.bytes(value);
}

}  // namespace

size_t rds_longest_packed_row(std::span<const rds_column> columns, size_t row_size) {
    size_t length = kRowNumberSize + row_size;
    for (const rds_column& column : columns)
        length += kEntryHeadSize + (is_trimmed(column.type) ? kLengthFieldSize : 0);
    return std::max(length, kShortestPackedRow);
}

ConstRow rds_pack_row(qp_rds& set, ConstRow row) {
    const bool whole_row = set.previous_states.empty();
    set.previous_states.resize(set.columns.size());
    set.packed_row.clear();
    ByteWriter writer(set.packed_row);
    writer.write<int32_t>(set.tot_entry + 1);

    size_t last_state = 0;
    for (size_t i = 0; i < set.columns.size(); ++i) {
        const rds_column& column = set.columns[i];
        const std::string_view value = as_text(column.bytes(row));
        if (!remember_if_changed(set, i, value, whole_row)) continue;
        writer.write<uint16_t>(static_cast<uint16_t>(i + 1));
        last_state = writer.position();
        writer.write<uint8_t>(static_cast<uint8_t>(column.state));
        if (column.state == RdsState::kValue) write_value(writer, column.type, value);
    }
    if (last_state != 0) {
        set.packed_row[last_state] |= kLastEntry;
    } else {
        writer.write<uint16_t>(1);
        writer.write<uint8_t>(kUnchangedRow | kLastEntry);
    }
    return set.packed_row;
}

PackedRowReader::PackedRowReader(std::span<const rds_column> columns, ConstRow bytes)
    : columns_(columns), reader_(as_text(bytes)), row_number_(reader_.read<uint32_t>()), ended_(row_number_ == 0) {}

bool PackedRowReader::next(Entry& entry) {
    if (ended_) return false;
    entry.column = size_t{reader_.read<uint16_t>()} - 1;
    const auto state_byte = reader_.read<uint8_t>();
    ended_ = (state_byte & kLastEntry) != 0;
    if (state_byte == (kUnchangedRow | kLastEntry)) return false;

    entry.state = static_cast<RdsState>(state_byte & ~kLastEntry);
    entry.value = {};
    if (entry.column >= columns_.size() || !is_state(entry.state)) {
        reader_.fail();
    } else if (entry.state == RdsState::kValue) {
        const rds_column& column = columns_[entry.column];
        const size_t length = is_trimmed(column.type) ? reader_.read<uint16_t>() : column.length();
        if (length > column.length()) reader_.fail();
        entry.value = reader_.bytes(length);
    }
    return reader_.ok();
}

void rds_unpack_row(PackedRowReader& reader, std::span<rds_column> columns, Row row) {
    for (PackedRowReader::Entry entry{}; reader.next(entry);) {
        rds_column& column = columns[entry.column];
        column.state = entry.state;
        if (entry.state == RdsState::kValue) put_text(column.bytes(row), entry.value, padding_of(column.type));
    }
}

}  // namespace tarv
