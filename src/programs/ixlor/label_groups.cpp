/*
 * Merges label records from successive layers into one group per lookup key. What came first wins,
 * so the order of the add calls decides the result.
 */
#include "programs/ixlor/label_groups.h"

#include <algorithm>
#include <cstdio>

namespace tarv {

bool LabelGroups::add(const LabelInput& input) {
    // The map holds positions, because growing the vector moves the groups.
    const auto [place, created] = by_key_.try_emplace(input.lookup_key, groups_.size());
    if (created) {
        groups_.emplace_back();
        groups_.back().lookup_key = input.lookup_key;
        groups_.back().context = input.context;
    }
    LabelGroup& group = groups_[place->second];
    // The context of the group's first record decides, not the new one's.
    if (!created && group.context != 1 && group.context != 10) return true;

    const LabelEntry& entry = input.entry;
    const auto before = [](const LabelEntry& a, const LabelEntry& b) {
        return a.height != b.height ? a.height < b.height : a.length < b.length;
    };
    const auto at = std::ranges::lower_bound(group.entries, entry, before);
    // An expired entry holds its size too, so a later layer cannot bring that label back.
    if (at != group.entries.end() && at->height == entry.height && at->length == entry.length) return true;
    if (entry.expired == 2 && group.counted == kMaxCountedLabels) {
        std::fprintf(stderr, "more than %zu labels for lookup key %s\n", kMaxCountedLabels, input.lookup_key.c_str());
        return false;
    }
    group.entries.insert(at, entry);
    if (entry.expired != 2) return true;

    if (group.counted++ == 0) indexed_.push_back(place->second);
    if (group.high) {
        ++high_count_;
    } else if (entry.height >= 2) {
        group.high = true;
        // Earlier labels change sides: after three low ones, a label of height 2 takes 3 from low
        // and adds 4 to high.
        low_count_ -= group.counted - 1;
        high_count_ += group.counted;
    } else {
        ++low_count_;
    }
    return true;
}

std::vector<LabelGroup*> LabelGroups::indexed() {
    std::vector<LabelGroup*> groups;
    groups.reserve(indexed_.size());
    // These pointers hold only until add creates another group.
    for (const size_t i : indexed_) groups.push_back(&groups_[i]);
    return groups;
}

}  // namespace tarv
