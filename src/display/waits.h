// How a sender gets the client's answer. In the waiting protocol the 4GL process gives up the processor and its
// built-in is run again until the reply is there; in the synchronous wait the whole runtime waits, timers still
// running.
#pragma once

#include <cstdint>
#include <functional>

#include "vm/interpreter/state.h"

namespace tarv {

// The bits of the process's flag word that the link's waits use.
inline constexpr uint32_t kDsRequestSent = CPU_RE_ENTRY;  // the request went out on an earlier run of the built-in
inline constexpr uint32_t kDsWaitDs = CPU_INPUT_WAIT;     // the process waits for the display server
inline constexpr uint32_t kDsWaitEvent = CPU_AWAIT_EVENT;
inline constexpr uint32_t kDsWaitField = CPU_DS_RESTART;  // the client's field input is awaited

struct mir_process;

/// The waiting protocol for `process`, the current one, whose requests carry `pid` (0 for the initial process):
/// `send` builds and sends the request on the first run only (the process's request-sent bit tells). 1 when the
/// reply has come, -1 for an error reply, 0 while it is awaited: the slice is then ended, and the built-in is to ask
/// to be run again.
int32_t ds_await_reply(int32_t pid, mir_process& process, const std::function<void()>& send);

/// Waits inside the runtime for the reply of process `pid` (0: the initial process): 1 for a reply, -1 for an error
/// reply, or an unknown process after the DS_NOPROC report.
int32_t ds_wait_reply(int32_t pid);

}  // namespace tarv
