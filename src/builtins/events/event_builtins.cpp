#include "builtins/events/event_builtins.h"

#include <algorithm>

#include "display/process_requests.h"
#include "display/startup.h"
#include "env/log/timing.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/events/event_queues.h"
#include "vm/machine.h"
#include "vm/messages.h"

namespace tarv::builtins {
namespace {

constexpr uint32_t kProcessEventMask = 0x10000;
constexpr uint32_t DsNioEventMask = 0x20000;

const char* name_of_kind(int32_t kind) {
    static constexpr const char* kNames[] = {
        "DsNnoEvent",        "DsNbuttonPress",     "DsNbuttonRelease",  "DsNmotionNotify",  "DsNkeyPress",
        "DsNmoveWindow",     "DsNresizeWindow",    "DsNmenuSelect",     "DsNfieldSelect",   "DsNscrollbarSelect",
        "DsNenterNotify",    "DsNleaveNotify",     "DsNsetFocus",       "DsNoptionSelect",  "DsNbuttonDPress",
        "DsNclientMessage",  "DsNtimerEvent",      "DsNbuttonSelect",   "DsNbucketMessage", "DsNprocessEvent",
        "DsNchangeFocus",    "DsNsliderSelect",    "DsNcheckBoxSelect", "DsNlistBoxSelect", "DsNradioBoxSelect",
        "DsNarmButton",      "DsNdisarmButton",    "DsNoleEvent",       "DsNtermination",   "DsNgridEvent",
        "DsNDLLEvent",       "DsNtabSelect",       "DsNhelpEvent",      "DsNtreeSelect",    "DsNioEvent",
        "DsNnavigatorEvent", "DsNxmaRequestEvent", "DsNchannelEvent"};
    static_assert(std::size(kNames) == DsNchannelEvent + 1);
    return kNames[is_event_kind(kind) ? kind : 0];
}

/// The part of an array that an event can fill; empty after a fatal error.
std::span<int32_t> event_array_arg(BuiltinCall& call, int index) {
    const mir_symbol& array = call.arg(index);
    if (!array.has(sym::ARRAY) || !array.has(sym::LONG) || array.dims != 1 || !array.contents) {
        static_cast<void>(call.fail("%s", mr_text(array.has(sym::ARRAY) ? MR_TYPEMIS : MR_NOTARRAY)));
        return {};
    }
    const std::span<int32_t> elements = call.longs_arg(index);
    return elements.first(std::min(elements.size(), std::tuple_size_v<event_array>));
}

/// A session has come up when it first asks for an event.
void end_start_timing(const mir_process& process) {
    SessionStartTiming& timing = machine().start_timing;
    if (timing.measured_pid != process.pid || !settings().time_session_starts) return;
    static timing_sample sample;
    if (sample.number == 0) timing_register(sample);
    sample.name = timing.measured_session;
    sample.start = timing.started;
    get_hires_time2(sample);
    timing_print_all();
    timing.measured_pid = 0;
}

using EventSource = std::optional<DsEvent> (*)(mir_process& process);

/// Waits until there is an event. The array is checked first, so that a faulty call takes none away from its group.
BuiltinResult deliver_event(BuiltinCall& call, EventSource source) {
    const std::span<int32_t> elements = call.argc() == 1 ? event_array_arg(call, 0) : std::span<int32_t>();
    if (call.failed()) return BuiltinResult::kFailed;
    mir_process& process = call.process();
    const std::optional<DsEvent> event = source(process);
    if (!event) {
        process.cpu.flags |= CPU_INPUT_WAIT;
        return call.repeat();
    }
    process.cpu.flags &= ~CPU_INPUT_WAIT;
    event_array array{event->kind};
    event_copy_to_array(array, *event);
    std::copy_n(array.begin(), elements.size(), elements.begin());
    return call.return_long(event->kind);
}

std::optional<DsEvent> traced_next_event(mir_process& process) {
    const std::optional<DsEvent> event = next_event(process);
    if (event && debug_on(dbg::kProcessActions)) {
        trace_print("next.event() %d received event %s\n", process.pid, name_of_kind(event->kind));
    }
    return event;
}

BuiltinResult take(BuiltinCall& call) {
    end_start_timing(call.process());
    return deliver_event(call, traced_next_event);
}

BuiltinResult peek(BuiltinCall& call) {
    return deliver_event(call, peek_event);
}

BuiltinResult count_pending(BuiltinCall& call) {
    return call.return_long(pending_events(call.process()));
}

BuiltinResult send(BuiltinCall& call) {
    if (call.argc() != 2) return call.return_long(0);
    event_array array{};
    std::ranges::copy(event_array_arg(call, 1), array.begin());
    DsEvent event{.receiver = call.long_arg(0)};
    event_copy(array, event);
    const bool has_array_form = event.kind != 0;
    return call.return_long(has_array_form && event.receiver > 0 ? ds_post_event(event) : 0);
}

/// Window 0 stands for the process itself. Any other is a display's, and a server has none.
BuiltinResult select_input(BuiltinCall& call) {
    mir_process& process = call.process();
    if (const int32_t window = call.long_arg(0); window != 0) {
        if (ds_link_up())
            ds_select_event_input(&process == machine().root.get() ? 0 : process.pid, window, call.long_arg(1));
        return call.return_nothing();
    }
    const auto mask = static_cast<uint32_t>(call.long_arg(1));
    process.signal_mask &= ~kChildEventSignal;
    if (mask & kProcessEventMask) process.signal_mask |= kChildEventSignal;
    process.extension<IoEventWish>().wanted = (mask & DsNioEventMask) != 0;
    return call.return_nothing();
}

constexpr builtin_entry kEventBuiltins[] = {
    {"select.event.input", select_input, "void (long window, long mask)",
     "select.event.input(window, mask) sends the window's new event mask to the display server; for window 0 the "
     "mask's bits 0x10000 and 0x20000 turn the process's own process and io events on or off."},
    {"pending.events", count_pending, "long ()",
     "The number of events waiting for the process, in its own queue and its group's."},
    {"peek.event", peek, "[long] ([ref long event()])",
     "As next.event, but the event stays queued and the last event stays as it was."},
    {"next.event", take, "[long] ([ref long event()])",
     "Takes the next event of the process (its own queue first, then its group's), waiting while others run when there "
     "is none; copies it into the LONG array when one is given (at most 12 elements) and returns its kind. An array "
     "argument of the wrong kind ends the process."},
    {"send.event", send, "[long] (long receiver, const long event())",
     "send.event(receiver, event) queues the event of the LONG array (kind in element 0) for the process or process "
     "group numbered receiver; returns the receiver, or 0 when there is no such receiver or it is not above 0."},
};

}  // namespace

BuiltinFamily event_builtins() {
    return {"events", kEventBuiltins};
}

}  // namespace tarv::builtins
