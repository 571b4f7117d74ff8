#pragma once

#include <vector>

#include "vm/fast/operation.h"
#include "vm/fast/trace_cache.h"

namespace tarv::fast {

/// Takes out of the loop of a trace that closes on itself, and runs no step and makes no call, the loads of fields of
/// variables, and each kernel that reads only such fields: where nothing in the trace writes to them, they give the
/// same wherever they are, so they are computed once, after the checks at the start of the trace, and where a kernel
/// was the process only takes note of the call. The checks that this relies on join those at the start: `checks`
/// counts them all. `variables` are the instance's, and `temporaries` where the operations put what they compute.
void take_out_invariants(std::vector<Op>& ops, size_t& checks, const Place& start, TraceCache& cache,
                         std::span<mir_symbol* const> variables, std::span<const Address> temporaries);

/// What kCheckFields checks.
bool are_left_alone(const FieldCheck& check);

}  // namespace tarv::fast
