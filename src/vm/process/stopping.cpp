/*
 * Records why the runtime is to stop and cuts the running slice short, so that the scheduler
 * notices; a fatal internal error is first logged, shown to the user and traced, and then takes
 * the same way.
 */
#include "vm/process/stopping.h"

#include "env/log/log.h"
#include "util/process_state.h"
#include "util/strings.h"
#include "vm/diagnostics.h"
#include "vm/process/scheduler_state.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

constexpr size_t kMaxErrorText = 255;

/// Forgotten with the rest of the runtime of an environment.
bool& keep_display() {
    static bool& keep = forgettable(*new bool(false));
    return keep;
}

}  // namespace

void keep_display_at_stop() {
    keep_display() = true;
}

bool display_kept_at_stop() {
    return keep_display();
}

void request_stop(StopCause cause) {
    SchedulerState& scheduler = scheduler_state();
    // A failure is final: an ordinary stop that follows cannot replace it, whereas a failure
    // replaces an ordinary one.
    if (scheduler.stop != StopCause::kFailure) scheduler.stop = cause;
    if (!scheduler.executing) return;
    scheduler.executing->cpu.flags |= CPU_EXIT;
    scheduler.executing->end_slice();
}

void vek_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Cut before the position is added, so that a long text cannot push that out.
    std::string text = vformatted(format, arguments).substr(0, kMaxErrorText);
    va_end(arguments);

    const mir_process* const process = current_process();
    if (!process || process->cpu.frames.empty()) text += formatted(" pc %05d", process ? process->cpu.line : 0);
    log_mesg(process ? process->session_name.c_str() : "", 0, "vek_error %s", text.c_str());
    ds_send_message(process ? process->pid : 0, MessageKind::kError, text);
    process_list_dump();
    request_stop(StopCause::kFailure);
}

}  // namespace tarv
