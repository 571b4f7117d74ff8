// The reader of everything the display server sends, and the reply slots through which a process finds the answer to
// its request. A process has at most one request outstanding; the reply carries its process id, and the reader stores
// it in that process's slot. Process id 0 means the runtime's initial process.
//
// The machine's DsReadInput flushes, polls the registered inputs and runs the due timers; when the link's input is
// ready it calls ds_dispatch_input through the display port.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "display/codec.h"
#include "vm/events/event.h"
#include "vm/process/extension.h"

namespace tarv {

struct mir_process;
enum class ExitReason;

enum class DsReplyStatus : int32_t { kNone = 0, kArrived = 1, kError = -1 };

/// A process's reply slot, made at its first use.
struct ds_reply_slot final : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kOther;

    int32_t type = 0;
    DsReplyStatus status = DsReplyStatus::kNone;
    int32_t count = 0;
    int32_t object = 0;
    DsAttributeList attributes;
    int32_t next_sub_object = 1;  // DsAllocPID
};

/// Whether the link is connected and its input can be read: bytes in the stream's buffer, or the finding of the last
/// wait (which this uses up).
bool ds_input_ready();
/// When the input is ready (ds_input_ready), reads and dispatches the message there, and every one after it that the
/// stream holds already. The class of the last message handled (7 as soon as a synchronisation answer is read), 0
/// when nothing was read or the stream failed. A message that arrives in part is waited for to its end.
int ds_dispatch_input();
/// How many fatal errors of a process the reading has met so far, whether they ended a process or not: a synchronous
/// wait learns from it of one that came before its answer in the same reading.
int64_t ds_fatal_errors_read();

/// The status of the process's slot, reading waiting input first when it is empty; the slot is emptied and
/// CPU_AWAIT_EVENT cleared. -1 for an unknown process.
int32_t DsNextReply(int32_t pid, int32_t object);
/// Null for an unknown process, after a report.
ds_reply_slot* DsGetReply(int32_t pid);
/// The same without a report, for a message about a process that may have ended meanwhile.
ds_reply_slot* ds_find_reply_slot(int32_t pid);
void DsSetReplyError(int32_t pid);
/// The attributes of the process's last event; null when it has none, or is unknown.
const DsAttributeList* DsGetProcEventAttributes(int32_t pid);
/// The process's last event; null for an unknown process.
const DsEvent* ds_process_link(int32_t pid);
/// The status of the process's slot, without taking it and without reading: the machine's wake test reads first.
int32_t ds_reply_status(mir_process& process);
/// A new sub-object id of the process; for an unknown process, the link's next object id.
int32_t DsAllocPID(int32_t pid);

/// Executes a signal of the display server; see the table of signals.
int32_t DsReadSignal(int32_t number, int32_t first, int32_t second);
/// Hands one received event to its receiver; the receiver id, or 0 when nobody is to be woken.
int32_t ds_route_event(DsEvent& event);

/// What the dispatcher needs of the parts of the link built around it. Each may be absent.
struct DsDispatchHooks {
    /// The link's object counter, for DsAllocPID of an unknown process.
    std::function<int32_t()> next_object_id;
    /// When the time-outs are armed, the time of input is to be recorded.
    std::function<void()> input_arrived;
    /// Runs the key map's binding for the key code of a key press; false when it has none (the press is then queued).
    std::function<bool(DsEvent& event, int32_t key)> run_key_binding;
    /// Signal 5 with both values 0: the link's status goes to 0 before the runtime stops.
    std::function<void()> link_closed_by_server;
    /// Signals 6 and 10: a program in a new main window of the initial process.
    std::function<void(std::string_view program)> start_in_main_window;
    /// Signal 7.
    std::function<void()> reload_key_maps;
    /// Signal 8.
    std::function<void(int32_t pid)> wake_suspended;
    /// Ends a process, or every process of a group, in place of the machine's process_terminate and pgrp_signal.
    std::function<void(mir_process& process, ExitReason reason)> end_process;
    std::function<void(int32_t group)> end_group;
    /// Signal 5: stops the runtime.
    std::function<void()> stop_runtime;
    /// An extended OLE event that carries the memory and CPU indicators, with the option that asks for them.
    std::function<void(std::string_view data)> log_memory_cpu_indicators;
};
DsDispatchHooks& ds_dispatch_hooks();

/// The process to which DLL requests are passed on; 0 for none.
void ds_set_dll_executor(int32_t pid);
int32_t ds_dll_executor();

}  // namespace tarv
