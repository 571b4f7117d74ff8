#pragma once

#include "compiler/code/code_buffer.h"
#include "compiler/scanner/token.h"

// The choice of instructions for operators and assignments. The code of the operands is the last in the buffer, and
// an operand that is just a variable is named by the instruction instead of being pushed.

namespace tarv::compiler {

struct Operand {
    enum Kind { kComputed, kConstant, kOne };

    Position start;
    Kind kind = kComputed;
};

/// Also drops a factor 1, adds a 1 by an increment, and lets the operands of "+" and "*" change places.
void code_arith_op(CodeBuffer& code, const OperatorCodes& codes, Operand left, Operand right);

void code_binary_op(CodeBuffer& code, const OperatorCodes& codes, Position left, Position right);
void code_neg(CodeBuffer& code, Position operand);

/// The code of the target begins at `target`, and that of the value follows it.
void code_move(CodeBuffer& code, Position target);

}  // namespace tarv::compiler
