#include "vm/interpreter/call_frames.h"

#include <algorithm>
#include <functional>
#include <span>

#include "env/time/clock.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/fatal.h"
#include "vm/interpreter/references.h"
#include "vm/objects/instance.h"
#include "vm/ports.h"
#include "vm/settings.h"
#include "vm/stack_traces.h"

namespace tarv {
namespace {

void abandon_top_frame(mir_process& process) {
    const CallFrame& frame = process.cpu.frames.back();
    if (frame.function) {
        --frame.function->active_calls;
        if (process.cpu.flags & CPU_PROFILE) ports().profiler->close_arc(process, frame);
    }
    if (debug_on(dbg::kFlow)) {
        const std::string time = debug_on(dbg::kCheckedLoop) ? formatted("%8d: ", elapsed_millis()) : "";
        debug_trace_line(flow_argument_mode(), time + "Flow:R<<-- ");
    }
    pop_frame(process.cpu);
}

/// Whether `symbol` is `variable`, or a temporary view that starts in its storage. A variable that lies on another's
/// storage is that variable, not a view of the other.
bool is_or_views(const mir_symbol& symbol, bool is_temporary, const mir_symbol& variable) {
    if (&symbol == &variable) return true;
    if (!is_temporary || !symbol.has(sym::POINTER | sym::EXPR) || !variable.contents) return false;
    const char* const start = symbol.has(sym::EXPR) ? symbol.begin : symbol.contents;
    const std::span<const char> storage = symbol_bytes(variable);
    return std::less_equal<>()(storage.data(), start) && std::less<>()(start, storage.data() + storage.size());
}

}  // namespace

FunctionEntry* function_owning(const mir_interp_state& cpu, const mir_symbol& symbol) {
    const bool is_temporary = cpu.stack.holds(symbol);
    for (auto frame = cpu.frames.rbegin(); frame != cpu.frames.rend(); ++frame) {
        if (!frame->function || !frame->function->routine) continue;
        const object::SubLink& link = frame->function->routine->link;
        // Locals and the other parameters keep their own storage, one set for the instance, after the return.
        const auto lends = [&](const object::SubLink::Argument& argument) {
            const mir_symbol* const variable = frame->instance->symbols[argument.symbol];
            return argument.by_reference && variable && shares_storage(*variable) &&
                   is_or_views(symbol, is_temporary, *variable);
        };
        if (std::ranges::any_of(link.arguments, lends)) return frame->function;
    }
    return nullptr;
}

int32_t max_call_depth() {
    return std::max(settings().max_a_stack, kLeastCallDepth);
}

CallFrame* push_frame(mir_interp_state& cpu, oic_instance& instance, const uint8_t* code, int32_t argc,
                      ReturnKind kind) {
    // The stack has room for one frame past the limit: the push that reaches it is reported and still made, and the
    // call goes on while the fatal error ends the process or sends it to its retry point. Only a process that the
    // report has left running could push again, and that frame would have no room.
    const int32_t index = static_cast<int32_t>(std::ssize(cpu.frames));
    if (index >= max_call_depth()) {
        mir_fatal("adres_stack overflow entries > %d\n", max_call_depth());
        if (index > max_call_depth()) return nullptr;
    }
    const int32_t top = cpu.stack.top();
    cpu.frames.push_back({.mark = cpu.strings.mark(),
                          .return_pc = cpu.pc,
                          .routine_pc = code,
                          .instance = &instance,
                          .entry_top = top,
                          .top_after = top - argc + (kind == ReturnKind::kValue ? 1 : 0),
                          .argc = argc,
                          .kind = kind});
    cpu.pc = code;
    cpu.instance = &instance;
    return &cpu.frames.back();
}

void pop_frame(mir_interp_state& cpu) {
    cpu.pc = cpu.frames.back().return_pc;
    cpu.frames.pop_back();
    cpu.instance = cpu.frames.back().instance;
}

ResumePoint current_position(const mir_interp_state& cpu) {
    return {cpu.pc, cpu.stack.top(), cpu.strings.mark(), cpu.depth(), cpu.frames.back()};
}

bool is_reachable(const mir_interp_state& cpu, const ResumePoint& point) {
    if (point.depth >= cpu.frames.size()) return false;
    // A call is the same one whichever tier made it, and whenever a flow trace saw it start.
    CallFrame frame = cpu.frames[point.depth];
    frame.continuation = point.frame.continuation;
    frame.start_ms = point.frame.start_ms;
    return frame == point.frame;
}

void resume_at(mir_process& process, const ResumePoint& point) {
    process.cpu.resume_point = point;
    process.cpu.flags |= CPU_KEEP_POSITION;
    if (&process == current_process()) {
        process.end_slice();
        return;
    }
    const CurrentProcessScope for_the_traces(process);
    complete_resume(process);
}

void complete_resume(mir_process& process) {
    mir_interp_state& cpu = process.cpu;
    if (!cpu.take_flag(CPU_KEEP_POSITION)) return;
    const ResumePoint& point = cpu.resume_point;
    while (cpu.depth() > point.depth) abandon_top_frame(process);
    cpu.pc = point.pc;
    cpu.stack.set_top(point.top);
    cpu.strings.set_mark(point.mark);
}

}  // namespace tarv
