/*
 * Takes in the messages that the display server sends and passes each to the process, group or
 * runtime hook it concerns. ds_dispatch_input reads a message number and a class, and the class
 * decides: replies wake a blocked process, events are routed to a queue and then wake their
 * receiver, and signals act on processes or the runtime. Reply state lives in a slot on each
 * process, which DsNextReply reads and resets. Hooks, the DLL executor and the fatal error count
 * share one process-wide state; an unset hook means a default action or none.
 */
#include "display/dispatch.h"

#include <memory>
#include <string>
#include <utility>

#include "display/bridge.h"
#include "display/diagnostics.h"
#include "display/events.h"
#include "display/link.h"
#include "display/wire.h"
#include "ipc/wait.h"
#include "memory/report.h"
#include "platform/descriptor.h"
#include "vm/events/event_queues.h"
#include "vm/machine.h"
#include "vm/process/groups.h"
#include "vm/process/kelm.h"
#include "vm/process/process.h"
#include "vm/process/scheduler.h"
#include "vm/process/termination.h"
#include "vm/user_messages.h"

namespace tarv {
namespace {

constexpr char kSource[] = "li_queue";
// Key codes from here up carry the lead byte 0x9B of a four-byte character. They are compared
// unsigned, because the top bit makes them negative as int32_t.
constexpr uint32_t kMultibyteKeys = 0x9B000000;
constexpr int32_t kKeyModifierBit = 0x800;
constexpr char kIndicatorsPrefix[] = "<log_memory_cpu_indicators";

struct DispatchState {
    DsDispatchHooks hooks;
    int32_t dll_executor = 0;
    int64_t fatal_errors_read = 0;
};

DispatchState& state() {
    static DispatchState instance;
    return instance;
}

[[gnu::format(printf, 3, 4)]] void report(const char* function, int level, const char* format, ...);

void report(const char* function, int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ds_vreport(kSource, 0, function, level, format, arguments);
    va_end(arguments);
}

/// The process of an id in a message: 0 is the initial process.
mir_process* process_of(int32_t pid) {
    return pid == 0 ? machine().root.get() : find_process(pid);
}

void end_process(mir_process& process, ExitReason reason) {
    if (state().hooks.end_process) return state().hooks.end_process(process, reason);
    process_terminate(process, reason);
}

void end_group(int32_t group) {
    if (state().hooks.end_group) return state().hooks.end_group(group);
    pgrp_signal(group);
}

// Only a blocked process is made running; id 0, an unknown id or a process in another state
// changes nothing.
void wake_for_reply(int32_t pid) {
    mir_process* const process = pid == 0 ? nullptr : find_process(pid);
    if (process && process->state == ProcessState::kBlock) make_running(*process);
}

void wake_for_event(const DsEvent& event, int32_t receiver) {
    if (receiver == 0 || event.kind == DsNDLLEvent) return;
    if (is_process_event(event.kind)) {
        mir_process* const process = find_process(receiver);
        if (process && process->state == ProcessState::kBlock) make_running(*process);
        return;
    }
    // The loop relies on make_running taking the woken member off blocked_members; otherwise it
    // would not end.
    if (ds_pgrp* const group = ds_find_pgrp(receiver)) {
        while (!group->blocked_members.empty()) make_running(group->blocked_members.first()->process);
    }
}

void log_indicators(const DsEvent& event, const DsAttributeList& list) {
    if (!machine().settings.ds_enable_log_memory_cpu_indicators || event.kind != DsNoleEvent || list.count < 1) return;
    const DsAttribute& first = list.entries[0];
    if (ds_attribute_row(first.id) == nullptr || ds_attribute_row(first.id)->type != DS_TYPE_DATA) return;
    const std::string_view data(reinterpret_cast<const char*>(first.bytes().data()), first.bytes().size());
    if (data.starts_with(kIndicatorsPrefix) && state().hooks.log_memory_cpu_indicators) {
        state().hooks.log_memory_cpu_indicators(data);
    }
}

void handle_event(bool extended) {
    DsEvent event;
    std::shared_ptr<DsAttributeList> list;
    bool read;
    if (extended) {
        // The event shares ownership of the list through its payload, so the attributes outlive
        // this call and can be found later by DsGetProcEventAttributes.
        list = std::make_shared<DsAttributeList>();
        read = DsReadExtEvent(event, *list);
        event.payload = list;
    } else {
        read = DsReadEvent(event);
    }
    // An event that could not be read whole is not handed on: its words would be another message's bytes.
    if (!read) return;
    if (extended) log_indicators(event, *list);
    // Routing comes first, so that the event is queued before its receiver is woken.
    const int32_t receiver = ds_route_event(event);
    wake_for_event(event, receiver);
}

void handle_fatal_error() {
    const int32_t pid = DsReadMulFatalError();
    // Counts each fatal error read, even when no process is ended because the id is 0 or unknown,
    // the process has terminated or synchronous mode is on.
    ++state().fatal_errors_read;
    mir_process* const process = pid == 0 ? nullptr : find_process(pid);
    if (!process || process->state == ProcessState::kTerm || ds_synchronous_on()) return;
    end_process(*process, ExitReason::kFatalError);
    // Sent by id, so the process object is not touched here after it was ended.
    ds_send_message(pid, MessageKind::kFatal, ds_text(DS_REQERRMESS));
}

void handle_dll_request() {
    std::string text;
    int32_t mode = DsReadDLLReply(text);
    const int32_t executor = state().dll_executor;
    if (text.empty()) {
        if (executor != 0) {
            report("DsReadInput", kDsLevelWarning, "DLL request without its name, call and mode dropped");
            return;
        }
        mode = 0;
    }
    // With an executor set, a text in mode 0 goes out unchanged as mode 2. Without one, mode 0
    // becomes 3, so an empty request ends up as "kelm.exit" sent to id 0. Other modes than 1 to 3
    // are dropped silently.
    if (mode == 0) mode = executor != 0 ? 2 : 3;
    if (mode != 1 && mode != 2 && mode != 3) return;
    const std::string data = mode == 3 ? std::string("kelm.exit") : text;
    send_kelm(KelmLetter{.data = data, .mask = "kelm.exec.dll"}, executor);
}

/// Handles one message whose class is read; false when it must end the reading.
bool handle(int message_class) {
    switch (message_class) {
        case kDsReply: wake_for_reply(DsReadReply()); return true;
        case kDsEvent: handle_event(false); return true;
        case kDsRequestError: wake_for_reply(DsReadReplyError()); return true;
        case kDsSignal: {
            const DsSignalHeader signal = DsReadSignalHeader();
            // A signal whose header came in short is dropped, since its numbers would be
            // incomplete.
            if (!ds_short_read()) DsReadSignal(signal.kind, signal.first, signal.second);
            return true;
        }
        // The one class that ends the reading in ds_dispatch_input; even an unknown class is only
        // reported and reading goes on.
        case kDsSynchronize: return false;
        case kDsFatalError: handle_fatal_error(); return true;
        case kDsDllCall: handle_dll_request(); return true;
        case kDsExtendedEvent: handle_event(true); return true;
        default: report("DsReadInput", kDsLevelError, ds_text(DS_UNKNOWNMESSCLASS), message_class); return true;
    }
}

void help_signal(int32_t which) {
    static constexpr const char* kPrograms[] = {"ttstpvekdebug", "ttsit0100m000", "ottgbfprocess"};
    // The frame lines go straight to descriptor 2, whatever ds_set_diagnostics_descriptor chose.
    // Values 1 to 3 pick a program, so 2 starts "ttsit0100m000"; other values do nothing.
    if (which == 0) {
        (void)platform::write_all(2, "********** start m_help vekta ***********\n");
        m_help_ex(9, __FILE__, __LINE__, "%s", "m_help called from RUVO");
        (void)platform::write_all(2, "************* end m_help *****************\n");
    } else if (which >= 1 && which <= 3 && state().hooks.start_in_main_window) {
        state().hooks.start_in_main_window(kPrograms[which - 1]);
    }
}

}  // namespace

DsDispatchHooks& ds_dispatch_hooks() {
    return state().hooks;
}

void ds_set_dll_executor(int32_t pid) {
    state().dll_executor = pid;
}

int32_t ds_dll_executor() {
    return state().dll_executor;
}

bool ds_input_ready() {
    DsLink& link = ds_link();
    if (!link.connected || !link.input) return false;
    // Buffered bytes are asked for first, since they have already left the stream and a readiness
    // test on it would not show them.
    if (DsInputBuffered()) return true;
    if (ipc_connection_of(*link.input)) return IpcInputPending(*link.input);
    // The flag is taken and cleared in one step, so a caller that gets true must read now: the
    // next call gives false unless the flag was set again or bytes are buffered.
    return std::exchange(link.input_readable, false);
}

int64_t ds_fatal_errors_read() {
    return state().fatal_errors_read;
}

int ds_dispatch_input() {
    if (!ds_input_ready()) return 0;
    int result = 0;
    do {
        if (state().hooks.input_arrived) state().hooks.input_arrived();
        // Cleared for each message, so that the test after the class is read speaks of this
        // message alone.
        ds_clear_short_read();
        if (!DsReadMessageNumber()) return 0;
        result = DsReadShort();
        if (ds_short_read()) return 0;
        // A synchronize message returns its class at once, skipping the flush and leaving later
        // messages in the buffer.
        if (!handle(result)) return result;
        DsFlush();
    } while (DsInputBuffered());
    return result;
}

ds_reply_slot* ds_find_reply_slot(int32_t pid) {
    mir_process* const process = process_of(pid);
    return process ? &process->extension<ds_reply_slot>() : nullptr;
}

ds_reply_slot* DsGetReply(int32_t pid) {
    ds_reply_slot* const slot = ds_find_reply_slot(pid);
    if (!slot) report("DsGetReply", kDsLevelError, ds_text(DS_NOPROC), pid);
    return slot;
}

int32_t DsNextReply(int32_t pid, int32_t /*object*/) {
    mir_process* const process = process_of(pid);
    if (!process) {
        report("DsNextReply", kDsLevelError, ds_text(DS_NOPROC), pid);
        return -1;
    }
    ds_reply_slot& slot = process->extension<ds_reply_slot>();
    // Input is read at most once, so the status may still be kNone afterwards and is then returned
    // as such. Resetting it below hands out each reply only once.
    if (slot.status == DsReplyStatus::kNone) DsReadInput();
    const DsReplyStatus status = slot.status;
    slot.status = DsReplyStatus::kNone;
    process->cpu.flags &= ~CPU_AWAIT_EVENT;
    return static_cast<int32_t>(status);
}

void DsSetReplyError(int32_t pid) {
    ds_reply_slot* const slot = ds_find_reply_slot(pid);
    if (!slot) return report("DsSetReplyError", kDsLevelError, ds_text(DS_NOPROC), pid);
    slot->status = DsReplyStatus::kError;
}

const DsAttributeList* DsGetProcEventAttributes(int32_t pid) {
    mir_process* const process = process_of(pid);
    if (!process) {
        report("DsGetProcEventAttributes", kDsLevelError, ds_text(DS_NOPROC), pid);
        return nullptr;
    }
    // Null also when the last event has no payload or one of another type. The event keeps
    // ownership, so the pointer holds only as long as that payload does.
    return dynamic_cast<const DsAttributeList*>(process->last_event.payload.get());
}

const DsEvent* ds_process_link(int32_t pid) {
    mir_process* const process = process_of(pid);
    return process ? &process->last_event : nullptr;
}

int32_t ds_reply_status(mir_process& process) {
    const ds_reply_slot* const slot = process.extensions.find<ds_reply_slot>();
    return slot ? static_cast<int32_t>(slot->status) : 0;
}

int32_t DsAllocPID(int32_t pid) {
    mir_process* const process = process_of(pid);
    if (!process) {
        report("DsAllocPID", kDsLevelError, ds_text(DS_NOPROC), pid);
        return state().hooks.next_object_id ? state().hooks.next_object_id() : 0;
    }
    // Returns the current number and then steps it: 5 is handed out and 6 is kept for the next
    // call.
    return process->extension<ds_reply_slot>().next_sub_object++;
}

int32_t DsReadSignal(int32_t number, int32_t first, int32_t second) {
    DsDispatchHooks& hooks = state().hooks;
    switch (number) {
        case 0: ds_toggle_trace(); return 0;
        case 1:
            if (first != 0) {
                if (mir_process* const process = find_process(first)) end_process(*process, ExitReason::kDisplaySignal);
            }
            return first;
        case 2:
            if (first != 0) end_group(first);
            return 0;
        case 3:
            if (mir_process* const process = find_process(first); process && process->debugger) {
                process->debugger->debug_reset_step();
                DsClearProcessEventQueue(effective_group(*process));
            }
            return first;
        case 4:
            ds_set_synchronous(second != 0);
            ds_toggle_flush();
            return 0;
        case 5:
            // Second 1 stops the runtime; second 0 with first 0 runs the link-closed hook before
            // the stop. Other pairs, such as first 12 with second 0, are only reported.
            if (second == 1 || (second == 0 && first == 0)) {
                if (second == 0 && hooks.link_closed_by_server) hooks.link_closed_by_server();
                if (hooks.stop_runtime) hooks.stop_runtime();
            } else {
                report("DsReadSignal", kDsLevelError, "%s", ds_text(DS_INTERR));
            }
            return 0;
        case 6:
            if (hooks.start_in_main_window) hooks.start_in_main_window("ottstpshell");
            return 0;
        case 7:
            if (hooks.reload_key_maps) hooks.reload_key_maps();
            return 0;
        case 8:
            if (hooks.wake_suspended) hooks.wake_suspended(first);
            return 0;
        case 10: help_signal(second); return 0;
        default: report("DsReadSignal", kDsLevelError, ds_text(DS_UNKNOWNSIG), number); return 0;
    }
}

// Returns the receiver that wake_for_event is to wake, or 0 when the event was dealt with here and
// nobody needs waking.
int32_t ds_route_event(DsEvent& event) {
    switch (event.kind) {
        case DsNkeyPress: {
            const ds_pgrp* const group = ds_find_pgrp(event.receiver);
            if (group && group->keymap && state().hooks.run_key_binding) {
                const auto key = static_cast<uint32_t>(event.data[1]);
                // Below the multibyte range, bit 0x800 of data[4] is added to the key: 65 becomes
                // 65 + 2048 = 2113. Larger codes use those bits for the character itself and pass
                // unchanged.
                const int32_t code =
                    key < kMultibyteKeys ? event.data[1] + (event.data[4] & kKeyModifierBit) : event.data[1];
                // A key taken by a binding is not queued, but its receiver is still returned and
                // so can be woken.
                if (state().hooks.run_key_binding(event, code)) return event.receiver;
            }
            return DsAppendToEventQueue(event);
        }
        case DsNxmaRequestEvent: ds_xma_dispatch(event); return 0;
        case DsNDLLEvent:
            // The event is answered with a request to the server and never reaches a queue.
            DsBeginRequest(DsMessageType::SendDLL, 0, 0);
            DsSendMessage();
            DsFlush();
            return 0;
        default: return DsAppendToEventQueue(event);
    }
}

}  // namespace tarv
