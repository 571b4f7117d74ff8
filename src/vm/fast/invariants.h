#pragma once

#include <vector>

#include "vm/fast/operation.h"
#include "vm/fast/trace_cache.h"

namespace tarv::fast {

/// Takes out of the loop of a trace that runs no step and makes no call each kernel that reads only the fields of
/// variables: where nothing in the trace writes to them, it gives the same wherever it is, so it is computed once,
/// after the checks at the start of the trace, and where it was the process only takes note of the call. The checks
/// that this relies on join those at the start: `checks` counts them all. `variables` are the instance's, and
/// `temporaries` where the operations put what they compute.
void take_out_invariants(std::vector<Op>& ops, size_t& checks, const Place& start, TraceCache& cache,
                         std::span<mir_symbol* const> variables, std::span<const Address> temporaries);

/// What kCheckFields checks.
bool are_left_alone(const FieldCheck& check);

}  // namespace tarv::fast
