#pragma once

#include <cstdint>
#include <optional>

#include "vm/events/event.h"

// A process takes the events of its own queue first, and then those of its group, which go to whichever member asks.
// While it has CPU_GROUP_FROM_DEBUGGER, its group is that of its debugger's window. An empty queue makes each of
// these functions look for input and due timers once.
//
// A built-in that finds no event sets CPU_INPUT_WAIT and returns `repeat()`: the scheduler blocks the process until
// there is one. It clears that flag when it has its event.

namespace tarv {

struct mir_process;

/// Queues the event and wakes whoever is blocked for it. Returns the receiver; 0 when that is not there, or has ended.
int32_t ds_post_event(const DsEvent& event);
/// The same without the waking.
int32_t DsAppendToEventQueue(const DsEvent& event);

int32_t pending_events(mir_process& process);
int32_t pending_pgrp_events(mir_process& process);

// These four set CPU_AWAIT_EVENT when they find nothing, and clear it when they find an event.
std::optional<DsEvent> next_event(mir_process& process);
std::optional<DsEvent> next_pgrp_event(mir_process& process);
std::optional<DsEvent> peek_event(mir_process& process);
std::optional<DsEvent> peek_pgrp_event(mir_process& process);

void DsClearProcessEventQueue(int32_t group);

/// Not 0 when a process that waits for input has some: events with CPU_AWAIT_EVENT, else the display's reply.
/// This one looks only at what has been read already.
int32_t ds_process_events(mir_process& process);

/// Serves the input that is ready, or comes in time, and the timers that are due. True when the display had input.
bool wait_for_input(int64_t timeout_us);
/// The same without waiting.
void DsReadInput();

}  // namespace tarv
