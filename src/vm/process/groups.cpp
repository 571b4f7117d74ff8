#include "vm/process/groups.h"

#include "vm/keyword_messages.h"
#include "vm/ports.h"
#include "vm/process/scheduler_state.h"
#include "vm/values/access.h"

namespace tarv {
namespace {

std::optional<int32_t> debugger_group(const mir_process& process) {
    return process.debugger ? process.debugger->window_group() : std::nullopt;
}

}  // namespace

ds_pgrp* ds_find_pgrp(int32_t group) {
    auto& groups = scheduler_state().groups;
    const auto found = groups.find(group);
    return found == groups.end() ? nullptr : &found->second;
}

ds_pgrp* ds_get_pgrp(int32_t pid, int32_t group) {
    if (ds_pgrp* const existing = ds_find_pgrp(group)) {
        ++existing->references;
        return existing;
    }
    return pid == group ? &scheduler_state().groups[group] : nullptr;
}

void destroy_process_group(int32_t group) {
    ds_pgrp* const record = ds_find_pgrp(group);
    if (!record) return report_unknown_group("destroy_process_group", group);
    if (--record->references > 0) return;
    for (mir_process* member : record->blocked_members.members()) remove_blocked_member(*member, __func__);
    scheduler_state().groups.erase(group);
}

int32_t effective_group(const mir_process& process) {
    if (!(process.cpu.flags & CPU_GROUP_FROM_DEBUGGER)) return process.group;
    return debugger_group(process).value_or(process.group);
}

bool belongs_to_group(const mir_process& process, int32_t group) {
    return process.group == group || debugger_group(process) == group;
}

void join_process_group(mir_process& process) {
    process.holds_group = ds_get_pgrp(process.pid, process.group) != nullptr;
}

void leave_process_group(mir_process& process) {
    if (std::exchange(process.holds_group, false)) destroy_process_group(process.group);
}

void set_process_group(mir_process& process, int32_t group) {
    if (group == process.group) return;
    remove_blocked_member(process, __func__);
    leave_process_group(process);
    process.group = group;
    join_process_group(process);
    if (process.state == ProcessState::kBlock) add_blocked_member(process, __func__);

    mir_symbol* const background = process.find_global("background");
    if (background && group == process.pid) put_lval(*background, 0);
}

void add_blocked_member(mir_process& process, const char* operation) {
    const int32_t group = effective_group(process);
    ds_pgrp* const record = ds_find_pgrp(group);
    if (!record) return;
    record->blocked_members.append(process.group_link);
    process.blocked_in_group = group;
    schedule_debug(operation, "process %d added to pgrp %d\n", process.pid, group);
}

void remove_blocked_member(mir_process& process, const char* operation) {
    const int32_t group = std::exchange(process.blocked_in_group, 0);
    if (group == 0) return;
    ds_find_pgrp(group)->blocked_members.unlink(process.group_link);
    schedule_debug(operation, "process %d removed from pgrp %d\n", process.pid, group);
}

void report_unknown_group(const char* operation, int32_t group) {
    ds_keyword_message({"li_pgrp", operation, "DS_NOPGRP"}, "Unknown process group %d\n", group);
}

}  // namespace tarv
