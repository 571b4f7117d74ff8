#include "programs/ntvekta/first_process.h"

#include "env/user_record.h"
#include "vm/diagnostics.h"
#include "vm/machine.h"
#include "vm/process/creation.h"
#include "vm/process/scheduler.h"

namespace tarv {
namespace {

constexpr const char* kIdleProgram = "ottmidsleeping";
constexpr std::string_view kManagingPrograms[] = {"tgbrg4260m000", "tgwmsclient"};
/// Parts of the names of programs that no start program takes over from.
constexpr std::string_view kDaemons[] = {"stpoledaem", "boaserver", "boaasmserver", "stpcondaem", "midsleeping"};

struct FirstProcessWatch : ProcessObserver {
    void process_terminating(mir_process& process, ExitReason reason) override {
        if (process.pid == machine().first_pid) failed = reason == ExitReason::kFatalError;
    }

    bool failed = false;
} watch;

bool is_daemon(std::string_view name) {
    return std::ranges::any_of(kDaemons, [&](std::string_view part) { return al_strpos(name, part) > 0; });
}

mir_process* start_idle_program() {
    machine().kelm_masks.kelm_mask_init();
    mir_process* const process = exec_process_ext(kIdleProgram, StartState::kRunning);
    if (!process) trace_print("Cannot execute process %s\n", kIdleProgram);
    return process;
}

mir_process* start_with_arguments(std::string_view name, std::span<const std::string> arguments) {
    mir_process* const process = exec_process_ext(name, StartState::kRunning);
    if (process) process->argv.assign(arguments.begin(), arguments.end());
    return process;
}

mir_process* start(std::span<const std::string> program) {
    if (program.empty()) return start_idle_program();
    if (start_program_manages_permissions() && !is_daemon(program.front())) {
        return start_with_arguments(user_record().startprogram_gui, program);
    }
    return start_with_arguments(program.front(), program.subspan(1));
}

}  // namespace

bool start_program_manages_permissions() {
    return std::ranges::count(kManagingPrograms, user_record().startprogram_gui) > 0;
}

bool start_first_process(std::span<const std::string> program) {
    const mir_process* const process = start(program);
    if (!process) return false;
    machine().first_pid = process->pid;
    ports().observers.push_back(&watch);
    return true;
}

bool first_process_failed() {
    return watch.failed;
}

}  // namespace tarv
