#pragma once

#include <cstdint>

#include "object/opcodes.h"
#include "vm/process/process.h"

// What the checked form of the loop adds to the other.

namespace tarv {

/// False after a fatal error.
bool check_stacks(mir_process& process);

/// Of the instruction at cpu.pc.
void trace_instruction(const mir_process& process);

void check_pushed_symbol(object::Opcode opcode, const mir_symbol& pushed);

/// `b` is null for an operation on one operand.
void trace_before_arithmetic(object::Opcode opcode, const mir_symbol& result, const mir_symbol& a, const mir_symbol* b);
void trace_after_arithmetic(object::Opcode opcode, const mir_symbol& result);

}  // namespace tarv
