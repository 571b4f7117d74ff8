#include "vm/fatal.h"
#include "vm/interpreter/call_frames.h"
#include "vm/interpreter/interpreter.h"
#include "vm/machine.h"
#include "vm/messages.h"
#include "vm/objects/instance.h"
#include "vm/process/scheduler.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

/// The values of the resource bonus_timeout_warning.
enum BonusReaction { kWarn = 1, kWarnAndDebug = 2, kAbort = 3 };

bool is_losing_bonus(const mir_process& process) {
    const uint32_t flags = process.cpu.flags;
    if ((flags & (CPU_BONUS | CPU_EXIT | CPU_FATAL)) != CPU_BONUS) return false;
    return (flags & CPU_INPUT_WAIT) || process.state != ProcessState::kRun;
}

void react_to_lost_bonus(mir_process& process) {
    const builtin_entry* const last = process.cpu.last_builtin;
    const char* const builtin = last ? machine().builtins.builtin_name_of(*last) : "";
    const char* const object = process.cpu.instance->name();
    switch (settings().bonus_timeout_warning) {
        case kWarn:
            tell_user(MessageKind::kWarning, "%s() in object %s: Bonus process is scheduled out", builtin, object);
            break;
        case kWarnAndDebug:
            tell_user(MessageKind::kWarning,
                      "%s() in object %s: Bonus process is scheduled out. Stopping in debugger if possible", builtin,
                      object);
            if (process.debugger) process.debugger->debug_reset_step();
            break;
        case kAbort:
            mir_fatal("%s() in object %s: Bonus process loosing bonus ticks. Aborting...", builtin, object);
            break;
    }
}

}  // namespace

bool scheduling_point(mir_process& process) {
    mir_interp_state& cpu = process.cpu;
    cpu.slice = 0;
    const bool started_function = cpu.take_flag(CPU_CALL_FRAME);
    if (cpu.take_flag(CPU_NULL_POINTER)) mir_fatal(mr_text(MR_NULL_POINTER), "");
    if (!std::exchange(cpu.stopped_at_line, false) && is_losing_bonus(process)) react_to_lost_bonus(process);
    complete_resume(process);

    // A process that has ended or gone to sleep meanwhile cannot keep the processor.
    if (process.state != ProcessState::kRun) return schedule(ScheduleRequest::kChoose);
    if (cpu.take_flag(CPU_SWITCH_LOOP)) return schedule(ScheduleRequest::kLeaveLoop);
    return schedule(started_function ? ScheduleRequest::kKeep : ScheduleRequest::kChoose);
}

}  // namespace tarv
