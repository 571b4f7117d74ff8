#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vm/values/symbol.h"

namespace tarv {

struct StackEntry {
    StackEntry() { temporary.become_long(0); }

    mir_symbol* symbol = &temporary;
    mir_symbol temporary;
};

/// The operands, arguments and results of a process. An entry refers to a variable, or to a temporary of its own.
/// Entries never move, and keep their value when they are popped. Indices are not checked: the verifier has.
class SymbolStack {
public:
    /// -1 when the stack is empty.
    int32_t top() const { return top_; }
    /// Only to an entry that has been pushed or reserved before.
    void set_top(int32_t top) { top_ = top; }

    mir_symbol& symbol(int32_t index) const { return *entry(index).symbol; }
    /// Only an entry that has been pushed or reserved before; it stays where it is for as long as the stack does.
    StackEntry& entry_at(int32_t index) const { return entry(index); }
    mir_symbol& top_symbol() const { return symbol(top_); }
    mir_symbol& pop() { return symbol(top_--); }

    bool is_temporary(int32_t index) const { return entry(index).symbol == &entry(index).temporary; }

    /// Makes the entry refer to its temporary, which the caller gives a value.
    mir_symbol& temporary_at(int32_t index) {
        StackEntry& place = entry(index);
        return *(place.symbol = &place.temporary);
    }

    void push(mir_symbol& variable) { entry(advance()).symbol = &variable; }
    mir_symbol& push_temporary() { return temporary_at(advance()); }

    StackEntry& reserve(int32_t index) {
        while (index >= capacity_) grow();
        return entry(index);
    }

    /// Whether the symbol is the temporary of some entry.
    bool holds(const mir_symbol& symbol) const;

private:
    static constexpr uint32_t kSegmentSize = 16;
    using Segment = std::array<StackEntry, kSegmentSize>;

    StackEntry& entry(uint32_t index) const { return (*segments_[index / kSegmentSize])[index % kSegmentSize]; }

    int32_t advance() {
        if (++top_ == capacity_) [[unlikely]]
            grow();
        return top_;
    }
    void grow();

    int32_t top_ = -1;
    int32_t capacity_ = 0;
    std::vector<std::unique_ptr<Segment>> segments_;
};

}  // namespace tarv
