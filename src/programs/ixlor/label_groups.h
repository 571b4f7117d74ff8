#pragma once

// The labels of one run of ixlor, grouped by lookup key, and the table of the VRCs they come from.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/key_bits.h"

namespace tarv {

/// The VRC number is one byte of the index.
inline constexpr size_t kMaxVrcs = 256;
/// The count of a key's label records, and the length of its key data, are one byte each.
inline constexpr size_t kMaxCountedLabels = 255;
inline constexpr size_t kMaxKeyDataLength = 255;

struct VrcEntry {
    std::string name;  // at most 12 characters
    std::string unique_id;
};

struct LabelEntry {
    uint8_t expired = 2;
    uint8_t height = 1;
    uint8_t length = 0;
    uint32_t offset = 0;
    uint16_t size = 0;
    uint16_t weight = 0;
    uint8_t vrc = 0;
};

struct LabelGroup {
    std::string lookup_key;
    uint32_t context = 0;             // of the record that made it
    std::vector<LabelEntry> entries;  // by height, then length
    size_t counted = 0;               // entries that are not expired
    bool high = false;                // some counted entry is two lines high or more
    KeyDigits key;                    // at the node being built: the lookup key, below the root the quotient
    KeyDigits significant;            // the significant part at that node
    uint32_t remainder = 0;           // and its slot there
    std::string key_data;             // the key parts so far, the newest first
};

/// A label record as the dumps and the ancestor index give it.
struct LabelInput {
    std::string lookup_key;
    uint32_t context = 0;
    LabelEntry entry;
};

class LabelGroups {
public:
    /// Adds a record by the layer rules: the first layer that has a key wins, and for the context codes 1 and 10 the
    /// first that has a height and length. False, with the fault on standard error, past the one-byte limits.
    bool add(const LabelInput& input);

    /// The groups with a counted entry, in the order they got it.
    std::vector<LabelGroup*> indexed();
    size_t low_count() const { return low_count_; }
    size_t high_count() const { return high_count_; }

private:
    std::vector<LabelGroup> groups_;
    std::unordered_map<std::string, size_t> by_key_;
    std::vector<size_t> indexed_;
    size_t low_count_ = 0;
    size_t high_count_ = 0;
};

}  // namespace tarv
