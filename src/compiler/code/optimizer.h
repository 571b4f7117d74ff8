#pragma once

#include "compiler/code/routine.h"

namespace tarv::compiler {

/// Threads branches, drops what cannot be reached, and picks the short forms of instructions. Every branch must have
/// its target, and the last instruction must be no NOP.
void code_optimize(Routine& routine);

}  // namespace tarv::compiler
