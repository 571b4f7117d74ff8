#include "vm/fast/fast_loop.h"

#include "vm/fast/executor.h"
#include "vm/fast/trace_cache.h"
#include "vm/fast/translation.h"
#include "vm/interpreter/interpreter.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

using fast::Place;
using fast::Trace;
using fast::TraceCache;

/// For the process, which is at that place. Null while the code there has not run often.
const Trace* find_or_translate(mir_process& process, const Place& place) {
    oic_instance& instance = *process.cpu.instance;
    TraceCache& cache = TraceCache::of(instance);
    const size_t position = place.pc - instance.code_start;
    if (cache.heat(position) < TraceCache::kHot) {
        cache.warm(position);
        return nullptr;
    }
    if (const Trace* const trace = cache.find(position, place)) return trace;
    return cache.is_full() ? nullptr : &cache.add(position, place, fast::translate(process, place));
}

/// Of a link within calls of its trace, which the process has left there once the place is hot: the trace that goes on
/// within the same calls is made, and the link leads to it from now on. It runs with the frames that leaving has
/// pushed, as a trace that a profiled process runs does.
const Trace* trace_within_calls(mir_process& process, fast::Op& link) {
    oic_instance& instance = *process.cpu.instance;
    TraceCache& cache = TraceCache::of(instance);
    if (cache.heat(link.place.pc - instance.code_start) < TraceCache::kHot || cache.is_full()) return nullptr;
    link.target = fast::translate(process, link.place, &link.w.as<const fast::WithinCalls>());
    return &link.target;
}

/// Of the place where the process is, or to which the link that it has left leads.
const Trace* next_trace(mir_process& process, const fast::Exit& exit) {
    mir_interp_state& cpu = process.cpu;
    if (exit.link && exit.link->callee && exit.link->w && !exit.restarted) {
        if (const Trace* const trace = trace_within_calls(process, *exit.link)) return trace;
    }
    const Place place = exit.link ? exit.link->place : Place{cpu.pc, cpu.stack.top(), cpu.has_no_temporaries()};
    const Trace* const trace = exit.restarted ? nullptr : find_or_translate(process, place);
    // A link from within a call of its trace leads only to a trace made within its calls: leaving has pushed the frames
    // that it defers, which a trace found by its place would take for its own.
    if (trace && exit.link && !exit.link->callee) exit.link->target = *trace;
    return trace;
}

}  // namespace

bool fast::may_run_past_slice(const mir_process& process, const Trace& trace) {
    const bool grants_plain_slice = process.next_slice == 0 && !(process.cpu.flags & CPU_BONUS);
    return grants_plain_slice && trace.ticks < process.time_slice && runs_alone(process);
}

void run_traces(mir_process& process) {
    mir_interp_state& cpu = process.cpu;
    fast::Exit exit;
    while (cpu.slice > 1 && !fast::is_watched(process)) {
        // A link that has a target is left only where the slice does not cover that, which may be within its trace.
        const bool is_linked = exit.link && exit.link->target.first;
        const Trace* const trace = is_linked ? &exit.link->target : next_trace(process, exit);
        if (!trace) {
            --cpu.slice;
            execute_instruction(process);
            exit = {};
            continue;
        }
        if (cpu.slice <= trace->ticks && !fast::may_run_past_slice(process, *trace)) return;
        exit = fast::execute(process, *trace);
        // The last tick of a slice runs no instruction, so the next one has run one more than the trace ran past it.
        if (exit.past_slice) {
            process.ticks_ahead = 1 - cpu.slice;
            cpu.slice = 0;
            return;
        }
    }
}

void count_lines(oic_instance& instance) {
    if (instance.traces) instance.traces->count_lines();
}

void forget_traces(mir_process& process) {
    for (const std::unique_ptr<oic_instance>& instance : process.instances) {
        if (instance->traces) instance->traces->forget();
    }
    for (CallFrame& frame : process.cpu.frames) frame.continuation = nullptr;
}

}  // namespace tarv
