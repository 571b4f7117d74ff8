/*
 * Lists a label index by descending its tree depth first from node 0. The index is loaded whole,
 * its header and VRC records go to their callbacks, and then IndexWalk follows the tree. The nodes
 * from the root to the current one stay on a shared path, from which each entry's lookup key is
 * rebuilt before its labels are handed over. Damage or a callback's false unwinds the recursion at
 * once, so callbacks may already have received part of an index when the result is false.
 */
#include "builtins/labels/index_walk.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "util/key_bits.h"

namespace tarv {
namespace {

// Bounds path_, and with it the recursion of walk().
constexpr size_t kMaxDepth = 5 * kKeyMaxDigits + 1;

// One node on the way from the root to the current position. The remainder is the slot being
// tried, so walk() rewrites it for every slot while the other two stay fixed.
struct PathStep {
    uint32_t divisor;
    uint32_t remainder;
    uint8_t significance;
};

/// The items that lie within a section's data, whatever its header claims.
size_t whole_items(const SectionHeader& section, size_t length) {
    // A claim of 10 items of 16 bytes with only 100 bytes of data gives 6. An item size of zero is
    // answered first, since it cannot be divided by.
    return section.item_size == 0 ? 0 : std::min<uint64_t>(section.item_count, length / section.item_size);
}

// Returns false so that a caller can report the damage and fail in one statement.
bool damaged() {
    std::fputs("invalid value in index data section\n", stderr);
    return false;
}

// Serves a single walk: visited_ is not cleared, and a failed walk leaves its steps on path_. The
// file, data and callbacks are held by reference and must outlive it.
class IndexWalk {
public:
    IndexWalk(const SectionFile& file, const std::array<std::string, kIndexSectionCount>& data,
              const IndexWalkCallbacks& callbacks, bool verbose)
        : file_(file),
          data_(data),
          callbacks_(callbacks),
          verbose_(verbose),
          visited_(whole_items(file.section(kIndexHeaderSection), data[kIndexHeaderSection].size()), false) {}

    bool walk(uint32_t number);

private:
    /// Item `number` of a section's data; empty when it lies outside.
    std::string_view item(IndexSection kind, uint64_t number) const {
        const SectionHeader& section = file_.section(kind);
        const std::string_view bytes = data_[kind];
        const uint64_t start = number * section.item_size;
        // The number is held in 64 bits, so a sum past the 32-bit range is refused here instead of
        // wrapping round to a valid item.
        if (number >= section.item_count || start + section.item_size > bytes.size()) return {};
        return bytes.substr(start, section.item_size);
    }
    std::optional<std::string> rebuild_key(std::string_view key_data);
    bool hand_over(const IndexNode& node, uint64_t entry);

    const SectionFile& file_;
    const std::array<std::string, kIndexSectionCount>& data_;
    const IndexWalkCallbacks& callbacks_;
    bool verbose_;
    std::vector<bool> visited_;
    std::vector<PathStep> path_;
};

// Begins with the key part stored in the entry's own data, then joins in the path's steps from the
// deepest node up to the root. The cursor moves through the key data as parts are taken from it.
// Must be called while path_ still describes the entry's position.
std::optional<std::string> IndexWalk::rebuild_key(std::string_view key_data) {
    if (verbose_) {
        for (auto step = path_.rbegin(); step != path_.rend(); ++step) {
            std::printf("Divisor=0x%08X\tRemainder=0x%08X\tKeyLength=%u\n", step->divisor, step->remainder,
                        step->significance);
        }
        std::fputs("LookupkeyData=", stdout);
        for (const char byte : key_data) {
            // The cast keeps a byte with its high bit set from being printed sign-extended. Such a
            // byte is followed by a semicolon, so 05 81 prints as "0581;".
            std::printf("%02X%s", static_cast<uint8_t>(byte), (byte & 0x80) ? ";" : "");
        }
        std::putchar('\n');
    }
    std::string_view cursor = key_data;
    std::optional<KeyDigits> key = read_key_part(cursor);
    for (auto step = path_.rbegin(); key && step != path_.rend(); ++step) {
        key = bitstream_join(*key, step->divisor, step->remainder, step->significance, cursor);
    }
    if (!key) {
        damaged();
        return std::nullopt;
    }
    // Bytes left over mean that the entry's key data and its place in the tree do not agree.
    if (!cursor.empty()) {
        std::fputs("not all insignificant parts used\n", stderr);
        return std::nullopt;
    }
    return key_text(*key);
}

// Gives false for a damaged record as well as for a callback that refuses; `entry` counts from the
// node's own first entry.
bool IndexWalk::hand_over(const IndexNode& node, uint64_t entry) {
    const std::optional<LookupkeyRecord> record =
        read_lookupkey_record(item(kLookupkeyHeaderSection, node.first_entry + entry));
    const std::string_view key_data = data_[kLookupkeyDataSection];
    // The offset is checked first so that the subtraction cannot wrap. With 100 bytes of data,
    // offset 90 and length 20 fail because only 10 bytes remain.
    if (!record || record->key_offset > key_data.size() || record->key_length > key_data.size() - record->key_offset) {
        return damaged();
    }
    const std::optional<std::string> key = rebuild_key(key_data.substr(record->key_offset, record->key_length));
    if (!key) return false;
    // A node's high entries come first: with a high_count of 2, entries 0 and 1 take their labels
    // from the high section and later ones from the low section.
    const bool high = entry < node.high_count;
    // Labels go out from last to first: a count of 3 gives 2, 1, 0, and a count of 0 gives none.
    for (uint32_t i = record->label_count; i-- > 0;) {
        const std::optional<LabelRecord> label = read_label_record(
            item(high ? kHighLabelheaderSection : kLowLabelheaderSection, uint64_t{record->first_label} + i), high);
        if (!label) return damaged();
        if (!callbacks_.label({1, 2, *label, *key})) return false;
    }
    return true;
}

bool IndexWalk::walk(uint32_t number) {
    // A missing node must be ruled out before visited_ is indexed, since visited_ has places only
    // for items within the section's data.
    const std::optional<IndexNode> node = read_index_node(item(kIndexHeaderSection, number));
    // Every node has one parent, and the tree is no deeper than a key has bits.
    if (!node || visited_[number] || path_.size() >= kMaxDepth) return damaged();
    visited_[number] = true;
    if (verbose_) std::printf("WalkIndex(%u)-Start\n", number);
    const std::string_view bitmaps = data_[kIndexDataSection];
    if (node->bitmap_offset > bitmaps.size() || node->bitmap_size() > bitmaps.size() - node->bitmap_offset) {
        return damaged();
    }
    const std::string_view bitmap = bitmaps.substr(node->bitmap_offset, node->bitmap_size());
    path_.push_back({node->divisor, 0, node->significance});
    // The slot number is the remainder, taken from the highest down: a divisor of 3 tries 2, 1, 0.
    // A slot width of zero means there is nothing to read.
    for (uint64_t slot = node->slot_width == 0 ? 0 : node->divisor; slot-- > 0;) {
        path_.back().remainder = static_cast<uint32_t>(slot);
        const std::optional<uint32_t> value = read_slot(bitmap, slot, node->slot_width);
        if (!value) return damaged();
        if (*value == 0) continue;
        // Zero is an empty slot, the next child_count values are children, and those above are
        // entries. With first_child 5 and child_count 2, values 1 and 2 lead to nodes 5 and 6,
        // while 3 and 4 are entries 0 and 1.
        if (*value <= node->child_count) {
            const uint32_t child = node->first_child + *value - 1;
            // A child must have a higher number than its parent, so the descent cannot loop.
            if (child <= number) return damaged();
            if (!walk(child)) return false;
            continue;
        }
        const uint64_t entry = *value - node->child_count - 1;
        if (entry >= node->entry_count) return damaged();
        if (!hand_over(*node, entry)) return false;
    }
    // Only a finished node removes its step; the parent then finds its own step last again.
    path_.pop_back();
    if (verbose_) std::printf("WalkIndex(%u)-End\n", number);
    return true;
}

}  // namespace

bool ixlor_read_index_from_stream(al_stream& stream, const IndexWalkCallbacks& callbacks, bool verbose) {
    std::optional<SectionFileData> whole = vrc_open_file(stream);
    if (!whole) return false;
    const SectionFile& file = whole->file;
    const std::array<std::string, kIndexSectionCount>& data = whole->data;
    if (!callbacks.header(file.header)) return false;
    const SectionHeader& vrcs = file.section(kVrcHeaderSection);
    for (uint32_t i = 0; i < vrcs.item_count; ++i) {
        const uint64_t start = uint64_t{i} * vrcs.item_size;
        if (start + vrcs.item_size > data[kVrcHeaderSection].size()) return damaged();
        const std::optional<VrcRecord> vrc = read_vrc_record(data[kVrcHeaderSection].substr(start, vrcs.item_size));
        const std::string_view ids = data[kVrcDataSection];
        if (!vrc || vrc->unique_id_offset > ids.size() || vrc->unique_id_length > ids.size() - vrc->unique_id_offset) {
            return damaged();
        }
        if (!callbacks.vrc(*vrc, ids.substr(vrc->unique_id_offset, vrc->unique_id_length))) return false;
    }
    // `whole` owns the bytes that the walk and its string views refer to, so it has to live until
    // the walk returns.
    IndexWalk walk(file, data, callbacks, verbose);
    return walk.walk(0);
}

}  // namespace tarv
