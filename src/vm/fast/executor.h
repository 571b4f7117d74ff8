#pragma once

#include <vector>

#include "vm/debug_flags.h"
#include "vm/fast/operation.h"
#include "vm/ports.h"
#include "vm/process/process.h"

namespace tarv::fast {

/// Whether every instruction of the process must go through the reference loop: while its debugger needs its lines,
/// or its flow is traced. A profiled process runs traces, which tell the profiler of their calls and returns.
inline bool is_watched(const mir_process& process) {
    return (process.debugger && process.debugger->needs_lines()) || debug_on(dbg::kFlow);
}

/// Lets an operation on doubles leave the check of its result to the one that reads it, where that is sound. Of the
/// values that x addresses, those in `temporaries` are read only by the operations.
void check_results_once(std::span<Op> ops, std::span<const Address> temporaries);

/// Lets a sum or difference of doubles compute the product that it alone reads, where that is the operation before it,
/// which `check_results_once` has left unchecked.
void fuse_products(std::vector<Op>& ops);

/// Lets a call that the trace returns from with a value take no mark of the string stack, where nothing that the trace
/// does within it touches that stack.
void keep_string_marks(std::span<Op> ops);

/// Whether the array has this type and number of dimensions, and the shape that ArrayShape describes, with room for all
/// of its elements.
[[gnu::noinline]] bool is_regular_array(const mir_symbol& array, uint32_t type, int32_t dims);

/// Gives an operation a code that also runs the next, where there is one.
void pair_up(std::span<Op> ops);

struct Exit {
    Op* link = nullptr;       // the one that could not be followed: it has no target yet, or the slice is too short
    bool restarted = false;   // the next instruction is one for the reference loop
    bool past_slice = false;  // it was left after the end of the slice, which it was entered without covering
};

/// Whether the trace may run although the slice does not cover it, since what it runs past the end can count as the
/// first of the next slice, which does cover it. It leaves before it runs an instruction of the reference loop there.
bool may_run_past_slice(const mir_process& process, const Trace& trace);

/// Runs a trace, which the slice must cover, and those that it leads to. Afterwards the process's state is whole.
Exit execute(mir_process& process, const Trace& trace);

}  // namespace tarv::fast
