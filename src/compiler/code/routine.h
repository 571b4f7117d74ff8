#pragma once

#include <cstdint>
#include <vector>

#include "object/instruction.h"

namespace tarv::compiler {

using object::Opcode;

/// The index of an instruction in its routine.
using Position = uint32_t;

/// An instruction before it is encoded. Nothing in it depends on where it stands, so code can be moved and copied.
struct Op {
    Opcode opcode = Opcode::NOP;
    /// A constant, or the number of a symbol, function, built-in, double, string or switch table.
    uint32_t operand = 0;
    uint16_t second = 0;  // the other symbol, the number of arguments, or the line
    int32_t jump = 0;     // of a branch: how many instructions further on its target is
};

/// The code of one function, or the start code.
struct Routine {
    std::vector<Op> ops;
    /// Their distances count instructions back from the SWITCH_T, and their string keys are string numbers.
    std::vector<object::SwitchTable> switches;

    Position target_of(Position branch) const { return branch + ops[branch].jump; }
};

/// For each instruction, and for the end, how many branches and table entries lead there.
std::vector<uint32_t> label_refs(const Routine& routine);

/// The byte offset of each instruction, and then that of the end.
std::vector<uint32_t> byte_offsets(const Routine& routine);

/// Appends the bytes. String operands must have become offsets, and those of direct calls distances.
void encode(const Routine& routine, std::vector<uint8_t>& code);

}  // namespace tarv::compiler
