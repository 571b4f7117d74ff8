#pragma once

#include "vm/interpreter/state.h"

// The instructions that make one symbol stand for the storage of another. Their failures are fatal errors.

namespace tarv {

/// POFF: replaces the subscripts on the stack by that element of a variable, or by a string from that position on.
void address_element(mir_interp_state& cpu, uint16_t symbol_number);

/// POES: the same for a part of a string, whose size is on top of the subscripts.
void address_substring(mir_interp_state& cpu, uint16_t symbol_number);

/// BASE. A string never reaches beyond the storage that it is laid on.
void base_symbol_at(mir_symbol& based, mir_symbol& storage, uint32_t object_revision);

}  // namespace tarv
