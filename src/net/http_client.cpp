/*
 * Wraps libcurl, reached through the table from curl_library(), so that libcurl's memory and this
 * client's own records come from one replaceable allocator, by default a pool guarded by a mutex.
 * A commcurl_private record hangs on an easy handle as its private pointer and holds the received
 * body, the error buffer and a chain of steps to run after a transfer. Those steps run from
 * commcurl_easy_perform for a single transfer and from commcurl_multi_info_read for a multi one.
 * Set up the pool and libcurl before making handles; at the end the pool goes last, because
 * libcurl's cleanup still frees blocks into it.
 */
#include "net/http_client.h"

#include <cstring>
#include <mutex>
#include <utility>

#include <strings.h>

#include "env/streams/stream.h"
#include "memory/allocator.h"

namespace tarv {
namespace {

// 0 means that no pool is held; commcurl_release_pool tests for it and puts it back.
int pool_id = 0;
int verbose = 0;
curl_debug_callback trace_printer = nullptr;

// Built on first use, so it is ready even for an allocation during static initialisation. The
// mutex is not recursive: a function that holds it must not call another one that takes it.
std::mutex& allocation_lock() {
    static std::mutex lock;
    return lock;
}

// `last` is the highest colour the caller's table knows and must stay below the array's length.
// With last = 8, colour 9 gives "undefined" although the array has a name for it.
const char* name_of_color(int color, int last) {
    static const char* const kNames[] = {
        "curl internal malloc",         "curl internal strdup",      "curl internal calloc",    "commcurl private",
        "commcurl writebuffer",         "commcurl escape table",     "commcurl escaped string", "commcurl cas URL",
        "privcurl cas serviceresponse", "mir curl xml error strdup",
    };
    return color >= 0 && color <= last ? kNames[color] : "undefined";
}

// What libcurl is given: its own colours.
void* curl_malloc(size_t size) {
    return commcurl_malloc(kCurlMalloc, size);
}
void* curl_realloc(void* block, size_t size) {
    return commcurl_realloc(block, size);
}
char* curl_strdup(const char* text) {
    return commcurl_strdup(kCurlStrdup, text);
}
void* curl_calloc(size_t count, size_t size) {
    return commcurl_calloc(kCurlCalloc, count, size);
}

// Hands libcurl the wrappers, not the pool functions, so its calls follow whatever allocator is
// installed at the time. libcurl's callbacks carry no colour, hence the fixed ones above.
int init_libcurl() {
    return curl_library().global_init_mem(CURL_GLOBAL_SSL, curl_malloc, commcurl_free, curl_realloc, curl_strdup,
                                          curl_calloc);
}

}  // namespace

// A marker recognised by its address, not its content: a kept_xml_error pointing here owns no heap
// block and must not be freed.
char kEmptyText[] = "";

const char* curl_color_name(int color) {
    return name_of_color(color, 9);
}
const char* curl_color_name_8(int color) {
    return name_of_color(color, 8);
}
const char* curl_color_name_7(int color) {
    return name_of_color(color, 7);
}

namespace {

// Asks for zeroed memory with kMalZero; pool_calloc does no clearing of its own and depends on
// this flag.
void* pool_malloc(int color, size_t size) {
    std::lock_guard hold(allocation_lock());
    return mal_allocater_c(color, static_cast<int64_t>(size), kMalById | kMalHeader | kMalZero, pool_id);
}

void pool_free(void* block) {
    if (!block) return;
    std::lock_guard hold(allocation_lock());
    mal_free(block);
}

void* pool_realloc(void* block, size_t size) {
    // Must come before the lock is taken, since pool_malloc takes the same mutex and would
    // deadlock. The block gets the general malloc colour because no colour is passed in.
    if (!block) return pool_malloc(kCurlMalloc, size);
    std::lock_guard hold(allocation_lock());
    return mal_realloc(block, static_cast<int64_t>(size));
}

// `text` must not be null. The copy includes the terminator, so "abc" takes 4 bytes.
char* pool_strdup(int color, const char* text) {
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(pool_malloc(color, length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

void* pool_calloc(int color, size_t count, size_t size) {
    // Rejects a product that would wrap. With size = SIZE_MAX / 2 the quotient is 2, so a count of
    // 3 gives null. The test for size 0 avoids a division by zero.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return pool_malloc(color, count * size);
}

CurlAllocator installed = commcurl_pool_allocator();

}  // namespace

CurlAllocator commcurl_pool_allocator() {
    return {pool_malloc, pool_free, pool_realloc, pool_strdup, pool_calloc};
}

// Returns the previous set so that the caller can put it back. Swap only while no blocks are
// outstanding, libcurl's included: a block must be freed by the set that made it. A replacement's
// free must accept null, because the record code passes null for empty fields.
CurlAllocator commcurl_set_allocator(const CurlAllocator& allocator) {
    return std::exchange(installed, allocator);
}

void* commcurl_malloc(int color, size_t size) {
    return installed.malloc(color, size);
}

void commcurl_free(void* block) {
    installed.free(block);
}

void* commcurl_realloc(void* block, size_t size) {
    return installed.realloc(block, size);
}

char* commcurl_strdup(int color, const char* text) {
    return installed.strdup(color, text);
}

void* commcurl_calloc(int color, size_t count, size_t size) {
    return installed.calloc(color, count, size);
}

// Keeps the id that mal_reserve_id returns, which is the one later allocations and the release
// use, not the requested one.
int commcurl_reserve_pool(int id) {
    pool_id = mal_reserve_id(id, 1024, curl_color_name, "curl");
    return pool_id;
}

// The result is libcurl's initialisation code, not the pool id; read that with commcurl_pool_id.
int commcurl_init_pool(int id) {
    commcurl_reserve_pool(id);
    return init_libcurl();
}

// For a pool the caller has already reserved. The id is taken over: commcurl_release_pool will
// free it.
int commcurl_init_reserved(int id) {
    pool_id = id;
    return init_libcurl();
}

int commcurl_init_callbacks() {
    return init_libcurl();
}

int commcurl_pool_id() {
    return pool_id;
}

// The order matters: both libcurl cleanups free blocks that live in the pool, so the pool may go
// only after them. Easy handles must be cleaned up before this call.
void commcurl_shutdown(CURLM* multi) {
    if (multi) curl_library().multi_cleanup(multi);
    curl_library().global_cleanup();
    commcurl_release_pool();
}

// Clearing the id makes a second call do nothing.
void commcurl_release_pool() {
    if (pool_id != 0) mal_free_id(pool_id);
    pool_id = 0;
}

// `item` must be one that yields a double, since curl writes through the pointer by the item's own
// type. An item curl cannot answer reads as 0, just like a real 0.
double commcurl_getinfo_double(CURL* handle, CURLINFO item) {
    double value = 0;
    curl_library().easy_getinfo(handle, item, &value);
    return value;
}

long commcurl_getinfo_long(CURL* handle, CURLINFO item) {
    long value = 0;
    curl_library().easy_getinfo(handle, item, &value);
    return value;
}

void* commcurl_getinfo_pointer(CURL* handle, CURLINFO item) {
    void* value = nullptr;
    curl_library().easy_getinfo(handle, item, &value);
    return value;
}

// Gives null for a null handle, a failed query or a handle without a record, so callers need one
// test. The cast holds only if the private pointer was set to a commcurl_private.
commcurl_private* commcurl_private_of(CURL* handle) {
    char* record = nullptr;
    if (!handle || curl_library().easy_getinfo(handle, CURLINFO_PRIVATE, &record) != CURLE_OK) return nullptr;
    return reinterpret_cast<commcurl_private*>(record);
}

CURL* commcurl_easy_init() {
    CURL* handle = curl_library().easy_init();
    if (!handle) return nullptr;
    // Zeroed memory leaves the pointers and lengths empty, so only the fields with another
    // starting value are set below. `size` tells commcurl_easy_duphandle how much to copy.
    auto* record = static_cast<commcurl_private*>(commcurl_calloc(kCommcurlPrivate, 1, sizeof(commcurl_private)));
    record->size = sizeof(commcurl_private);
    record->kept_xml_error = kEmptyText;
    curl_library().easy_setopt(handle, CURLOPT_PRIVATE, record);
    return handle;
}

// Copies the record byte by byte, then drops or redirects the pointers that two records must not
// both own. A handle without a record gives a plain copy without one.
CURL* commcurl_easy_duphandle(CURL* handle, bool runtime) {
    commcurl_private* record = commcurl_private_of(handle);
    CURL* copy = curl_library().easy_duphandle(handle);
    if (!copy || !record) return copy;
    auto* duplicate = static_cast<commcurl_private*>(commcurl_malloc(kCommcurlPrivate, record->size));
    std::memcpy(duplicate, record, record->size);
    // The source keeps its received body; sharing it would free the block twice.
    duplicate->received = nullptr;
    duplicate->received_length = 0;
    // In runtime mode the record owns its response and cleanup frees it, so the copy starts
    // without one. Otherwise cleanup leaves the response alone and the pointer may be shared.
    if (runtime) duplicate->response = nullptr;
    if (duplicate->kept_xml_error != kEmptyText) duplicate->kept_xml_error = kEmptyText;
    curl_library().easy_setopt(copy, CURLOPT_PRIVATE, duplicate);
    // Error text for the copy must land in its own record, not in the source's, which may be freed
    // first.
    curl_library().easy_setopt(copy, CURLOPT_ERRORBUFFER, duplicate->error_buffer);
    if (!runtime) curl_library().easy_setopt(copy, CURLOPT_WRITEDATA, duplicate);
    return copy;
}

void commcurl_free_kept_xml_error(commcurl_private& record) {
    if (record.kept_xml_error && record.kept_xml_error != kEmptyText) commcurl_free(record.kept_xml_error);
    record.kept_xml_error = kEmptyText;
}

void commcurl_free_response(commcurl_private& record) {
    commcurl_free(record.response);
    record.response = nullptr;
}

// Clears the handle's options and the record's transfer state but keeps the record itself.
// kept_xml_error survives; cleanup releases it.
void commcurl_easy_reset(CURL* handle, bool runtime) {
    commcurl_private* record = commcurl_private_of(handle);
    if (record && runtime) commcurl_free_response(*record);
    curl_library().easy_reset(handle);
    if (!record) return;
    commcurl_free(record->received);
    record->received = nullptr;
    record->received_length = 0;
    record->first_step = {};
    // easy_reset wiped the private pointer too. Without this line the record could no longer be
    // found or freed.
    curl_library().easy_setopt(handle, CURLOPT_PRIVATE, record);
    if (!runtime) return;
    // from the XML context up to the next step
    record->context = nullptr;
    record->nodes = nullptr;
    record->text_converter = nullptr;
    record->whitespace = 0;
    record->xml_error = nullptr;
    record->next_step = {};
}

// The record is fetched first, while the handle can still be asked, and freed last, because curl
// may still write to the error buffer inside it while closing.
void commcurl_easy_cleanup(CURL* handle, bool runtime) {
    commcurl_private* record = commcurl_private_of(handle);
    curl_library().easy_cleanup(handle);
    if (!record) return;
    if (runtime) commcurl_free_response(*record);
    commcurl_free_kept_xml_error(*record);
    commcurl_free(record->received);
    commcurl_free(record);
}

// Walks a chain: each step gets the same transfer code and returns the slot to run next. A null
// slot or one with an empty step ends it. The returned slot is read after the step has finished,
// so it must still be alive then.
void commcurl_run_post_perform(CURL* handle, CURLcode code, void (*before_each)(PostPerformStep step)) {
    commcurl_private* record = commcurl_private_of(handle);
    for (PostPerformSlot* slot = record ? &record->first_step : nullptr; slot && slot->step;) {
        if (before_each) before_each(slot->step);
        slot = slot->step(handle, code);
    }
}

// The steps run after failed transfers too, and cannot change the code returned here.
CURLcode commcurl_easy_perform(CURL* handle) {
    const CURLcode code = curl_library().easy_perform(handle);
    commcurl_run_post_perform(handle, code);
    return code;
}

// Replaces the head of the chain; a null step switches it off. The result is 0 even when the
// handle has no record.
int commcurl_set_postperform(CURL* handle, PostPerformStep step) {
    if (commcurl_private* record = commcurl_private_of(handle)) record->first_step.step = step;
    return 0;
}

// Write callback that appends to the record. With 100 bytes held and 50 arriving, the block grows
// to 150 and the new bytes go in at offset 100. No terminator is added, so readers must use
// received_length.
size_t commcurl_collector(char* data, size_t size, size_t count, void* target) {
    auto& record = *static_cast<commcurl_private*>(target);
    const size_t length = size * count;
    if (length == 0) return 0;
    // The first block is allocated explicitly to give it the write buffer colour; a pool realloc
    // of null would use the general one.
    char* grown = record.received
                      ? static_cast<char*>(commcurl_realloc(record.received, record.received_length + length))
                      : static_cast<char*>(commcurl_malloc(kCommcurlWriteBuffer, length));
    // A count short of `length` makes curl fail the transfer. The old block is still in the
    // record, so nothing is lost or freed twice.
    if (!grown) return 0;
    std::memcpy(grown + record.received_length, data, length);
    record.received = grown;
    record.received_length += length;
    return length;
}

// Starts a fresh collection. Call it before each transfer whose body should stand alone, since the
// collector otherwise keeps appending to what is there.
CURLcode commcurl_collect_received(CURL* handle) {
    commcurl_private* record = commcurl_private_of(handle);
    if (!record) return CURLE_BAD_FUNCTION_ARGUMENT;
    commcurl_free(record->received);
    record->received = nullptr;
    record->received_length = 0;
    curl_library().easy_setopt(handle, CURLOPT_WRITEDATA, record);
    return curl_library().easy_setopt(handle, CURLOPT_WRITEFUNCTION, commcurl_collector);
}

// A negative result becomes 0 because curl compares the count with what it passed; any shortfall
// ends the transfer with a write error. The stream must outlive the transfer.
size_t commcurl_stream_writer(char* data, size_t size, size_t count, void* stream) {
    const int64_t written = swrite(data, size * count, *static_cast<al_stream*>(stream));
    return written < 0 ? 0 : static_cast<size_t>(written);
}

// Kind 1 routes the headers, kind 2 the body; other kinds change nothing and give -1.
int commcurl_bind_stream(CURL* handle, int kind, al_stream* stream, FILE* standard_output) {
    if (kind == 1) {
        curl_library().easy_setopt(handle, CURLOPT_HEADERFUNCTION, stream ? commcurl_stream_writer : nullptr);
        curl_library().easy_setopt(handle, CURLOPT_HEADERDATA, stream);
        return 0;
    }
    if (kind == 2) {
        if (stream) {
            curl_library().easy_setopt(handle, CURLOPT_WRITEFUNCTION, commcurl_stream_writer);
            curl_library().easy_setopt(handle, CURLOPT_WRITEDATA, stream);
        } else {
            // With no function set, curl writes the body itself with fwrite, so the data pointer
            // must then be a FILE*, not a stream.
            curl_library().easy_setopt(handle, CURLOPT_WRITEFUNCTION, nullptr);
            curl_library().easy_setopt(handle, CURLOPT_WRITEDATA, standard_output);
        }
        return 0;
    }
    return -1;
}

// The new pointer is what commcurl_private_of will return, so it must be a commcurl_private or
// null. The previous record is not freed here.
CURLcode commcurl_setopt_private(CURL* handle, void* record) {
    return curl_library().easy_setopt(handle, CURLOPT_PRIVATE, record);
}
// The buffer needs at least CURL_ERROR_SIZE bytes and must stay valid while the handle uses it.
CURLcode commcurl_setopt_errorbuffer(CURL* handle, char* buffer) {
    return curl_library().easy_setopt(handle, CURLOPT_ERRORBUFFER, buffer);
}
CURLcode commcurl_setopt_headerfunction(CURL* handle, curl_write_callback function) {
    return curl_library().easy_setopt(handle, CURLOPT_HEADERFUNCTION, function);
}
CURLcode commcurl_setopt_readfunction(CURL* handle, curl_read_callback function) {
    return curl_library().easy_setopt(handle, CURLOPT_READFUNCTION, function);
}
CURLcode commcurl_setopt_seekfunction(CURL* handle, curl_seek_callback function) {
    return curl_library().easy_setopt(handle, CURLOPT_SEEKFUNCTION, function);
}
CURLcode commcurl_setopt_writefunction(CURL* handle, curl_write_callback function) {
    return curl_library().easy_setopt(handle, CURLOPT_WRITEFUNCTION, function);
}
CURLcode commcurl_setopt_readdata(CURL* handle, void* data) {
    return curl_library().easy_setopt(handle, CURLOPT_READDATA, data);
}
// The pointer must suit the write function in force: a record for commcurl_collector, an al_stream
// for commcurl_stream_writer.
CURLcode commcurl_setopt_writedata(CURL* handle, void* data) {
    return curl_library().easy_setopt(handle, CURLOPT_WRITEDATA, data);
}
CURLcode commcurl_setopt_seekdata(CURL* handle, void* data) {
    return curl_library().easy_setopt(handle, CURLOPT_SEEKDATA, data);
}
CURLcode commcurl_setopt_headerdata(CURL* handle, void* data) {
    return curl_library().easy_setopt(handle, CURLOPT_HEADERDATA, data);
}
// curl keeps the pointer and does not copy the list, so free it only after the transfer is over.
CURLcode commcurl_setopt_httpheader(CURL* handle, curl_slist* list) {
    return curl_library().easy_setopt(handle, CURLOPT_HTTPHEADER, list);
}
// Only for options that take a long; the parameter type widens an int argument to the width curl
// reads.
CURLcode commcurl_setopt_long(CURL* handle, CURLoption option, long value) {
    return curl_library().easy_setopt(handle, option, value);
}
CURLcode commcurl_setopt_pointer(CURL* handle, CURLoption option, const void* value) {
    return curl_library().easy_setopt(handle, option, value);
}

CURLM* commcurl_multi_init() {
    return curl_library().multi_init();
}
CURLMcode commcurl_multi_cleanup(CURLM* multi) {
    return curl_library().multi_cleanup(multi);
}
CURLMcode commcurl_multi_socketfunction(CURLM* multi, curl_socket_callback function) {
    return curl_library().multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, function);
}
CURLMcode commcurl_multi_socketdata(CURLM* multi, void* data) {
    return curl_library().multi_setopt(multi, CURLMOPT_SOCKETDATA, data);
}
CURLMcode commcurl_multi_pipelining(CURLM* multi, long on) {
    return curl_library().multi_setopt(multi, CURLMOPT_PIPELINING, on);
}
CURLMcode commcurl_multi_timerfunction(CURLM* multi, curl_multi_timer_callback function) {
    return curl_library().multi_setopt(multi, CURLMOPT_TIMERFUNCTION, function);
}
CURLMcode commcurl_multi_timerdata(CURLM* multi, void* data) {
    return curl_library().multi_setopt(multi, CURLMOPT_TIMERDATA, data);
}
CURLMcode commcurl_multi_maxconnects(CURLM* multi, long count) {
    return curl_library().multi_setopt(multi, CURLMOPT_MAXCONNECTS, count);
}

// Older libcurl versions return CURLM_CALL_MULTI_PERFORM to ask for another call at once. The loop
// hides that, so callers see only a final code, and `running` holds the count from the last round.
CURLMcode commcurl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running) {
    CURLMcode code;
    do {
        code = curl_library().multi_socket_action(multi, socket, events, running);
    } while (code == CURLM_CALL_MULTI_PERFORM);
    return code;
}

CURLMcode commcurl_multi_socket_all(CURLM* multi, int* running) {
    CURLMcode code;
    do {
        code = curl_library().multi_socket_all(multi, running);
    } while (code == CURLM_CALL_MULTI_PERFORM);
    return code;
}

// Does not wait for the network. Finished transfers must then be fetched with
// commcurl_multi_info_read, which is where their steps run.
CURLMcode commcurl_multi_perform(CURLM* multi, int* running) {
    CURLMcode code;
    do {
        code = curl_library().multi_perform(multi, running);
    } while (code == CURLM_CALL_MULTI_PERFORM);
    return code;
}

// curl hands `data` back to the socket callback for this socket.
CURLMcode commcurl_multi_assign(CURLM* multi, curl_socket_t socket, void* data) {
    return curl_library().multi_assign(multi, socket, data);
}
CURLMcode commcurl_multi_add_handle(CURLM* multi, CURL* handle) {
    return curl_library().multi_add_handle(multi, handle);
}
CURLMcode commcurl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl_library().multi_remove_handle(multi, handle);
}

// Returns one message per call, so call it until it gives null. Skipping it leaves the steps of
// finished transfers unrun. A step must not remove or clean up its handle, because that would
// invalidate the message returned below.
CURLMsg* commcurl_multi_info_read(CURLM* multi, int* left) {
    CURLMsg* message = curl_library().multi_info_read(multi, left);
    if (message && message->msg == CURLMSG_DONE && message->easy_handle)
        commcurl_run_post_perform(message->easy_handle, message->data.result);
    return message;
}

const char* commcurl_strerror(CURLcode code) {
    return curl_library().easy_strerror(code);
}

// Only stores the printer. Handles pick it up in commcurl_set_debugfunction, so set it first; a
// later change does not reach handles already set up.
void commcurl_set_trace_printer(curl_debug_callback printer) {
    trace_printer = printer;
}

CURLcode commcurl_set_debugfunction(CURL* handle) {
    return curl_library().easy_setopt(handle, CURLOPT_DEBUGFUNCTION, trace_printer);
}

// A flag for callers to read; it does not switch on curl's own verbose option.
void commcurl_set_verbose(int on) {
    verbose = on;
}
int commcurl_verbose() {
    return verbose;
}

// Keeps the name of a secret header and replaces its value: "Cookie: a=1\r\nHost: x\r\n" becomes
// "Cookie: (hidden)\r\nHost: x\r\n". Names match in any letter case but only at the start of a
// line, so `text` should begin at one.
std::string commcurl_hide_secrets(std::string_view text) {
    static constexpr std::string_view kSecret[] = {"authorization:", "proxy-authorization:", "cookie:", "set-cookie:"};
    std::string shown;
    while (!text.empty()) {
        size_t end = text.find('\n');
        // The line keeps its LF, so it is never empty and the loop always advances; a last line
        // without LF is taken whole.
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        bool secret = false;
        for (std::string_view name : kSecret) {
            // The length test comes first because a string_view has no terminator to stop the
            // comparison.
            if (line.size() >= name.size() && strncasecmp(line.data(), name.data(), name.size()) == 0) {
                shown.append(line.substr(0, name.size())).append(" (hidden)");
                // Repeats the line's own ending, so the shown text keeps the same line breaks.
                if (line.ends_with('\n')) shown += line.ends_with("\r\n") ? "\r\n" : "\n";
                secret = true;
                break;
            }
        }
        if (!secret) shown.append(line);
    }
    return shown;
}

}  // namespace tarv
