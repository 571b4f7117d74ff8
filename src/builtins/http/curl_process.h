// Each 4GL process's libcurl handle, made at its first use, and the runtime's libcurl start.
#pragma once

#include <curl/curl.h>

#include <cstdint>

#include "vm/process/extension.h"
#include "vm/process/process.h"

namespace tarv::builtins {

/// A stream of the stream table that a handle writes received headers or data to. The handle alone does not keep it
/// open: each write finds the stream again, and fails once that opening is closed.
struct BoundStream {
    int32_t handle = 0;
    uint64_t serial = 0;
};

/// A process's easy handle and the state of its scheduled transfer.
class CurlProcess : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kHttp;

    ~CurlProcess() override;  // process_free_curl

    CURL* handle = nullptr;
    int32_t status = 0;  // 1 once the handle has been given to the multi handle
    CURLcode result = CURLE_OK;
    bool done = false;
    curl_slist* bound_headers = nullptr;  // our copy of the list that kind 3 bound
    BoundStream header_stream, body_stream;
};

/// Null when the process has none; makes none.
CURL* process_curl_handle(mir_process& process);
/// Made if need be, and configured the runtime's way. Null only when libcurl cannot make one.
CURL* mircurl_process_handle(mir_process& process);
/// Steps 2 to 4 of making a handle, again after a reset.
void mircurl_configure(mir_process& process, CURL* handle);
void mircurl_reset(mir_process& process);
void mircurl_cleanup(mir_process& process);
CURLcode mircurl_perform_blocking(mir_process& process);

/// At the runtime's start: reserves libcurl's pool, and starts libcurl, which is loaded at its first use, only when the
/// runtime traces, so that its start stands in the trace where it always has; otherwise the first use starts it.
void curl_pool_start_up();
/// At the first use, or at the start of a traced runtime; true when libcurl runs. A failure is logged, once.
bool curl_pool_init();
/// Once, at the runtime's end; libcurl does not start again after it.
void curl_pool_exit();

/// The runtime's verbose switch: it goes to the handles that exist now and to those made later.
void mircurl_set_verbose(int32_t on);
int32_t mircurl_verbose();

/// The trace lines of this family, on channel "cMIR" under the process's number, with the runtime trace on.
[[gnu::format(printf, 3, 4)]] void curl_trace(int32_t pid, const char* routine, const char* format, ...);

}  // namespace tarv::builtins
