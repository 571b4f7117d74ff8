#include "ipc/timers.h"
#include "vm/process/groups.h"
#include "vm/process/process_timers.h"
#include "vm/process/scheduler.h"
#include "vm/process/scheduler_state.h"

namespace tarv {
namespace {

constexpr int32_t kRootWakeInterval = 30 * 60 * 1000;

mir_process* process_at(std::set<int32_t, ListingOrder>::const_iterator place) {
    return place == scheduler_state().listing.end() ? nullptr : find_process(*place);
}

}  // namespace

mir_process& process_table_insert(std::unique_ptr<mir_process> process) {
    SchedulerState& state = scheduler_state();
    const int32_t pid = process->pid;
    join_process_group(*process);
    state.listing.insert(pid);
    return *(state.processes[pid] = std::move(process));
}

void enrol_root_process(mir_process& root) {
    join_process_group(root);
    al_timer_create(root.pid, kRootWakeInterval, TimerType::repeating_signal, ds_wake_process);
}

void process_table_remove(mir_process& process) {
    SchedulerState& state = scheduler_state();
    process.extensions.clean_up_through(CleanUp::kLast);
    leave_process_group(process);
    state.listing.erase(process.pid);
    const auto record = state.processes.extract(process.pid);
}

mir_process* find_process(int32_t pid) {
    const auto& processes = scheduler_state().processes;
    const auto found = processes.find(pid);
    return found == processes.end() ? nullptr : found->second.get();
}

mir_process* first_process() {
    return process_at(scheduler_state().listing.begin());
}

mir_process* next_process(const mir_process& process) {
    return process_at(scheduler_state().listing.upper_bound(process.pid));
}

std::vector<mir_process*> all_processes() {
    std::vector<mir_process*> processes;
    for (const int32_t pid : scheduler_state().listing) processes.push_back(find_process(pid));
    return processes;
}

std::vector<mir_process*> processes_in(ProcessState state) {
    return scheduler_state().queue(state).members();
}

std::vector<mir_process*> living_processes() {
    std::vector<mir_process*> processes;
    for (const ProcessState state : {ProcessState::kRun, ProcessState::kSleep, ProcessState::kBlock}) {
        std::ranges::copy(processes_in(state), std::back_inserter(processes));
    }
    return processes;
}

}  // namespace tarv
