#pragma once

#include <optional>
#include <string_view>

#include "debug/profiler/profile_state.h"
#include "vm/process/process.h"

// The measuring: hooks that the interpreter, the scheduler, the database built-ins and the waiting built-ins call for
// a process that is profiled. Each does nothing once the profile is closed.

namespace tarv::profiler {

/// The profile of the process, made at its first event.
ProfState& prof_init(mir_process& process);
/// The records of an instance, made at its first event.
ObjectProfile& prof_object_init(ProfState& state, mir_process& process, const oic_instance& instance);

/// A sample; at a switch, the run time is that of the current record's base, so that none is charged.
ProfSample prof_take_sample(const mir_process& process, const ProfState& state, bool at_switch = false);
void prof_charge(ProfRecord& record, const ProfSample& sample);
void sum_prof_parent(ProfRecord* parent, ProfRecord& child, ProfArc* arc);
/// Adds `from` into `to`. At trace level 5 the sum is traced with its description.
void sum_prof_time(ProfTimes& to, const ProfTimes& from, const char* description);
/// The same, the description being `format` with `name`, `other` and `third` for its "%s", made only when it is
/// traced.
void sum_prof_time(ProfTimes& to, const ProfTimes& from, const char* format, std::string_view name,
                   std::string_view other = {}, std::string_view third = {});

/// The frame on top is the callee's, whose function is not yet counted as active.
void sys_t_auto_on(mir_process& process, const FunctionEntry& function);
/// The frame on top is the returning one, whose function is no longer counted as active.
void sys_t_auto_off(mir_process& process, const CallFrame& frame);
/// The same for the frame of that index, which is still on the stack with those above it.
void sys_t_auto_off_frame(mir_process& process, size_t frame);

/// Around a database, SQL or BLOB built-in; the label tells arcs of one call site apart.
void sys_b_auto_on(mir_process& process);
void sys_b_auto_off(mir_process& process, std::optional<std::string_view> label);

/// Around a wait.
void sys_s_auto_on(mir_process& process, int32_t id);
void sys_s_auto_off(mir_process& process, int32_t id, std::string_view name, std::string_view key,
                    std::string_view text);
/// The same, for a wait on another process, whose report the label links to.
void sys_s_auto_off_link(mir_process& process, int32_t id, std::string_view name, std::string_view key, int32_t partner,
                         std::string_view text);

/// At a process switch: the one that loses the processor, and the one that gets it.
void prof_sample_times(mir_process& process);
void prof_sleep_arc(mir_process& process);

void times_on(mir_process& process, int32_t slot, std::optional<std::string_view> label);
void times_off(mir_process& process, int32_t slot);

/// The id under which a statement's queries are reported: that of the first parse of its text.
int32_t prof_sql_query_id(mir_process& process, uint32_t statement_id, std::optional<std::string_view> text);

/// The link label of a wait on another process, as sys_s_auto_off_link builds it.
std::string link_label(int32_t id, std::string_view key, int32_t partner, std::string_view text);

}  // namespace tarv::profiler
