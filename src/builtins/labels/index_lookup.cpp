/*
 * Finds label texts in two phases: each search queues a chosen text, and one closing pass copies
 * the queued texts out of the dump files. The root must be loaded before any search, since every
 * search starts from the kept root node and its bitmap. A key is turned into digits and divided at
 * each node of a tree; the remainder picks a slot that leads to a child, to an entry or to
 * nothing. Sizes reach the caller's destinations during the search but texts only in the closing
 * pass, so the destinations must stay valid until then. That pass also closes the index, so it
 * comes after the last search.
 */
#include "builtins/labels/index_lookup.h"

#include <algorithm>

#include "builtins/labels/label_timing.h"
#include "text/layout.h"
#include "util/key_bits.h"
#include "util/lookup_keys.h"

namespace tarv {
namespace {

/// No key of a sound index passes more levels than a lookup key has bits.
constexpr int kMaxDepth = 5 * kKeyMaxDigits + 1;

// When there is no blank, find gives npos and the minimum falls back to size. "46C " cut to 4
// gives "46C", and an all-blank part gives an empty string.
std::string cut(std::string_view text, size_t size) {
    text = text.substr(0, std::min(text.find(' '), size));
    return std::string(text);
}

// The values are bit flags: too wide is 1, too high is 2, and both together make 3. A variant of
// length 30 and height 2 against a wish of width 20 and height 1 is 1 | 2, kTooBig.
enum VariantClass { kFits = 0, kTooWide = 1, kTooHigh = 2, kTooBig = 3 };

int variant_class(const LabelRecord& variant, const LabelWish& wish) {
    return (variant.length > wish.width ? kTooWide : 0) | (variant.height > wish.height ? kTooHigh : 0);
}

// Needs at least one variant, in rising length; the caller has already turned an empty list away.
std::optional<size_t> select_low(std::span<const LabelRecord> variants, const LabelWish& wish) {
    const bool wider = wish.flags & kLabelAcceptWider;
    if (variants.front().length > wish.width) return wider ? std::optional<size_t>(0) : std::nullopt;
    // The last variant not longer than the wish stands just before the first longer one. With
    // lengths 5, 10 and 20 and a width of 12, upper_bound stops at position 2 and the result is 1.
    // The check above ensures that position 0 fits, so the subtraction cannot go below zero.
    const auto fitting = std::ranges::upper_bound(variants, wish.width, {},
                                                  [](const LabelRecord& v) { return static_cast<int32_t>(v.length); });
    return static_cast<size_t>(fitting - variants.begin()) - 1;
}

// Walks the variants once, keeping the best position and its class k. A best that fits is replaced
// only by another that fits and weighs at least as much, so the later of two equal weights wins.
// For a wish of height 2 and width 20, variants of height, length and weight 1/10/10, 1/20/20 and
// 2/15/30 are taken in turn, and the third is the result.
std::optional<size_t> select_high(std::span<const LabelRecord> variants, const LabelWish& wish) {
    const bool wider = wish.flags & kLabelAcceptWider;
    const bool higher = wish.flags & kLabelAcceptHigher;
    // The first variant is the starting point even when the flags refuse it; acceptable keeps it
    // from being returned unless it qualifies or another replaces it.
    size_t best = 0;
    int k = variant_class(variants[0], wish);
    bool acceptable =
        k == kFits || (k == kTooWide && wider) || (k == kTooHigh && higher) || (k == kTooBig && wider && higher);
    const LabelRecord& first = variants[0];
    // Decides whether a later variant could still do better than the first. This relies on the
    // rising order: once a fitting variant has reached both the wished height and width, nothing
    // after it can fit better.
    bool go_on = k == kFits      ? first.height < wish.height || first.length < wish.width
                 : k == kTooWide ? first.height < wish.height || (!wider && higher)
                 : k == kTooHigh ? first.length < wish.width && higher
                                 : first.height < 3 && higher;
    for (size_t i = 1; go_on && i < variants.size(); ++i) {
        const LabelRecord& v = variants[i];
        const LabelRecord& b = variants[best];
        bool replace = false;
        switch (variant_class(v, wish)) {
            case kFits:
                // A fitting variant displaces one that is too wide whatever their weights;
                // otherwise the weight decides.
                replace = k == kTooWide || v.weight >= b.weight;
                go_on = !(v.height >= wish.height && v.length >= wish.width);
                break;
            case kTooWide:
                // Among variants that are too wide, the shortest wins, and the heavier one at
                // equal length. A best of any other class stays.
                replace =
                    k == kTooWide && wider && (v.length < b.length || (v.length == b.length && v.weight >= b.weight));
                go_on = v.height < wish.height || (!wider && higher);
                break;
            case kTooHigh:
                replace = (k == kTooHigh && higher && v.height == b.height && v.weight >= b.weight) ||
                          (k == kTooWide && !wider) || (k == kTooBig && higher);
                // Heights only rise from here, so the walk ends when the best already fits or is
                // an accepted wide one, when this variant fills the whole width, or when greater
                // heights are not accepted.
                go_on = !(k == kFits || (k == kTooWide && wider) || v.length >= wish.width) && higher;
                break;
            default:
                // A variant that is too big in both directions is never chosen itself. The walk
                // passes over it only while its height is at most 2, in search of a narrower one.
                go_on = (k == kTooHigh || k == kTooBig || (k == kTooWide && !wider)) && v.height <= 2 && higher;
                break;
        }
        if (replace) {
            best = i;
            k = variant_class(v, wish);
            acceptable = true;
        }
    }
    return acceptable ? std::optional<size_t>(best) : std::nullopt;
}

}  // namespace

std::string idx_file_name(const VrcName& vrc) {
    std::string name = cut(vrc.version, 4) + "_" + cut(vrc.release, 2);
    const std::string customer = cut(vrc.customer, 4);
    // A blank customer is cut to nothing and must not leave a trailing underscore: "700 ", "A "
    // and four blanks give "700_A".
    if (!customer.empty()) name += "_" + customer;
    return name;
}

// The order of the chain decides: the first index that opens serves the whole lookup, and the VRCs
// after it are not tried, even for a key that this index lacks.
StreamPtr OpenIndexFile(std::string_view label_directory, std::span<const VrcName> chain) {
    LabelTimer timer("OpenIndexFile");
    for (const VrcName& vrc : chain) {
        timer.event();
        StreamPtr index = sopen(std::string(label_directory) + "/" + idx_file_name(vrc) + ".idx", "rb");
        if (index) return index;
    }
    return nullptr;
}

std::optional<LabelChoice> SelectLabelHeaderItem(std::span<const LabelRecord> variants, bool high,
                                                 const LabelWish& wish) {
    LabelTimer timer("SelectLabelHeaderItem");
    if (variants.empty()) return std::nullopt;
    const std::optional<size_t> chosen = high ? select_high(variants, wish) : select_low(variants, wish);
    if (!chosen) return std::nullopt;
    const LabelRecord& variant = variants[*chosen];
    LabelChoice choice{*chosen, 1, variant.length, variant.height};
    const uint32_t mode = label_conversion_mode(wish.flags);
    if (high && mode == 0) choice.height = variant.height;
    // Conversion can change the width, so it is given as 0 until the copy has measured it. A high
    // variant of height 3 and length 40 gives 3 and 40 in mode 0, but 1 and 0 in mode 1. A low
    // variant keeps its recorded length in mode 1 and is measured from mode 2 on.
    if (high ? mode != 0 : mode >= 2) {
        choice.width = 0;
        choice.measure_width = true;
    }
    return choice;
}

LabelIndexLookup::LabelIndexLookup(StreamPtr index, std::string label_directory, bool debug)
    : stream_(std::move(index)), directory_(std::move(label_directory)), debug_(debug) {}

std::optional<IndexNode> LabelIndexLookup::read_node(uint32_t number) {
    LabelTimer timer("read.idxh.item");
    const std::optional<std::string> item = vrc_read_item(*stream_, file_->section(kIndexHeaderSection), number);
    return item ? read_index_node(*item) : std::nullopt;
}

// The size follows from the node: 7 slots of 5 bits are 35 bits, which take 5 bytes.
std::optional<std::string> LabelIndexLookup::read_bitmap(const IndexNode& node) {
    LabelTimer timer("read.idxd.item");
    return vrc_read_bytes(*stream_, file_->section(kIndexDataSection), node.bitmap_offset, node.bitmap_size());
}

// The headers come first, because the node and bitmap reads look up their sections in file_. root_
// and its bitmap are replaced only when both were read, so they always belong together. A root_
// that was never loaded has divisor 0, which a search reports as damaged.
bool LabelIndexLookup::ReadIdxdRootItem() {
    LabelTimer timer("ReadIdxdRootItem");
    if (!stream_) return false;
    file_ = vrc_open_headers(*stream_);
    if (!file_) return false;
    const std::optional<IndexNode> root = read_node(0);
    if (!root) return false;
    std::optional<std::string> bitmap = read_bitmap(*root);
    if (!bitmap) return false;
    root_ = *root;
    root_bitmap_ = std::move(*bitmap);
    damaged_ = false;
    return true;
}

LabelIndexLookup::Search LabelIndexLookup::FindLabelHeaderItems(std::string_view key, Leaf& leaf) {
    LabelTimer timer("FindLabelHeaderItems");
    const auto damaged = [&] {
        damaged_ = true;
        return Search::kDamaged;
    };
    if (!file_) return damaged();
    // Only the first kLookupKeyMaxLength characters count; a key that cannot be turned into digits
    // is not found, which is no damage.
    std::optional<KeyDigits> digits = key_digits(key.substr(0, std::min(key.size(), kLookupKeyMaxLength)));
    if (!digits) return Search::kNotFound;
    std::vector<std::string> tails;
    IndexNode node = root_;
    // The root's bitmap is read where it is kept; a child's is read into a string of the search's own.
    const std::string* bitmap = &root_bitmap_;
    std::string child_bitmap;
    uint32_t number = 0;
    for (int depth = 0;; ++depth) {
        if (node.divisor == 0 || depth > kMaxDepth) return damaged();
        KeyDivision division = bitstream_divmod(*digits, node.significance, node.divisor);
        // Each division's tail is kept, since the comparison at the leaf needs the tails of all
        // levels.
        tails.push_back(std::move(division.tail));
        if (node.slot_width == 0) return Search::kNotFound;
        const std::optional<uint32_t> value = read_slot(*bitmap, division.remainder, node.slot_width);
        if (!value) return damaged();
        if (*value == 0) return Search::kNotFound;
        // Slot values share one range: 0 is empty, 1 to child_count are children, and higher ones
        // are entries. With child_count 3 and first_child 10, value 2 leads to node 11 and value 5
        // to entry 1.
        if (*value <= node.child_count) {
            const uint32_t child = node.first_child + *value - 1;
            if (child <= number) return damaged();  // children come after their parents
            const std::optional<IndexNode> next = read_node(child);
            std::optional<std::string> next_bitmap = next ? read_bitmap(*next) : std::nullopt;
            // next_bitmap is also empty when the node itself could not be read, so this one check
            // covers both reads.
            if (!next_bitmap) return damaged();
            node = *next;
            child_bitmap = std::move(*next_bitmap);
            bitmap = &child_bitmap;
            number = child;
            *digits = std::move(division.quotient);
            continue;
        }
        const uint64_t entry = *value - node.child_count - 1;
        if (entry >= node.entry_count) return damaged();
        std::optional<LookupkeyRecord> record;
        {
            LabelTimer read("read.lkph.item");
            const std::optional<std::string> item =
                vrc_read_item(*stream_, file_->section(kLookupkeyHeaderSection), node.first_entry + entry);
            if (item) record = read_lookupkey_record(*item);
        }
        std::optional<std::string> stored;
        if (record) {
            LabelTimer read("read.lkpd.item");
            stored =
                vrc_read_bytes(*stream_, file_->section(kLookupkeyDataSection), record->key_offset, record->key_length);
        }
        if (!stored) return damaged();
        LabelTimer compare("compare.compact.part");
        // The path has tested remainders only, so a key that is not in the index can end at
        // another key's entry. The key is put together again from the last quotient and the tails,
        // deepest level first, and must equal the stored bytes.
        std::string expected = key_part(division.quotient);
        for (auto tail = tails.rbegin(); tail != tails.rend(); ++tail) expected += *tail;
        if (*stored != expected) return Search::kNotFound;
        // The entries of a node are ordered with the high ones first, so the position alone tells
        // which label section the records are in.
        leaf = {record->first_label, record->label_count, entry < node.high_count};
        return Search::kFound;
    }
}

// All or nothing: one unreadable record marks the index as damaged and drops the rest. The sum is
// made in 64 bits so that a large first_variant cannot wrap around to a valid number.
std::optional<std::vector<LabelRecord>> LabelIndexLookup::leaf_variants(const Leaf& leaf) {
    const SectionHeader& section = file_->section(leaf.high ? kHighLabelheaderSection : kLowLabelheaderSection);
    std::vector<LabelRecord> variants;
    for (uint32_t i = 0; i < leaf.variant_count; ++i) {
        const std::optional<std::string> item = vrc_read_item(*stream_, section, uint64_t{leaf.first_variant} + i);
        const std::optional<LabelRecord> record = item ? read_label_record(*item, leaf.high) : std::nullopt;
        if (!record) {
            damaged_ = true;
            return std::nullopt;
        }
        variants.push_back(*record);
    }
    return variants;
}

// A leaf without variants, or with none that the wish accepts, gives false without marking damage.
// On false the destination is left untouched.
bool LabelIndexLookup::idx_find_label(std::string_view key, const LabelWish& wish, LabelDestination destination) {
    Leaf leaf;
    if (FindLabelHeaderItems(key, leaf) != Search::kFound) return false;
    const std::optional<std::vector<LabelRecord>> variants = leaf_variants(leaf);
    if (!variants) return false;
    const std::optional<LabelChoice> choice = SelectLabelHeaderItem(*variants, leaf.high, wish);
    if (!choice) return false;
    const LabelRecord& variant = (*variants)[choice->variant];
    if (destination.height) *destination.height = choice->height;
    if (destination.width) *destination.width = choice->width;
    // The flags are split here: 0x28 gives mode 1 and sets the line-to-end switch, because 0x20
    // lies above the two mode bits.
    results_[variant.vrc].push_back({variant.offset, variant.size, destination, label_conversion_mode(wish.flags),
                                     choice->converter_height, choice->measure_width,
                                     (wish.flags & kLabelLineToEnd) != 0});
    return true;
}

bool LabelIndexLookup::read_text(al_stream& dump, const Result& result) {
    std::string text;
    const auto position = static_cast<int64_t>(result.offset);
    // The text must arrive in its full recorded size; a short read counts as a failure, and
    // nothing has been written to the destination yet.
    if (sseek(dump, position, SEEK_SET) != position || !sread_append(dump, text, result.size) ||
        text.size() != result.size) {
        return false;
    }
    // The mark replaces the first byte and so keeps the length. A text that begins with 0x9B stays
    // unmarked.
    if (debug_ && !text.empty() && static_cast<uint8_t>(text[0]) != 0x9B) text[0] = 'X';
    const std::span<char> out = result.destination.text;
    if (result.mode == 0) {
        // The destination is filled to its end: 5 bytes in a span of 8 leave three blanks, and a
        // longer text is cut.
        std::ranges::fill(out, ' ');
        std::copy_n(text.begin(), std::min(text.size(), out.size()), out.begin());
    } else {
        const auto copy = result.to_end ? al_esc_text_copy_to_end : al_esc_text_copy;
        const int32_t width = copy(text, static_cast<int32_t>(result.mode), out);
        if (result.measure_width && result.destination.width) *result.destination.width = width;
    }
    return true;
}

// A text that fails gets blanks and width 0, while the others are still read. The queue is emptied
// and the index closed whatever the outcome, so a later search reports damage until a root is
// loaded again.
bool LabelIndexLookup::read_labels_from_dump() {
    LabelTimer timer("read_labels_from_dump");
    const auto fail = [](const Result& result) {
        std::ranges::fill(result.destination.text, ' ');
        if (result.destination.width) *result.destination.width = 0;
    };
    std::optional<std::string> vrcs, unique_ids;
    if (file_) {
        vrcs = vrc_read_section(*stream_, file_->section(kVrcHeaderSection));
        unique_ids = vrc_read_section(*stream_, file_->section(kVrcDataSection));
    }
    bool ok = true;
    for (const auto& [number, results] : results_) {
        std::optional<VrcRecord> vrc;
        if (vrcs && unique_ids) {
            const SectionHeader& section = file_->section(kVrcHeaderSection);
            // The end of the record is checked against the bytes actually read, not just the item
            // count: number 2 with items of 20 bytes needs 60 bytes.
            const uint64_t end = (uint64_t{number} + 1) * section.item_size;
            if (number < section.item_count && section.item_size > 0 && end <= vrcs->size()) {
                vrc = read_vrc_record(std::string_view(*vrcs).substr(number * section.item_size, section.item_size));
            }
        }
        // A dump lies in the label directory itself.
        StreamPtr dump = vrc && vrc->name.find_first_of("/\\") == std::string::npos
                             ? sopen(directory_ + "/" + vrc->name + ".lab", "rb")
                             : nullptr;
        // Without a dump, every text queued for this VRC number takes the failure path.
        for (const Result& result : results) {
            timer.event();
            if (dump && read_text(*dump, result)) continue;
            fail(result);
            ok = false;
        }
    }
    results_.clear();
    idx_close();
    return ok;
}

// root_ keeps its values; it is the empty file_ that stops later searches.
void LabelIndexLookup::idx_close() {
    file_.reset();
    root_bitmap_.clear();
    if (stream_) sclose(stream_);
}

}  // namespace tarv
