#pragma once

// The tree of index nodes over the lookup keys of all indexed label groups: each node spreads its keys over the
// slots by the remainder of their significant low bits; keys that meet in a slot go into a child keyed by their
// quotients, a key alone in its slot is a direct entry.

#include <span>
#include <string>
#include <vector>

#include "builtins/labels/index_records.h"
#include "programs/ixlor/label_groups.h"

namespace tarv {

struct IndexTree {
    std::vector<IndexNode> nodes;      // by node number: the root, then blocks of siblings, depth first
    std::string bitmaps;               // in pre-order, where the nodes' bitmap offsets point
    std::vector<LabelGroup*> entries;  // the groups of the direct entries, by entry number
};

struct IndexNames {
    char language = 0;
    std::string package;
    std::string vrc;  // of VRC 0
};

/// Builds the tree; false, with the fault on standard error, when a node number does not fit in two bytes or a key's
/// data in one. With `trace`, the passes are written on standard error.
bool CreateIndex(std::vector<LabelGroup*> groups, const IndexNames& names, bool trace, IndexTree& tree);

}  // namespace tarv
