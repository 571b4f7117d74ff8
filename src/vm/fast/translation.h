#pragma once

#include "vm/fast/operand_stack.h"
#include "vm/interpreter/arithmetic.h"
#include "vm/objects/instance.h"

namespace tarv::fast {

/// A call that a trace has made, to which a return in it goes back.
struct TraceCall {
    OperandStack::Caller stack;
    oic_instance* instance;
    const FunctionEntry* function;
    bool is_clean;
    CallSite* site;
    size_t argc;
};

/// Where a link of a trace lies within calls that it has made: the `w` of such a link. A trace that goes on there is
/// made within the same calls, with their frames still deferred, and returns to them as the first would have.
struct WithinCalls {
    std::vector<TraceCall> calls;  // the innermost last
    CallSite* callee;              // the innermost that enters its function
};

/// Makes the trace that starts where the process is. It has at least one instruction. `within` is that of the link by
/// which the process has got there, for a trace that only that link leads to.
Trace translate(mir_process& process, const Place& start, const WithinCalls* within = nullptr);

/// What has become of an instruction.
enum class Outcome {
    kGoesOn,
    kEndsTrace,
    kNeedsStep,  // nothing was emitted, and the stack is as it was
};

/// One attempt at a trace. Where a member has `taken`, so many of its operands are the top of the stack.
class Translation {
public:
    /// The instruction with the tick `last_tick` is a step, if the trace gets there. The debugger, if the process has
    /// one, is asked where its breakpoints are.
    Translation(mir_interp_state& cpu, const ProcessDebugger* debugger, const Place& start, int32_t last_tick,
                const WithinCalls* within);

    /// Nothing when the trace must be made again, with an earlier `last_tick`.
    std::optional<Trace> run();
    int32_t last_tick() const { return last_tick_; }

private:
    using Instruction = object::Instruction;
    using Opcode = object::Opcode;
    using Kind = Operand::Kind;

    const oic_object& object() const { return *instance_->object; }
    uint16_t heat(uint32_t position) const { return TraceCache::of(*instance_).heat(position); }
    Place place_at(uint32_t position) const { return {instance_->code_start + position, stack_.top(), is_clean_}; }
    Operand variable(uint32_t number) const { return Operands::variable(instance_->symbols[number]); }

    /// Code that has never run is left alone, since its functions are not linked and its variables have no storage.
    bool is_good_end() const;
    Outcome translate(const Instruction& instruction);
    Outcome push(Operand operand);
    Outcome replace(size_t taken, Operand result);
    Outcome pop();
    /// After a change that a program can see, with all entries real.
    Outcome commit();
    Outcome end_statement();
    Outcome line(const Instruction& instruction);
    void step(const Instruction& instruction);
    /// A link that leaves the trace for `place`; within a call of the trace, another trace can go on there.
    void link(Op op, const Place& place);

    // translate_numbers.cpp
    Outcome assign(const Operand& destination, const Operand& source, size_t taken);
    Operand calculated(Operation operation, const Operand& a, const Operand& b);
    Operand calculated(UnaryOperation operation, const Operand& a);
    Outcome binary(Operation operation, const Operand& a, const Operand& b, size_t taken);
    Outcome unary(UnaryOperation operation, const Operand& a, size_t taken);
    Outcome in_place(const Instruction& instruction);
    Outcome to_long();

    // translate_parts.cpp
    /// POFF and POES.
    Outcome address(const Instruction& instruction);
    /// The ArrayShape of the array, checked once in a trace, and again after it has been lent other storage.
    Address shape_of(mir_symbol& array);
    /// A parameter that a call lends its argument's storage, and the argument's shape where it takes that too.
    struct LentShape {
        const mir_symbol* parameter;
        Address shape;
    };
    /// Before the call; the shapes are of arguments that are regular now.
    std::vector<LentShape> lent_shapes(const FunctionEntry& function, size_t argc);
    /// After it. A return takes back the storage that it has lent, which nothing in the trace can have changed.
    void lend_shapes(std::span<const LentShape> lent);
    /// Of the subscripts of an array's outermost dimensions.
    Address offset_of(mir_symbol& array, Address shape, std::span<const Operand> subscripts);
    Operand element_of(mir_symbol& array, std::span<const Operand> subscripts);
    /// The first subscript is a position. `size` has one operand or none.
    Operand part_of(mir_symbol* const& string, std::span<const Operand> subscripts, std::span<const Operand> size);
    /// The texts on the stack, which a load that cleans a string must not change before they are copied.
    Address noted_texts();
    Outcome join(const Operand& a, const Operand& b, size_t taken);
    /// CAT_N
    Outcome join_list(const object::Concatenation& list);
    std::optional<Operand> named_operand(object::TypedValue value);

    // translate_branches.cpp
    static bool can_compare(const Operand& a, const Operand& b);
    /// The link that is taken for these signs of the comparison of `a` with `b`.
    Op comparison(int32_t signs, const Operand& a, const Operand& b);
    Outcome branch(Opcode condition, const Instruction& instruction);
    /// SWITCH_T
    Outcome select(const object::SwitchTable& table);

    // translate_calls.cpp
    /// The definition; null while it is not linked or has not been entered.
    FunctionEntry* callee_of(const Instruction& call) const;
    /// Whether each parameter can get its argument by an operation that cannot fail.
    bool can_pass(const FunctionEntry& function, size_t argc) const;
    /// Reads and checks the arguments, and gives the operations that pass them once they have been pushed.
    std::vector<Op> prepare_passing(const FunctionEntry& function, size_t argc);
    Outcome call(const Instruction& instruction);
    CallSite call_site(const Instruction& instruction, FunctionEntry& function, bool enters);
    Outcome leave_function();
    Outcome call_kernel(const Instruction& instruction);

    using Call = TraceCall;

    Outcome return_here(Op leave);

    TraceBuilder out_;
    Operands operands_;
    OperandStack stack_;
    std::vector<Call> calls_;                                    // the innermost last
    std::vector<std::pair<const mir_symbol*, Address>> shapes_;  // of the arrays checked since they were last lent
    std::vector<const mir_symbol*> lent_;                        // the parameters that the trace's calls lend to
    std::vector<const mir_symbol*> checked_first_;               // the arrays whose checks are at its start
    oic_instance* instance_;
    const FunctionEntry* function_;  // null in the start code, and at a SUB_TEXT
    const uint8_t* start_;
    uint32_t next_;  // the position of the instruction to come
    bool is_clean_;
    int32_t last_tick_;
    const ProcessDebugger* debugger_;
};

}  // namespace tarv::fast
