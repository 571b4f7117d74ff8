#include "vm/interpreter/symbol_stack.h"

namespace tarv {

void SymbolStack::grow() {
    segments_.push_back(std::make_unique<Segment>());
    capacity_ += kSegmentSize;
}

bool SymbolStack::holds(const mir_symbol& symbol) const {
    for (int32_t index = 0; index < capacity_; ++index) {
        if (&entry(index).temporary == &symbol) return true;
    }
    return false;
}

}  // namespace tarv
