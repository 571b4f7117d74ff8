/*
 * Converts the index's records between bytes and structs, and reads and writes single slots of a
 * node's bitmap. Each reader takes the fields in exactly the order in which its writer puts them,
 * so a change to one needs the same change in the other and in the size constant. The readers
 * check once, after the last field, and hand out no partly filled record.
 */
#include "builtins/labels/index_records.h"

#include "util/bytes.h"

namespace tarv {

// The fields take 12 + 4 + 1 bytes, which is kVrcRecordSize.
std::optional<VrcRecord> read_vrc_record(std::string_view bytes) {
    ByteReader reader(bytes);
    VrcRecord record;
    record.name = reader.padded_string(kVrcNameSize);
    record.unique_id_offset = reader.read<uint32_t>();
    record.unique_id_length = reader.read<uint8_t>();
    if (!reader.ok()) return std::nullopt;
    return record;
}

// The widths add up to the 24 bytes of kIndexNodeSize. Bytes after them are ignored, so longer
// items can still be read.
std::optional<IndexNode> read_index_node(std::string_view bytes) {
    ByteReader reader(bytes);
    IndexNode node;
    node.bitmap_offset = reader.read<uint32_t>();
    node.significance = reader.read<uint8_t>();
    node.divisor = reader.read<uint32_t>();
    node.slot_width = reader.read<uint8_t>();
    node.first_child = reader.read<uint16_t>();
    node.child_count = reader.read<uint16_t>();
    node.first_entry = reader.read<uint32_t>();
    node.entry_count = reader.read<uint32_t>();
    node.high_count = reader.read<uint16_t>();
    if (!reader.ok()) return std::nullopt;
    return node;
}

std::optional<LookupkeyRecord> read_lookupkey_record(std::string_view bytes) {
    ByteReader reader(bytes);
    LookupkeyRecord record;
    record.key_offset = reader.read<uint32_t>();
    record.key_length = reader.read<uint8_t>();
    record.first_label = reader.read<uint32_t>();
    record.label_count = reader.read<uint8_t>();
    if (!reader.ok()) return std::nullopt;
    return record;
}

// The flag must match the section the bytes came from, as nothing in the record tells its kind. A
// low record of 8 bytes read as high fails for want of 2 bytes, but a high one read as low
// succeeds with its fields shifted.
std::optional<LabelRecord> read_label_record(std::string_view bytes, bool high) {
    ByteReader reader(bytes);
    LabelRecord record;
    if (high) {
        record.height = reader.read<uint8_t>();
        record.length = reader.read<uint8_t>();
        record.weight = reader.read<uint8_t>();
    } else {
        record.length = reader.read<uint8_t>();
        // A low record stores no weight; its length stands in, and the height keeps its default of
        // 1.
        record.weight = record.length;
    }
    record.vrc = reader.read<uint8_t>();
    record.offset = reader.read<uint32_t>();
    record.size = reader.read<uint16_t>();
    if (!reader.ok()) return std::nullopt;
    return record;
}

void write_vrc_record(std::string& out, const VrcRecord& record) {
    ByteWriter writer(out);
    writer.padded_string(record.name, kVrcNameSize);
    writer.write<uint32_t>(record.unique_id_offset);
    writer.write<uint8_t>(record.unique_id_length);
}

void write_index_node(std::string& out, const IndexNode& node) {
    ByteWriter writer(out);
    writer.write<uint32_t>(node.bitmap_offset);
    writer.write<uint8_t>(node.significance);
    writer.write<uint32_t>(node.divisor);
    writer.write<uint8_t>(node.slot_width);
    writer.write<uint16_t>(node.first_child);
    writer.write<uint16_t>(node.child_count);
    writer.write<uint32_t>(node.first_entry);
    writer.write<uint32_t>(node.entry_count);
    writer.write<uint16_t>(node.high_count);
}

void write_lookupkey_record(std::string& out, const LookupkeyRecord& record) {
    ByteWriter writer(out);
    writer.write<uint32_t>(record.key_offset);
    writer.write<uint8_t>(record.key_length);
    writer.write<uint32_t>(record.first_label);
    writer.write<uint8_t>(record.label_count);
}

// The low form drops height and weight, so a record survives writing and reading only if its
// height is 1 and its weight equals its length.
void write_label_record(std::string& out, const LabelRecord& record, bool high) {
    ByteWriter writer(out);
    if (high) {
        writer.write<uint8_t>(record.height);
        writer.write<uint8_t>(record.length);
        writer.write<uint8_t>(record.weight);
    } else {
        writer.write<uint8_t>(record.length);
    }
    writer.write<uint8_t>(record.vrc);
    writer.write<uint32_t>(record.offset);
    writer.write<uint16_t>(record.size);
}

// Slots are packed without gaps and may cross bytes. Slot 3 of width 5 covers bits 15 to 19 and
// needs (15 + 5 + 7) / 8 = 3 bytes. With 0x80 in byte 1 and 0x05 in byte 2, bit 15 gives 1 and the
// next four give 5 shifted by one, together 11.
std::optional<uint32_t> read_slot(std::string_view bitmap, uint64_t slot, uint8_t width) {
    if (width > 32) return std::nullopt;
    const uint64_t first = slot * width;
    if ((first + width + 7) / 8 > bitmap.size()) return std::nullopt;
    uint32_t value = 0;
    for (uint8_t b = 0; b < width; ++b) {
        const uint64_t k = first + b;
        value |= static_cast<uint32_t>((static_cast<uint8_t>(bitmap[k / 8]) >> (k % 8)) & 1) << b;
    }
    return value;
}

// The bitmap must already be large enough, and the width at most 32. Bits are only set, never
// cleared, so the slot must be zero before: writing 2 over 1 leaves 3. Bits of the value above the
// width are dropped.
void write_slot(std::string& bitmap, uint64_t slot, uint8_t width, uint32_t value) {
    for (uint8_t b = 0; b < width; ++b) {
        const uint64_t k = slot * width + b;
        if ((value >> b) & 1) bitmap[k / 8] = static_cast<char>(bitmap[k / 8] | 1 << (k % 8));
    }
}

}  // namespace tarv
