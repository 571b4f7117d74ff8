#pragma once

#include <cstdint>

namespace tarv {

struct ds_pgrp;
struct mir_process;

/// Null when there is no such group.
ds_pgrp* ds_find_pgrp(int32_t group);

/// Takes a reference to a group. Only its leader, whose id it has, can bring it into being; others then get null.
ds_pgrp* ds_get_pgrp(int32_t pid, int32_t group);
/// Drops a reference. The last one takes the group's events with it.
void destroy_process_group(int32_t group);

/// The group whose events the process gets: its own, or with CPU_GROUP_FROM_DEBUGGER that of its debugger's window.
int32_t effective_group(const mir_process& process);
/// Whether that is its own group, or that of its debugger's window.
bool belongs_to_group(const mir_process& process, int32_t group);

/// A new process joins the group that it has inherited, and gives that up when it is destroyed.
void join_process_group(mir_process& process);
void leave_process_group(mir_process& process);

/// Moves a process. As the leader of its own group it is no longer in the background.
void set_process_group(mir_process& process, int32_t group);

/// For the state changes: a blocked process is woken by the events of its effective group.
void add_blocked_member(mir_process& process, const char* operation);
void remove_blocked_member(mir_process& process, const char* operation);

void report_unknown_group(const char* operation, int32_t group);

}  // namespace tarv
