#include "vm/interpreter/symbol_stack.h"

#include <cstdint>

namespace tarv {

void SymbolStack::grow() {
    segments_.push_back(std::make_unique<Segment>());
    capacity_ += kSegmentSize;
}

bool SymbolStack::holds(const mir_symbol& symbol) const {
    // A segment's entries lie one after the other, so that a temporary of one of them lies a whole number of entries
    // after the first one's: one test for each segment, not for each entry.
    const auto address = reinterpret_cast<uintptr_t>(&symbol);
    for (const std::unique_ptr<Segment>& segment : segments_) {
        const auto first = reinterpret_cast<uintptr_t>(&segment->front().temporary);
        if (address < first) continue;
        const uintptr_t offset = address - first;
        if (offset % sizeof(StackEntry) == 0 && offset / sizeof(StackEntry) < kSegmentSize) return true;
    }
    return false;
}

}  // namespace tarv
