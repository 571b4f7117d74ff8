#pragma once

#include "vm/builtin.h"
#include "vm/objects/instance.h"

// The instructions that call and return. cpu.pc is behind the instruction already. Their failures are fatal errors.

namespace tarv {

/// The checked form traces more.
enum class LoopForm : bool { kFast, kChecked };

/// S_JSR: the function is linked when it is external.
void call_by_table(mir_process& process, FunctionEntry& function, int argc, ReturnKind kind, LoopForm form);

/// I_JSR: the variable holds the position of a function.
void call_by_variable(mir_process& process, const mir_symbol& variable, int argc, ReturnKind kind);

/// SUB_TEXT: gives the parameters the arguments of the frame that the call has pushed.
void enter_routine(mir_process& process, FunctionEntry& function, LoopForm form);

/// SUB_LINK met as an instruction: completes the current frame again and binds the parameters that it lists, without
/// the function table. `descriptors` holds `parameters` big-endian descriptors, followed by `skipped` entries.
struct LinkEntry {
    const uint8_t* instruction;
    const uint8_t* descriptors;
    uint8_t parameters;
    uint8_t skipped;
};

void link_routine(mir_process& process, const LinkEntry& entry);

/// RET
void leave_routine(mir_process& process, LoopForm form);

struct BuiltinSite {
    const uint8_t* instruction;
    uint16_t number;  // among the built-ins of the current object
    uint8_t argc;
    bool value_used;
};

void call_builtin(mir_process& process, BuiltinSite site, LoopForm form);

/// As call_builtin, for a site whose entry has been found, with the arguments that it requires (a trace finds it once,
/// where it is made): `run` runs the built-in, in the form of the loop. `first` is the stack entry of the first
/// argument, or of the result of a call without any, where the caller knows it (a trace knows the height of the stack).
inline void call_found_builtin(mir_process& process, const builtin_entry& entry, BuiltinSite site, BuiltinFunction run,
                               StackEntry* first = nullptr) {
    mir_interp_state& cpu = process.cpu;
    if (site.argc == 0) cpu.stack.push_temporary().become_long(0);
    BuiltinCall call(process, entry, site.argc, site.instruction, site.value_used, first);
    cpu.builtin_call = &call;
    static_cast<void>(run(call));
    cpu.builtin_call = nullptr;
    cpu.last_builtin = &entry;
    call.finish();
}

/// For what the verifier cannot foresee.
[[gnu::cold]] void report_corrupt_code(const mir_interp_state& cpu);

}  // namespace tarv
