#include "vm/interpreter/checks.h"

#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/interpreter/call_frames.h"
#include "vm/objects/instance.h"
#include "vm/stack_traces.h"
#include "vm/values/validity.h"

namespace tarv {
namespace {

using object::Opcode;

constexpr int32_t kValueTraceLevel = 3;

struct ArithmeticForm {
    Opcode first;
    const char* label;
    bool in_place;
};

constexpr ArithmeticForm kForms[] = {
    {Opcode::X_NEG, "\"CALC_XX\"", true},     {Opcode::XXY_ADD, "\"CALC_XXY\"", true},
    {Opcode::TX_NEG, "\"CALC_TX\"", false},   {Opcode::TXY_ADD, "\"CALC_TXY\"", false},
    {Opcode::TTX_ADD, "\"CALC_TTX\"", false}, {Opcode::NEG, "\"CALC_TT\"", false},
    {Opcode::ADD, "\"CALC_TTT\"", false},
};

const ArithmeticForm& form_of(Opcode opcode) {
    return *std::ranges::find_if(kForms, [&](const ArithmeticForm& form) { return opcode >= form.first; });
}

const char* name_of(Opcode opcode) {
    return object::opcode_name(static_cast<uint8_t>(opcode)).data();
}

/// "ADD" for TXY_ADD, and "INC" for X_INCR.
std::string operation_name(Opcode opcode) {
    const std::string_view name = name_of(opcode);
    return std::string(name.substr(name.find('_') + 1, 3));
}

}  // namespace

bool check_stacks(mir_process& process) {
    mir_interp_state& cpu = process.cpu;
    if (const int32_t top = cpu.stack.top(); top < -1) {
        cpu.stack.set_top(-1);
        mir_fatal("%d: Symbol stack underflow %d\n", process.pid, top);
        return false;
    }
    if (std::ssize(cpu.frames) <= max_call_depth()) return true;
    mir_fatal("%d: Adres stack overflow %zu\n", process.pid, cpu.depth());
    return false;
}

void trace_instruction(const mir_process& process) {
    if (!debug_on(dbg::kInstructions)) return;
    const mir_interp_state& cpu = process.cpu;
    trace_print("%d line %d pc %p:%5td) instr %3o:%-10s) s_stack %2d a_stack %2zu s_size %zu s_used %zu oic %p %s\n",
                process.pid, cpu.line, cpu.pc, cpu.pc - cpu.instance->code_start, *cpu.pc,
                object::opcode_name(*cpu.pc).data(), cpu.stack.top(), cpu.depth(), cpu.strings.total_size(),
                cpu.strings.used_size(), cpu.instance->object.get(), cpu.instance->name());
}

void check_pushed_symbol(Opcode opcode, const mir_symbol& pushed) {
    if (tracing(dbg::kSymbols, 2)) is_valid_symbol(pushed, ReportFault::kYes, CheckBase::kYes);
    if (!tracing(dbg::kInstructions, kValueTraceLevel)) return;
    trace_print("AFTER  %-10s\n\t\t\tstack value %s\n", name_of(opcode), debug_symbol_line(&pushed).c_str());
}

void trace_before_arithmetic(Opcode opcode, const mir_symbol& result, const mir_symbol& a, const mir_symbol* b) {
    if (!tracing(dbg::kInstructions, kValueTraceLevel)) return;
    const ArithmeticForm& form = form_of(opcode);
    std::string operands = form.in_place ? "\t\t\tsymX " : formatted("\t\t\tstack %p\n\t\t\tsym1  ", &result);
    operands += debug_symbol_line(&a) + '\n';
    if (b) operands += (form.in_place ? "\t\t\tsymY " : "\t\t\tsym2  ") + debug_symbol_line(b) + '\n';
    trace_print("BEFORE %s (%s)\n%s", form.label, operation_name(opcode).c_str(), operands.c_str());
}

void trace_after_arithmetic(Opcode opcode, const mir_symbol& result) {
    if (!tracing(dbg::kInstructions, kValueTraceLevel)) return;
    const ArithmeticForm& form = form_of(opcode);
    trace_print("AFTER  %s\n\t\t\t%s %s\n", form.label, form.in_place ? "symX" : "stack",
                debug_symbol_line(&result).c_str());
}

}  // namespace tarv
