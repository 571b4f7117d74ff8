#pragma once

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

/// RET
void leave_routine(mir_process& process, LoopForm form);

struct BuiltinSite {
    const uint8_t* instruction;
    uint16_t number;  // among the built-ins of the current object
    uint8_t argc;
    bool value_used;
};

void call_builtin(mir_process& process, BuiltinSite site, LoopForm form);

/// For what the verifier cannot foresee.
[[gnu::cold]] void report_corrupt_code(const mir_interp_state& cpu);

}  // namespace tarv
