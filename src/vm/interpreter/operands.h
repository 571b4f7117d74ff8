#pragma once

#include "object/instruction.h"
#include "vm/objects/instance.h"

namespace tarv {

inline void become_string_constant(mir_symbol& temporary, const oic_object& object, uint32_t offset) {
    const std::string_view text = object.file.strings.at(offset);
    temporary.become_string({const_cast<char*>(text.data()), text.size()}, kNeverFreed);
}

/// The symbol that a self-describing operand stands for. A constant is built in `constant`.
mir_symbol& operand_symbol(mir_interp_state& cpu, object::TypedValue operand, mir_symbol& constant);

/// SWITCH_T at this position: takes its selector, and gives the position at which the code goes on.
uint32_t switch_target(mir_interp_state& cpu, uint32_t position);

}  // namespace tarv
