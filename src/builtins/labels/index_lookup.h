#pragma once

// The search of a label index for lookup keys, and the reading of the chosen texts from the dumps.
//
// One LabelIndexLookup serves one resolution call: it owns the open index, the root node and the texts queued for
// each dump, and nothing of it outlives the call. Every fault makes the index unusable for the call; a key that the
// index does not hold is "not found", no fault.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "builtins/labels/index_records.h"
#include "builtins/labels/section_files.h"
#include "env/streams/stream.h"

namespace tarv {

/// One VRC of a package's chain: version, release and customer.
struct VrcName {
    std::string version;
    std::string release;
    std::string customer;
};

/// version_release, and _customer when there is one; each cut at its first blank and to 4, 2 and 4 characters.
std::string idx_file_name(const VrcName& vrc);
/// The index of the first VRC of the chain that has one in the label directory; null when none has.
StreamPtr OpenIndexFile(std::string_view label_directory, std::span<const VrcName> chain);

// Flags of a label in a request.
inline constexpr uint32_t kLabelAcceptWider = 0x1;
inline constexpr uint32_t kLabelAcceptHigher = 0x2;
inline constexpr uint32_t kLabelSkip = 0x4;
/// With a conversion mode: the mode's line takes the rest of the text, the line ends in it blanks. A report gives
/// this to the last line item of a label higher than its three line items.
inline constexpr uint32_t kLabelLineToEnd = 0x20;
inline constexpr uint32_t label_conversion_mode(uint32_t flags) {
    return (flags >> 3) & 3;
}

/// The size a label is wanted in.
struct LabelWish {
    int32_t height = 1;
    int32_t width = 0;
    uint32_t flags = 0;
};

struct LabelChoice {
    size_t variant = 0;  // its position among the key's label records
    int32_t height = 0;  // what the caller is given
    int32_t width = 0;
    int32_t converter_height = 0;  // the variant's height, for the escape-text copy of the conversion modes
    bool measure_width = false;    // the escape-text copy gives the width
};

/// The variant of a key that fits the wish best; nothing when none is acceptable. The records are those of one key,
/// in rising height and length; `high` says whether they came from the high label records.
std::optional<LabelChoice> SelectLabelHeaderItem(std::span<const LabelRecord> variants, bool high,
                                                 const LabelWish& wish);

/// Where a label's text and size go.
struct LabelDestination {
    std::span<char> text;
    int32_t* height = nullptr;
    int32_t* width = nullptr;
};

class LabelIndexLookup {
public:
    /// `debug` marks every text read from a dump with an "X".
    LabelIndexLookup(StreamPtr index, std::string label_directory, bool debug = false);

    /// Reads the headers and the root node; false when the index cannot be used.
    bool ReadIdxdRootItem();

    struct Leaf {
        uint32_t first_variant = 0;
        uint8_t variant_count = 0;
        bool high = false;
    };
    enum class Search { kFound, kNotFound, kDamaged };
    /// Follows the key from the root to its entry, and compares the entry's key data with the key's parts.
    Search FindLabelHeaderItems(std::string_view key, Leaf& leaf);
    /// The label records of a leaf; nothing when they do not lie within their section.
    std::optional<std::vector<LabelRecord>> leaf_variants(const Leaf& leaf);

    /// Finds the key, chooses its variant and queues the text for its dump. False when not found or damaged.
    bool idx_find_label(std::string_view key, const LabelWish& wish, LabelDestination destination);
    /// Reads every queued text, each dump opened once. False when a text could not be read in full.
    bool read_labels_from_dump();
    void idx_close();

    /// Whether a damaged index was met since the root was read.
    bool damaged() const { return damaged_; }

private:
    struct Result {
        uint32_t offset;
        uint16_t size;
        LabelDestination destination;
        uint32_t mode;
        int32_t converter_height;
        bool measure_width;  // the escape-text copy gives the width
        bool to_end;         // kLabelLineToEnd
    };
    std::optional<IndexNode> read_node(uint32_t number);
    std::optional<std::string> read_bitmap(const IndexNode& node);
    bool read_text(al_stream& dump, const Result& result);

    StreamPtr stream_;
    std::string directory_;
    bool debug_;
    bool damaged_ = false;
    std::optional<SectionFile> file_;
    IndexNode root_;
    std::string root_bitmap_;
    std::map<uint8_t, std::vector<Result>> results_;  // by VRC number, so that each dump is opened once
};

}  // namespace tarv
