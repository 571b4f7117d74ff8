// The HTTP transfers of all 4GL processes run through one libcurl multi handle, driven by the runtime's wait loop and
// timers: a process that waits in curl.perform sleeps, the others run, and the one whose transfer ends is woken.
#pragma once

#include <curl/curl.h>

#include "vm/process/process.h"

namespace tarv::builtins {

/// Made at the first call; null when libcurl cannot make one.
CURLM* GetCURLmulti();
CURLM* mircurl_multi_handle();

/// Hands the process's handle to the multi handle and drives libcurl once; the transfer may be done on return.
int mircurl_process_add_handle(mir_process& process);

/// At the runtime's end: the multi handle, libcurl's global state and the pool "curl" go.
void mircurl_multi_cleanup();

/// Whether the safety timer runs, for tests.
bool mircurl_recurring_timer_runs();

}  // namespace tarv::builtins
