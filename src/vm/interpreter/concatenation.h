#pragma once

#include "object/instruction.h"
#include "vm/interpreter/state.h"

namespace tarv {

/// Replaces the top `popped` entries, 0 to 2, by `a` joined with `b`. Those entries hold the first so many of the two.
/// The text of a temporary that is used up this way is used again, so a chain of joins grows one string in place.
void concatenate(mir_interp_state& cpu, const mir_symbol& a, const mir_symbol& b, int popped);

/// XXY_CAT: appends as much as fits.
void append_to(mir_symbol& target, const mir_symbol& addition);

/// CAT_N
void concatenate_list(mir_interp_state& cpu, const object::Concatenation& list);

}  // namespace tarv
