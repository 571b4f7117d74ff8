/*
 * Spreads label groups over a tree of hash nodes by rearranging one array of group pointers in
 * place. A node sorts its stretch of the array, finds how many bits tell its keys apart, picks a
 * divisor, sorts again by remainder and writes its slots and direct entries. Each run of equal
 * remainders becomes a child working on that same stretch. The working fields in LabelGroup pass
 * from node to child, so a node is finished before its children are built.
 */
#include "programs/ixlor/index_construction.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "util/key_bits.h"

namespace tarv {
namespace {

constexpr size_t kTooManyChildren = 63488;
constexpr uint32_t kDivisorStep = 16384;
constexpr uint32_t kMaxChildNumber = 65535;
constexpr size_t kMaxHighEntries = 65535;

uint32_t bit_length(uint64_t value) {
    return static_cast<uint32_t>(std::bit_width(value));
}

uint32_t choose_divisor(size_t n, int s, bool root) {
    // Two keys that first differ at bit s have heads that differ by a power of two. No power of
    // two is divisible by 3, so 3 always parts them; with s = 1 the heads are 0 and 1 and 2 is
    // enough.
    if (n == 2) return s == 1 ? 2 : 3;
    if (root && s > 10) {
        // Gives at least twice as many slots as keys unless s caps it: 1000 keys give m = 10 + 1
        // and 2048 slots. n is at least 3 here, so n - 1 cannot wrap.
        const uint32_t m = 10 + bit_length((n - 1) / 512);
        return uint32_t{1} << std::min<uint32_t>(static_cast<uint32_t>(s), m);
    }
    if (!root && s > 7) {
        const uint32_t m = 7 + bit_length((n - 1) / 64);
        // An odd divisor lets bits above the lowest m affect the remainder too: 100 keys with s =
        // 20 give m = 8 and divisor 255. When s is at most m, each head gets a slot of its own.
        return static_cast<uint32_t>(s) > m ? (uint32_t{1} << m) - 1 : uint32_t{1} << s;
    }
    return uint32_t{1} << s;
}

class Builder {
public:
    Builder(std::vector<LabelGroup*>& all, const IndexNames& names, bool trace, IndexTree& tree)
        : all_(all), names_(names), trace_(trace), tree_(tree) {}

    bool build(std::span<LabelGroup*> groups, uint32_t number);

private:
    // Must be the array the spans point into; the trace prints a node's offset in it.
    std::vector<LabelGroup*>& all_;
    const IndexNames& names_;
    bool trace_;
    IndexTree& tree_;
    int depth_ = 0;
    long passes_ = 0;
    // Next free entry number; each node takes a consecutive block for its direct entries.
    uint32_t entries_ = 0;
};

// The node's place in the tree has to exist already: CreateIndex makes the root, a parent makes
// its children. On false the tree is left incomplete.
bool Builder::build(std::span<LabelGroup*> groups, uint32_t number) {
    ++depth_;
    const bool root = number == 0;
    const size_t n = groups.size();
    std::ranges::sort(groups,
                      [](const LabelGroup* a, const LabelGroup* b) { return bitstream_compare(a->key, b->key) < 0; });
    int s = 0;
    // In sorted order the largest first difference is found between neighbours, so n - 1
    // comparisons are enough.
    for (size_t i = 1; i < n; ++i) s = std::max(s, bitstream_first_difference(groups[i - 1]->key, groups[i]->key));
    for (LabelGroup* group : groups) {
        KeySplit split = bitstream_split(group->key, s);
        group->significant = std::move(split.head);
        // The bits this node does not use go to the front of the key data, ahead of parts from
        // nodes above.
        group->key_data.insert(0, split.tail);
    }

    uint32_t divisor = choose_divisor(n, s, root);
    size_t children = 0, high = 0, low = 0;
    for (;;) {
        for (LabelGroup* group : groups) {
            // Division leaves the quotient in key, so each new divisor has to start again from the
            // saved significant part.
            group->key = group->significant;
            group->remainder = bitstream_divide(group->key, divisor);
        }
        // Brings the groups of one slot together; both scans for runs below rely on that.
        std::ranges::stable_sort(groups, {}, &LabelGroup::remainder);
        if (trace_) {
            for (int level = 0; level < depth_; ++level) std::fputc('.', stderr);
            std::fprintf(stderr, "%ld: CreateIndex(%lld, 0x%08x), significance %d\n", ++passes_,
                         static_cast<long long>(groups.data() - all_.data()), static_cast<unsigned>(n), s);
            std::fflush(stderr);
        }
        children = high = low = 0;
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && groups[j]->remainder == groups[i]->remainder) ++j;
            if (j - i > 1)
                ++children;
            else
                ++(groups[i]->high ? high : low);
            i = j;
        }
        if (children < kTooManyChildren) break;
        // Too many shared slots: try again with more slots, for example 81920 after 65536.
        divisor += kDivisorStep;
    }
    const size_t direct = high + low;
    if (root && trace_) std::fprintf(stderr, "direct hits at base level: %zu\n", direct);

    IndexNode node;
    node.significance = static_cast<uint8_t>(s);
    node.divisor = divisor;
    // Slot values run from 0 for empty to children + direct. With 3 children and 5 direct entries
    // the largest is 8, which needs 4 bits.
    node.slot_width = static_cast<uint8_t>(bit_length(children + direct));
    node.first_child = static_cast<uint16_t>(tree_.nodes.size());
    if (children > 0 && tree_.nodes.size() > kMaxChildNumber) {
        std::fprintf(
            stderr,
            "IndexIndexOffset does not fit in two bytes.\n\tLanguage: %.*s\n\tPackage : %.*s\n\tVRC\t   : %.*s\n", 1,
            &names_.language, static_cast<int>(names_.package.size()), names_.package.c_str(),
            static_cast<int>(std::min<size_t>(names_.vrc.size(), 12)), names_.vrc.c_str());
        return false;
    }
    // The count of a node's high entries is two bytes; more would send lookups of some of them to the low records.
    if (high > kMaxHighEntries) {
        std::fprintf(stderr, "%zu high entries of one node do not fit in two bytes.\n", high);
        return false;
    }
    const size_t first_child = tree_.nodes.size();
    // Reserves adjacent numbers for all children before any of them adds its own. The resize may
    // move the nodes, so this node stays a local until it is stored by number.
    tree_.nodes.resize(first_child + children);
    node.child_count = static_cast<uint16_t>(children);
    node.first_entry = entries_;
    entries_ += static_cast<uint32_t>(direct);
    node.entry_count = static_cast<uint32_t>(direct);
    node.high_count = static_cast<uint16_t>(high);
    node.bitmap_offset = static_cast<uint32_t>(tree_.bitmaps.size());

    std::string bitmap(node.bitmap_size(), '\0');
    size_t child = 0, high_entry = 0, low_entry = 0;
    std::vector<std::pair<std::span<LabelGroup*>, uint32_t>> collisions;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && groups[j]->remainder == groups[i]->remainder) ++j;
        const uint32_t slot = groups[i]->remainder;
        if (j - i > 1) {
            // Slot values of children count from 1, as 0 marks an empty slot; hence the - 1 in the
            // child's number.
            write_slot(bitmap, slot, node.slot_width, static_cast<uint32_t>(++child));
            collisions.emplace_back(groups.subspan(i, j - i), static_cast<uint32_t>(first_child + child - 1));
        } else {
            LabelGroup* group = groups[i];
            // High entries come first in the node's block. With 2 children, 1 high and 2 low
            // entries, the high one gets slot value 3 and the low ones 4 and 5.
            const size_t entry = group->high ? high_entry++ : high + low_entry++;
            write_slot(bitmap, slot, node.slot_width, static_cast<uint32_t>(children + 1 + entry));
            group->key_data.insert(0, key_part(group->key));
            if (group->key_data.size() > kMaxKeyDataLength) {
                std::fprintf(stderr, "key data of lookup key %s longer than %zu bytes\n", group->lookup_key.c_str(),
                             kMaxKeyDataLength);
                return false;
            }
            tree_.entries[node.first_entry + entry] = group;
        }
        i = j;
    }
    tree_.bitmaps += bitmap;
    tree_.nodes[number] = node;
    // Only now may the children run, since they overwrite the keys and reorder their stretches of
    // the array.
    for (const auto& [members, child_number] : collisions) {
        if (!build(members, child_number)) return false;
    }
    --depth_;
    return true;
}

}  // namespace

bool CreateIndex(std::vector<LabelGroup*> groups, const IndexNames& names, bool trace, IndexTree& tree) {
    for (LabelGroup* group : groups) {
        group->key = key_digits(group->lookup_key).value_or(KeyDigits{});
        // Key data grows by insertion at the front, so it has to start empty.
        group->key_data.clear();
    }
    tree.nodes.assign(1, IndexNode{});
    tree.bitmaps.clear();
    // Each group ends as exactly one direct entry, so a successful build fills every place.
    tree.entries.assign(groups.size(), nullptr);
    Builder builder(groups, names, trace, tree);
    return builder.build(groups, 0);
}

}  // namespace tarv
