#pragma once

#include "vm/process/process.h"

namespace tarv {

/// The depth at which the address stack overflows.
int32_t max_call_depth();
inline constexpr int32_t kLeastCallDepth = 100;

/// Starts a call with the top `argc` entries as its arguments: the next instruction is the function's SUB_TEXT.
/// The frame is valid until the next push. Null after a fatal error.
CallFrame* push_frame(mir_interp_state& cpu, oic_instance& instance, const uint8_t* code, int32_t argc,
                      ReturnKind kind);

/// Goes on in the caller, and leaves the stacks alone.
void pop_frame(mir_interp_state& cpu);

ResumePoint current_position(const mir_interp_state& cpu);

/// Whether the function that the point lies in is still active.
bool is_reachable(const mir_interp_state& cpu, const ResumePoint& point);

/// Abandons the functions that were called since, and goes on at a reachable point. For the current process this
/// ends the slice and takes effect after it, so that the instruction in progress cannot spoil the new position.
void resume_at(mir_process& process, const ResumePoint& point);

/// The active function whose reference parameter that shares its argument's storage `symbol` is, or into whose such
/// parameter's storage a temporary view `symbol` looks; null for any other symbol. Once that function has returned,
/// the parameter is not the caller's to write: it still describes storage that its argument took back. Locals and the
/// other parameters keep their own storage, one set for the instance, and so are nobody's.
FunctionEntry* function_owning(const mir_interp_state& cpu, const mir_symbol& symbol);

/// For the scheduling point: carries out what resume_at has left pending, if anything.
void complete_resume(mir_process& process);

}  // namespace tarv
