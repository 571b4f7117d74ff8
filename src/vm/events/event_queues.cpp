/*
 * Keeps the event queues of processes and process groups and wakes those who are blocked for an
 * event. Posting puts an event into the queue that its kind selects. Taking and peeking go through
 * queue_to_read, which prefers the process's own queue unless only the group's is asked for, and
 * reads input once when there is nothing. CPU_AWAIT_EVENT records the outcome, and
 * ds_process_events later goes by it. The nodes of consumed events go to a spare list that all
 * queues share and append draws on.
 */
#include "vm/events/event_queues.h"

#include "ipc/wait.h"
#include "vm/ports.h"
#include "vm/process/groups.h"
#include "vm/process/scheduler.h"
#include "vm/process/scheduler_state.h"

namespace tarv {
namespace {

using EventQueue = std::list<DsEvent>;

constexpr size_t kMaxSpareEvents = 100;
constexpr int32_t kDebuggerBreakButton = 2148;

enum class Source { kOwnAndGroup, kGroup };

// Splicing relinks a spare node instead of allocating one. The node still holds an old event until
// the assignment replaces it.
void append(EventQueue& queue, const DsEvent& event) {
    EventQueue& spare = scheduler_state().spare_events;
    if (spare.empty()) return queue.push_back(event);
    queue.splice(queue.end(), spare, spare.begin());
    queue.back() = event;
}

void drop_first(EventQueue& queue) {
    EventQueue& spare = scheduler_state().spare_events;
    if (spare.size() == kMaxSpareEvents) return queue.pop_front();
    // A spare node may lie unused for long, so its share of the payload is given up here.
    queue.front().payload.reset();
    spare.splice(spare.begin(), queue, queue.begin());
}

/// The debugger's window has a group whose id was given out after that of the process that it debugs.
void break_debugged_process(int32_t window_group) {
    // For group 12 it tries processes 11, 10 and so on, up to the first with a debugger; an id
    // without a process ends the search.
    for (int32_t pid = window_group - 1; mir_process* const process = find_process(pid); --pid) {
        if (process->debugger) return process->debugger->debug_reset_step();
    }
}

// Without a group the answer is 0, even when the process has events of its own.
int32_t queued_events(const mir_process& process, Source source, const char* operation) {
    const ds_pgrp* const group = ds_find_pgrp(effective_group(process));
    if (!group) report_unknown_group(operation, effective_group(process));
    const size_t own = source == Source::kOwnAndGroup ? process.events.size() : 0;
    return group ? static_cast<int32_t>(own + group->events.size()) : 0;
}

int32_t count_events(const mir_process& process, Source source, const char* operation) {
    if (const int32_t count = queued_events(process, source, operation); count > 0) return count;
    // For a missing group it stops here, which spares the input and a second message.
    if (!ds_find_pgrp(effective_group(process))) return 0;
    DsReadInput();
    return queued_events(process, source, operation);
}

/// The queue whose first event is the next for the process; null when there is no event.
EventQueue* queue_to_read(mir_process& process, Source source, const char* operation) {
    if (count_events(process, source, operation) == 0) {
        process.cpu.flags |= CPU_AWAIT_EVENT;
        return nullptr;
    }
    process.cpu.flags &= ~CPU_AWAIT_EVENT;
    const bool own = source == Source::kOwnAndGroup && !process.events.empty();
    // A count above 0 proves that the group exists and that, when the own queue is empty or not
    // asked for, the group's queue has an event.
    return own ? &process.events : &ds_find_pgrp(effective_group(process))->events;
}

std::optional<DsEvent> peek(mir_process& process, Source source) {
    const EventQueue* const queue = queue_to_read(process, source, "peek_event");
    return queue ? std::optional(queue->front()) : std::nullopt;
}

/// A profiled process's waits for the user are an arc of their own in its profile.
void profile_ui_wait(mir_process& process, bool ends) {
    ProfilerPort* const profiler = process.cpu.flags & CPU_PROFILE ? ports().profiler : nullptr;
    if (!profiler) return;
    if (!ends) return profiler->wait_begins(process, ProfileWaitKind::kUiEvents);
    profiler->wait_ends(process, ProfileWaitKind::kUiEvents, "vekta waiting for UI events", "UI wait ", "");
}

std::optional<DsEvent> take(mir_process& process, Source source) {
    EventQueue* const queue = queue_to_read(process, source, "next_event");
    if (source == Source::kOwnAndGroup) profile_ui_wait(process, queue != nullptr);
    if (!queue) return std::nullopt;
    // The copy comes before drop_first, which frees the front node or strips it of its payload.
    const DsEvent event = queue->front();
    drop_first(*queue);
    process.last_event = event;
    return event;
}

}  // namespace

int32_t DsAppendToEventQueue(const DsEvent& event) {
    if (is_process_event(event.kind)) {
        mir_process* const process = find_process(event.receiver);
        if (!process || process->state == ProcessState::kTerm) return 0;
        append(process->events, event);
        return event.receiver;
    }
    // The button breaks into the debugged process even if the group is not found below; otherwise
    // the event is queued like any other.
    if (event.kind == DsNbuttonSelect && event.data[1] == kDebuggerBreakButton) break_debugged_process(event.receiver);
    ds_pgrp* const group = ds_find_pgrp(event.receiver);
    if (!group) return 0;
    append(group->events, event);
    return event.receiver;
}

int32_t ds_post_event(const DsEvent& event) {
    if (DsAppendToEventQueue(event) == 0) return 0;
    if (is_process_event(event.kind)) {
        // The append has just found this process, so the pointer is not null.
        mir_process& process = *find_process(event.receiver);
        if (process.state == ProcessState::kBlock) make_running(process);
    } else {
        // One event wakes every blocked member, and the first to ask gets it. make_running must
        // take the process off this list, or the loop would not end.
        const ProcessList& blocked = ds_find_pgrp(event.receiver)->blocked_members;
        while (!blocked.empty()) make_running(blocked.first()->process);
    }
    return event.receiver;
}

int32_t pending_events(mir_process& process) {
    return count_events(process, Source::kOwnAndGroup, "pending_events");
}

int32_t pending_pgrp_events(mir_process& process) {
    return count_events(process, Source::kGroup, "pending_events");
}

std::optional<DsEvent> next_event(mir_process& process) {
    return take(process, Source::kOwnAndGroup);
}

std::optional<DsEvent> next_pgrp_event(mir_process& process) {
    return take(process, Source::kGroup);
}

std::optional<DsEvent> peek_event(mir_process& process) {
    return peek(process, Source::kOwnAndGroup);
}

std::optional<DsEvent> peek_pgrp_event(mir_process& process) {
    return peek(process, Source::kGroup);
}

void DsClearProcessEventQueue(int32_t group) {
    ds_pgrp* const record = ds_find_pgrp(group);
    if (!record) return report_unknown_group("DsClearProcessEventQueue", group);
    while (!record->events.empty()) drop_first(record->events);
}

int32_t ds_process_events(mir_process& process) {
    if (!(process.cpu.flags & CPU_AWAIT_EVENT)) return ports().display && ports().display->has_reply(process);
    const Source source = process.cpu.flags & CPU_GROUP_FROM_DEBUGGER ? Source::kGroup : Source::kOwnAndGroup;
    // This is not count_events, which would read input.
    return queued_events(process, source, "pending_events");
}

bool wait_for_input(int64_t timeout_us) {
    DisplayPort* const display = ports().display;
    if (display) display->flush();
    // Input that the display has already buffered need not make the wait return, so the timeout
    // then drops from, say, 500000 to 0. The wait is still made, to serve what else is due.
    const bool buffered = display && display->input_buffered();
    const bool ready = IpcWaitForInput(buffered ? 0 : timeout_us) > 0;
    return (ready || buffered) && display && display->read_input();
}

void DsReadInput() {
    wait_for_input(0);
}

}  // namespace tarv
