#pragma once

// The records of a label index's sections, each read beside the writer that lays it down. All numbers are
// big-endian. A record is read by its known leading fields; a shorter one fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr size_t kVrcRecordSize = 17;
inline constexpr size_t kIndexNodeSize = 24;
inline constexpr size_t kLookupkeyRecordSize = 10;
inline constexpr size_t kLowLabelRecordSize = 8;
inline constexpr size_t kHighLabelRecordSize = 10;
inline constexpr size_t kVrcNameSize = 12;

struct VrcRecord {
    std::string name;  // at most 12 characters
    uint32_t unique_id_offset = 0;
    uint8_t unique_id_length = 0;
};

struct IndexNode {
    uint32_t bitmap_offset = 0;
    uint8_t significance = 0;
    uint32_t divisor = 0;
    uint8_t slot_width = 0;
    uint16_t first_child = 0;
    uint16_t child_count = 0;
    uint32_t first_entry = 0;
    uint32_t entry_count = 0;
    uint16_t high_count = 0;

    /// The bytes of its slot bitmap.
    uint64_t bitmap_size() const { return (static_cast<uint64_t>(slot_width) * divisor + 7) / 8; }
};

struct LookupkeyRecord {
    uint32_t key_offset = 0;
    uint8_t key_length = 0;
    uint32_t first_label = 0;
    uint8_t label_count = 0;
};

/// A label record of either kind; a low one has height 1 and its length as weight.
struct LabelRecord {
    uint8_t height = 1;
    uint8_t length = 0;
    uint8_t weight = 0;
    uint8_t vrc = 0;
    uint32_t offset = 0;
    uint16_t size = 0;
};

std::optional<VrcRecord> read_vrc_record(std::string_view bytes);
std::optional<IndexNode> read_index_node(std::string_view bytes);
std::optional<LookupkeyRecord> read_lookupkey_record(std::string_view bytes);
std::optional<LabelRecord> read_label_record(std::string_view bytes, bool high);

void write_vrc_record(std::string& out, const VrcRecord& record);
void write_index_node(std::string& out, const IndexNode& node);
void write_lookupkey_record(std::string& out, const LookupkeyRecord& record);
void write_label_record(std::string& out, const LabelRecord& record, bool high);

/// Slot `slot` of a bitmap whose slots are `width` bits, lowest bit first; nothing beyond the bitmap or for a width
/// above 32.
std::optional<uint32_t> read_slot(std::string_view bitmap, uint64_t slot, uint8_t width);
void write_slot(std::string& bitmap, uint64_t slot, uint8_t width, uint32_t value);

}  // namespace tarv
