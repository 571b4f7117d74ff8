#include "vm/process/low_memory.h"

#include "env/log/log.h"
#include "memory/allocator.h"
#include "vm/fatal.h"
#include "vm/process/listing.h"
#include "vm/process/scheduler.h"
#include "vm/process/scheduler_state.h"
#include "vm/process/termination.h"

namespace tarv {
namespace {

bool is_xml_handler(const mir_process& process) {
    const std::string_view name = process.program_name;
    return name.starts_with("tmkyrxmlhand") || name.starts_with("tmwumxmlhand");
}

void low_memory_hook() {
    low_memory_report();
    // An allocation is in progress, so the handler's memory cannot go before the slice has ended.
    process_terminate_later(*scheduler_state().low_memory_victim, ExitReason::kFatalError);
}

}  // namespace

void xmlhand_hook_set(mir_process& process) {
    if (!is_xml_handler(process) || scheduler_state().low_memory_victim) return;
    scheduler_state().low_memory_victim = &process;
    set_alloc_error_hook_xmlhand(low_memory_hook);
}

void xmlhand_hook_clear(mir_process& process) {
    if (scheduler_state().low_memory_victim != &process) return;
    scheduler_state().low_memory_victim = nullptr;
    set_alloc_error_hook_xmlhand(nullptr);
}

void low_memory_report() {
    log_mesg_start("Low Memory", 0);
    log_printf("Check MEM in next processes:\n%s", kProcessListHeading);
    for (const mir_process* process : all_processes()) {
        log_printf("\n%s %8lld", process_list_columns(*process).c_str(), process_memory(*process));
    }
    log_printf("\nCurrent location: %s", debug_position_text().c_str());
    log_mesg_end();
}

}  // namespace tarv
