#pragma once

#include "vm/fast/operand.h"
#include "vm/interpreter/symbol_stack.h"

namespace tarv::fast {

/// The entries that the present function would have on the stack. Only the lowest of them may be there already.
class OperandStack {
public:
    /// The function's entries lie above `base`, and are all real.
    OperandStack(TraceBuilder& out, SymbolStack& real, int32_t base);

    size_t size() const { return operands_.size(); }
    /// Of the real stack, if all were written.
    int32_t top() const { return base_ + static_cast<int32_t>(size()); }
    StackEntry& entry(int32_t index) { return real_.reserve(index); }

    void push(Operand operand) { operands_.push_back(std::move(operand)); }
    Operand pop();
    void drop(size_t count) { operands_.resize(size() - count); }
    /// The topmost so many, the lowest first.
    std::span<const Operand> upper(size_t count) const { return std::span(operands_).last(count); }
    const Operand& peek(size_t below_top = 0) const { return operands_[size() - 1 - below_top]; }

    // These leave the topmost `count` operands out.

    bool is_real_below(size_t count) const;

    /// The tick at which the trace would have had to end for all to be written; nothing when they can be.
    std::optional<int32_t> obstacle(size_t count = 0) const;

    /// Writing has two halves: the checks that can restart, and then the stores, which cannot.
    void check_elements(size_t count = 0);
    void write_entries(size_t count = 0);
    /// The one at this position from the bottom.
    void write_entry(size_t position);

    /// What a caller had on the stack when it made a call, all of it written.
    struct Caller {
        int32_t base;
        std::vector<Operand> operands;
    };

    /// Goes on in a function whose arguments are all that is here, once all have been written.
    Caller enter_function();
    /// Goes on in the caller after the function has returned: its arguments are gone, and the value that the return
    /// has put in their place, if any, is the entry above those that are left.
    void return_to(Caller caller, size_t argc, std::optional<Type> value);

private:
    std::span<const Operand> below(size_t count) const { return std::span(operands_).first(size() - count); }

    TraceBuilder& out_;
    SymbolStack& real_;
    int32_t base_;
    std::vector<Operand> operands_;
};

}  // namespace tarv::fast
