#include "programs/ntvekta/shutdown.h"

#include <csignal>
#include <cstdlib>

#include "builtins/database/families.h"
#include "builtins/http/curl_process.h"
#include "builtins/java/jvm_bridge.h"
#include "builtins/process/shell_links.h"
#include "db/client/client.h"
#include "env/log/log.h"
#include "env/remote/remote_files.h"
#include "env/streams/descriptor_slots.h"
#include "ipc/shared_memory.h"
#include "ipc/timers.h"
#include "memory/report.h"
#include "platform/clock.h"
#include "platform/stop_signals.h"
#include "programs/ntvekta/display_link.h"
#include "programs/ntvekta/log_file.h"
#include "statement/statement.h"
#include "vm/diagnostics.h"
#include "vm/interpreter/call_frames.h"
#include "vm/machine.h"
#include "vm/objects/instance.h"
#include "vm/process/termination.h"
#include "vm/stack_traces.h"

namespace tarv {
namespace {

using namespace std::chrono_literals;

struct {
    uint32_t memory_report = 0;
    bool database_lost = false;
    bool emergency_exit_done = false;
} shutdown;

void log_stop_signal() {
    const int signal = platform::stop_signal();
    if (signal == SIGINT) log_mesg("stop", 0, "vekta received SIGINT ");
    if (signal == SIGTERM) log_mesg("stop", 0, "vekta received SIGTERM ");
}

void report_memory(const char* text) {
    m_help_ex(static_cast<int>(shutdown.memory_report), __FILE__, __LINE__, "%s", text);
}

void log_stack(const mir_interp_state& cpu) {
    log_printf("Stack information:\n");
    // A crash may have left anything behind.
    const bool symbols_corrupt = cpu.stack.top() < -1;
    if (symbols_corrupt) log_printf("Symbol stack underflow\n");
    // No frame at all is a process that has not made its first call yet, such as one still being created.
    if (std::ssize(cpu.frames) > max_call_depth()) {
        log_printf("Address stack underflow/overflow\nObject Name: (unknown)\n4GL/3GL Stack Corrupt\n");
    } else if (symbols_corrupt) {
        log_printf("Object Name: (unknown)\n4GL/3GL Stack Corrupt\n");
    } else if (cpu.instance) {
        log_printf("Object Name: %s\n4GL/3GL Stack Trace\n", *cpu.instance->name() ? cpu.instance->name() : "(None)");
        debug_where(ArgumentMode::kNone);
    } else {
        log_printf("(No Object Name)\n(No 4GL/3GL Stack)\n");
    }
}

void log_process(mir_process& process) {
    log_mesg_start("4GL/3GL Process information:", kLogWarning);
    log_printf("Active session: %s\nCompany number: %d\n", process.session_name.c_str(), process.company);
    if (const BuiltinCall* const call = process.cpu.builtin_call) {
        log_printf("Executing 3GL function: %s\n", machine().builtins.builtin_name_of(call->entry()));
    }
    log_stack(process.cpu);
    process_info(process);
    log_mesg_end();
}

}  // namespace

void mark(const char* text, std::source_location where) {
    if (!tracing(dbg::kMemory, 1)) return;
    m_help_ex(kReportTotals | kReportRanges, where.file_name(), static_cast<int>(where.line()), "%s", text);
}

void report_memory_at_stop(uint32_t contents) {
    shutdown.memory_report = contents;
}

void stop(StopCause cause) {
    mark("stop: before");
    log_stop_signal();
    al_slots_free_table();
    builtins::xml_sql_free_all();
    unlink_all_processes();
    sql_exit();
    if (!shutdown.database_lost) qdm_logoff();
    builtins::curl_pool_exit();
    if (shutdown.memory_report != 0) report_memory("stop: middle");
    close_remote_connections();
    // The client hears of the end before the shell server's QUIT, which waits for its answer.
    close_display();
    builtins::sh_quit();
    builtins::java_remove_queues();
    al_timer_destroy_all();
    remove_empty_log_file();
    if (tracing(dbg::kMemory, 1)) report_memory("stop: exit");
    if (!shm_is_detached()) unlink_shm();
    std::exit(cause == StopCause::kFailure ? EXIT_FAILURE : EXIT_SUCCESS);
}

void db_server_terminated() {
    constexpr const char* kText = "Detected database server termination";
    if (std::exchange(shutdown.database_lost, true)) return;
    log_mesg("signal handler", 0, kText);
    ds_send_message(0, MessageKind::kFatal, kText);
    platform::pause(5s);
    stop(StopCause::kFailure);
}

void exit_vekta() {
    if (std::exchange(shutdown.emergency_exit_done, true)) return;
    mark("exit_vekta: before ");
    if (current_process() && current_process() != machine().root.get()) log_process(*current_process());
    builtins::xml_sql_free_all();
    close_remote_connections();
    qdm_logoff();
    builtins::curl_pool_exit();
    // The client hears of the end first, even when the shell server never answers its QUIT.
    close_display(true);
    builtins::sh_quit();
    al_timer_destroy_all();
    builtins::java_remove_queues();
    remove_empty_log_file();
    mark("exit_vekta: after ");
    if (!shm_is_detached()) unlink_shm();
}

}  // namespace tarv
