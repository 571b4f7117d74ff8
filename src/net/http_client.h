// The HTTP client library: a thin layer over libcurl that every HTTP user of the system goes through. All of libcurl's
// memory comes from the allocator pool "curl" under one lock; every easy handle carries a commcurl_private record
// as libcurl's private pointer; received data can be collected into that record; and after a transfer a chain of
// post-perform steps runs over its result.
#pragma once

#include "net/curl_library.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "xml/conversion.h"

namespace tarv {

class al_stream;
class xml_context;
struct xml_node;

// The memory kinds (colours) of the pool "curl".
inline constexpr int kCurlMalloc = 0, kCurlStrdup = 1, kCurlCalloc = 2, kCommcurlPrivate = 3, kCommcurlWriteBuffer = 4,
                     kCommcurlEscapeTable = 5, kCommcurlEscapedString = 6, kCommcurlCasUrl = 7, kCasServiceResponse = 8,
                     kCurlXmlErrorStrdup = 9;

/// The runtime's namer, for colours 0 to 9, and the shorter ones of programs without the later kinds.
const char* curl_color_name(int color);
const char* curl_color_name_8(int color);
const char* curl_color_name_7(int color);

struct PostPerformSlot;
/// Called with the handle and the transfer's result; returns the slot that holds the next step, or null to end.
using PostPerformStep = PostPerformSlot* (*)(CURL* handle, CURLcode code);
struct PostPerformSlot {
    PostPerformStep step = nullptr;
};

/// The answer of a CAS server: 0 not understood, 1 authentication success, 2 failure, 3 proxy success.
struct cas_serviceresponse {
    int32_t type = 0;
    const char* text1 = nullptr;  // type 2: the failure code; type 1: the user's domain
    const char* text2 = nullptr;  // type 2: the failure text; type 1: the user
    const char* proxy_ticket = nullptr;
    // the texts follow in the same block
};

/// Attached to every easy handle. Allocated zeroed in the pool "curl"; the fields after the received data are set by
/// the runtime's handle creation and the single sign-on set-up.
struct commcurl_private {
    static constexpr size_t kErrorBufferSize = CURL_ERROR_SIZE;

    uint32_t size;   // bytes; a duplicate copies this many
    char* received;  // a block of kind 4, no NUL behind it
    size_t received_length;
    PostPerformSlot first_step;
    xml_context* context;
    xml_node* nodes;
    XmlConverter text_converter;
    int32_t whitespace;
    std::string* xml_error;  // where the XML reader's message goes; null: the program's shared buffer
    PostPerformSlot next_step;
    cas_serviceresponse* response;
    int32_t owner;  // the 4GL process, 0 for none
    char error_buffer[kErrorBufferSize];
    char* kept_xml_error;  // kind 9, or kEmptyText, never freed
};

/// The shared empty text of kept XML errors.
extern char kEmptyText[];

/// Where the library and its users allocate. By default the pool "curl" under one lock, safe from any thread.
struct CurlAllocator {
    void* (*malloc)(int color, size_t size);
    void (*free)(void* block);
    void* (*realloc)(void* block, size_t size);
    char* (*strdup)(int color, const char* text);
    void* (*calloc)(int color, size_t count, size_t size);
};
/// The pool's own functions.
CurlAllocator commcurl_pool_allocator();
/// Exchanges the allocator; to be called at start-up, before libcurl is started and anything is allocated, since a
/// block goes back to the allocator that gave it. Returns the previous one.
CurlAllocator commcurl_set_allocator(const CurlAllocator& allocator);

// Allocation through the installed allocator.
void* commcurl_malloc(int color, size_t size);
void commcurl_free(void* block);
void* commcurl_realloc(void* block, size_t size);
char* commcurl_strdup(int color, const char* text);
void* commcurl_calloc(int color, size_t count, size_t size);

/// Reserves the pool "curl" and starts libcurl on it; 0 or a libcurl code. For a pool that the caller reserved, pass
/// its id; `reserve` false takes the pool id as set up before (the lock is always ready).
int commcurl_init_pool(int pool_id);
/// Only reserves the pool, on which commcurl_init_reserved starts libcurl later; the pool's id.
int commcurl_reserve_pool(int pool_id);
int commcurl_init_reserved(int pool_id);
int commcurl_init_callbacks();
int commcurl_pool_id();
/// Cleans up the multi handle when there is one, libcurl, and the pool.
void commcurl_shutdown(CURLM* multi);
/// Frees the pool alone, where libcurl never started on it.
void commcurl_release_pool();

// Handles.

CURL* commcurl_easy_init();
/// `keep_response` false clears the copy's service response too (the runtime's variant).
CURL* commcurl_easy_duphandle(CURL* handle, bool runtime = true);
void commcurl_easy_reset(CURL* handle, bool runtime = true);
void commcurl_easy_cleanup(CURL* handle, bool runtime = true);
/// curl_easy_perform, then the post-perform chain with its result.
CURLcode commcurl_easy_perform(CURL* handle);
/// `before_each`, when given, is told of each step before it runs.
void commcurl_run_post_perform(CURL* handle, CURLcode code, void (*before_each)(PostPerformStep step) = nullptr);
int commcurl_set_postperform(CURL* handle, PostPerformStep step);

/// curl_easy_getinfo of an item of that type; 0 or null when libcurl gives none.
double commcurl_getinfo_double(CURL* handle, CURLINFO item);
long commcurl_getinfo_long(CURL* handle, CURLINFO item);
void* commcurl_getinfo_pointer(CURL* handle, CURLINFO item);

/// The record, or null for a handle without one.
commcurl_private* commcurl_private_of(CURL* handle);
/// Frees what the record owns beyond libcurl: received data, the response and the kept XML error text.
void commcurl_free_response(commcurl_private& record);
void commcurl_free_kept_xml_error(commcurl_private& record);

/// Collects what arrives into the record's received data; libcurl's code of the write-function option.
CURLcode commcurl_collect_received(CURL* handle);
size_t commcurl_collector(char* data, size_t size, size_t count, void* record);

/// Kind 1 headers, kind 2 body, to a stream (null: libcurl's defaults, the body to `standard_output`); -1 for
/// other kinds.
int commcurl_bind_stream(CURL* handle, int kind, al_stream* stream, FILE* standard_output = stdout);
size_t commcurl_stream_writer(char* data, size_t size, size_t count, void* stream);

// Option wrappers: each passes its argument to curl_easy_setopt and returns libcurl's code.

CURLcode commcurl_setopt_private(CURL* handle, void* record);
CURLcode commcurl_setopt_errorbuffer(CURL* handle, char* buffer);
CURLcode commcurl_setopt_headerfunction(CURL* handle, curl_write_callback function);
CURLcode commcurl_setopt_readfunction(CURL* handle, curl_read_callback function);
CURLcode commcurl_setopt_seekfunction(CURL* handle, curl_seek_callback function);
CURLcode commcurl_setopt_writefunction(CURL* handle, curl_write_callback function);
CURLcode commcurl_setopt_readdata(CURL* handle, void* data);
CURLcode commcurl_setopt_writedata(CURL* handle, void* data);
CURLcode commcurl_setopt_seekdata(CURL* handle, void* data);
CURLcode commcurl_setopt_headerdata(CURL* handle, void* data);
CURLcode commcurl_setopt_httpheader(CURL* handle, curl_slist* list);
CURLcode commcurl_setopt_long(CURL* handle, CURLoption option, long value);
CURLcode commcurl_setopt_pointer(CURL* handle, CURLoption option, const void* value);

// The multi handle.

CURLM* commcurl_multi_init();
CURLMcode commcurl_multi_cleanup(CURLM* multi);
CURLMcode commcurl_multi_socketfunction(CURLM* multi, curl_socket_callback function);
CURLMcode commcurl_multi_socketdata(CURLM* multi, void* data);
CURLMcode commcurl_multi_pipelining(CURLM* multi, long on);
CURLMcode commcurl_multi_timerfunction(CURLM* multi, curl_multi_timer_callback function);
CURLMcode commcurl_multi_timerdata(CURLM* multi, void* data);
CURLMcode commcurl_multi_maxconnects(CURLM* multi, long count);
/// Each repeats while libcurl asks to be called again.
CURLMcode commcurl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running);
CURLMcode commcurl_multi_socket_all(CURLM* multi, int* running);
CURLMcode commcurl_multi_perform(CURLM* multi, int* running);
CURLMcode commcurl_multi_assign(CURLM* multi, curl_socket_t socket, void* data);
CURLMcode commcurl_multi_add_handle(CURLM* multi, CURL* handle);
CURLMcode commcurl_multi_remove_handle(CURLM* multi, CURL* handle);
/// The next message; a finished transfer's post-perform chain has run when it is returned.
CURLMsg* commcurl_multi_info_read(CURLM* multi, int* left);
const char* commcurl_strerror(CURLcode code);

// The trace printer that CURLOPT_DEBUGFUNCTION always gets; the runtime installs its own.
void commcurl_set_trace_printer(curl_debug_callback printer);
CURLcode commcurl_set_debugfunction(CURL* handle);

void commcurl_set_verbose(int on);
int commcurl_verbose();

/// The lines of libcurl's trace that may be shown: an authorisation or cookie header keeps only its name.
std::string commcurl_hide_secrets(std::string_view text);

}  // namespace tarv
