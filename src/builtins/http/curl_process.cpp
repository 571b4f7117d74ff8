#include "builtins/http/curl_process.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "builtins/http/curl_multi.h"
#include "builtins/xml/process_contexts.h"
#include "env/log/log.h"
#include "net/http_client.h"
#include "vm/debug_flags.h"
#include "vm/machine.h"
#include "vm/process/scheduler.h"
#include "vm/trace_lines.h"

namespace tarv::builtins {
namespace {

constexpr size_t kMaxTraceMessage = 16383;
constexpr long kReceiveBuffer = 100 * 1024;

/// The step that keeps the XML error text, the last of a runtime handle's chain.
PostPerformSlot* keep_xml_error(CURL* handle, CURLcode /*code*/) {
    commcurl_private* record = commcurl_private_of(handle);
    if (!record) return nullptr;
    commcurl_free_kept_xml_error(*record);
    if (record->xml_error && !record->xml_error->empty())
        record->kept_xml_error = commcurl_strdup(kCurlXmlErrorStrdup, record->xml_error->c_str());
    return nullptr;
}

std::string& xml_error_buffer() {
    static std::string text;
    return text;
}

/// libcurl's trace, under the owner's number on channel "cURL"; credentials and cookies are not shown.
int trace_printer(CURL* handle, curl_infotype kind, char* data, size_t size, void* /*unused*/) {
    static constexpr const char* kPrefix[] = {"*", "<", ">", "{", "}"};
    if (kind > CURLINFO_DATA_OUT) return 0;
    commcurl_private* record = commcurl_private_of(handle);
    const int32_t pid = record ? record->owner : 0;
    std::string text(data, size);
    if (kind == CURLINFO_HEADER_IN || kind == CURLINFO_HEADER_OUT) text = commcurl_hide_secrets(text);
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            trace_print_named("cURL", pid, "%s %.*s\n", kPrefix[kind], static_cast<int>(rest.size()), rest.data());
            break;
        }
        trace_print_named("cURL", pid, "%s %.*s", kPrefix[kind], static_cast<int>(end + 1), rest.data());
        rest.remove_prefix(end + 1);
    }
    return 0;
}

}  // namespace

void curl_trace(int32_t pid, const char* routine, const char* format, ...) {
    if (trace_level() < 1) return;
    char message[kMaxTraceMessage + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    trace_print_named("cMIR", pid, "%s(): %s\n", routine, message);
}

namespace {

enum class Libcurl { kNotStarted, kReserved, kRunning, kFailed, kEnded };

Libcurl& libcurl_state() {
    static Libcurl state = Libcurl::kNotStarted;
    return state;
}

}  // namespace

void curl_pool_start_up() {
    Libcurl& state = libcurl_state();
    if (state != Libcurl::kNotStarted) return;
    commcurl_set_trace_printer(trace_printer);
    if (trace_level() >= 1 || commcurl_verbose()) {
        curl_pool_init();
        return;
    }
    commcurl_reserve_pool(0);
    state = Libcurl::kReserved;
}

bool curl_pool_init() {
    Libcurl& state = libcurl_state();
    if (state == Libcurl::kNotStarted || state == Libcurl::kReserved) {
        commcurl_set_trace_printer(trace_printer);
        const int code =
            state == Libcurl::kReserved ? commcurl_init_reserved(commcurl_pool_id()) : commcurl_init_pool(0);
        const bool started = code == CURLE_OK && GetCURLmulti() != nullptr;
        state = started ? Libcurl::kRunning : Libcurl::kFailed;
        if (!started) log_mesg("curl", 0, "libcurl did not start: HTTP transfers fail");
    }
    return state == Libcurl::kRunning;
}

void mircurl_set_verbose(int32_t on) {
    commcurl_set_verbose(on);
    const auto apply = [on](mir_process& process) {
        if (CURL* const handle = process_curl_handle(process))
            curl_library().easy_setopt(handle, CURLOPT_VERBOSE, long{on});
    };
    if (machine().root) apply(*machine().root);
    for (mir_process* const process : all_processes()) apply(*process);
}

int32_t mircurl_verbose() {
    return commcurl_verbose();
}

void curl_pool_exit() {
    Libcurl& state = libcurl_state();
    if (state == Libcurl::kNotStarted || state == Libcurl::kEnded) return;
    const bool started = state != Libcurl::kReserved;
    state = Libcurl::kEnded;
    if (started)
        mircurl_multi_cleanup();
    else
        commcurl_release_pool();
}

CurlProcess::~CurlProcess() {
    if (handle) {
        if (commcurl_private* record = commcurl_private_of(handle)) commcurl_free_response(*record);
        commcurl_easy_cleanup(handle);
    }
    curl_library().slist_free_all(bound_headers);
}

CURL* process_curl_handle(mir_process& process) {
    CurlProcess* state = process.extensions.find<CurlProcess>();
    return state ? state->handle : nullptr;
}

void mircurl_configure(mir_process& process, CURL* handle) {
    commcurl_private* record = commcurl_private_of(handle);
    record->text_converter = xmlUtf8ToCirvanter;
    record->next_step.step = keep_xml_error;
    record->xml_error = &xml_error_buffer();
    if (!record->kept_xml_error) record->kept_xml_error = kEmptyText;
    commcurl_set_debugfunction(handle);
    if (commcurl_verbose()) curl_library().easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    record->owner = process.pid;
    record->context = &current_xml_context(process);
    curl_library().easy_setopt(handle, CURLOPT_ERRORBUFFER, record->error_buffer);
    // libcurl's 16 KiB makes a large transfer cost many more wake-ups and writes; programs may set buffersize again
    curl_library().easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBuffer);
}

CURL* mircurl_process_handle(mir_process& process) {
    if (!curl_pool_init()) return nullptr;
    CurlProcess& state = process.extension<CurlProcess>();
    if (state.handle) return state.handle;
    CURL* handle = commcurl_easy_init();
    if (!handle) return nullptr;
    mircurl_configure(process, handle);
    state.handle = handle;
    return handle;
}

void mircurl_reset(mir_process& process) {
    CurlProcess* state = process.extensions.find<CurlProcess>();
    if (!state || !state->handle) return;
    commcurl_private* record = commcurl_private_of(state->handle);
    // a handle that the multi handle still holds is taken from it first, as libcurl wants
    if (state->status == 1) curl_library().multi_remove_handle(mircurl_multi_handle(), state->handle);
    state->status = 0;
    state->done = false;
    commcurl_free_kept_xml_error(*record);
    commcurl_easy_reset(state->handle);
    record->error_buffer[0] = '\0';
    curl_library().slist_free_all(std::exchange(state->bound_headers, nullptr));
    mircurl_configure(process, state->handle);
}

void mircurl_cleanup(mir_process& process) {
    CurlProcess* state = process.extensions.find<CurlProcess>();
    if (!state || !state->handle) return;
    if (commcurl_private* record = commcurl_private_of(state->handle)) commcurl_free_response(*record);
    commcurl_easy_cleanup(std::exchange(state->handle, nullptr));
    curl_library().slist_free_all(std::exchange(state->bound_headers, nullptr));
    state->status = 0;
    state->done = false;
}

CURLcode mircurl_perform_blocking(mir_process& process) {
    CURL* handle = mircurl_process_handle(process);
    if (!handle) return CURLE_FAILED_INIT;
    CurlProcess& state = process.extension<CurlProcess>();
    if (state.status == 1) {
        curl_library().multi_remove_handle(mircurl_multi_handle(), handle);
        state.status = 0;
    }
    return commcurl_easy_perform(handle);
}

}  // namespace tarv::builtins
