/*
 * Makes HTTP transfers, single sign-on requests and URL escaping callable from 4GL programs. The
 * transfer built-ins look an option or item up by name and work on the handle of the calling
 * process: a program sets options, calls perform, then reads results and CAS answers from that
 * handle. Header lists sit in one table shared by all processes, and a transfer gets its own copy.
 * When perform does not block, the multi-handle code marks the transfer done and wakes the
 * process. curl_builtins hands everything out as one table.
 */
#include "builtins/http/curl_builtins.h"

#include <string>
#include <vector>

#include "builtins/files/stream_table.h"
#include "builtins/http/curl_multi.h"
#include "builtins/http/curl_options.h"
#include "builtins/http/curl_process.h"
#include "builtins/process/common.h"
#include "env/settings/variables.h"
#include "net/cas.h"
#include "net/http_client.h"
#include "net/url_escape.h"
#include "vm/builtin.h"
#include "vm/debug_flags.h"
#include "vm/process/scheduler.h"
#include "vm/trace_lines.h"

namespace tarv::builtins {
namespace {

// Slot 0 is handle 1001, handle 1003 is slot 2. No list has handle 0, which setopt_vekid_param
// reads as no list and slist_append as a request for a new one.
constexpr int32_t kFirstList = 1001;
constexpr int32_t kBadStream = 9;
constexpr int32_t kBadArgument = 22;

/// The header lists of all processes; slot i is handle 1001 + i, free while empty.
std::vector<curl_slist*>& curl_header_lists() {
    static std::vector<curl_slist*> lists;
    return lists;
}

// Empty until the first transfer asks; after that the answer stays, and a later change of the
// environment variable has no effect.
std::optional<bool> blocking_switch;

bool perform_blocks() {
    if (!blocking_switch) {
        std::optional<std::string> value = al_getenv("CURL_PERFORM_BLOCKING");
        // Only a number other than 0 switches blocking on: "1" gives true, while "0", "yes" (no
        // digits for strtol) and an unset variable give false.
        blocking_switch = value && std::strtol(value->c_str(), nullptr, 10) != 0;
    }
    return *blocking_switch;
}

void trace(mir_process& process, const char* text) {
    if (trace_level() >= 1) trace_print_named("cMIR", process.pid, "%s", text);
}

BuiltinResult setopt_long(BuiltinCall& call) {
    std::optional<CURLoption> option = long_option(call.string_arg(0));
    // an unknown name reaches no option of libcurl, whatever its number
    if (!option) return call.return_long(CURLE_UNKNOWN_OPTION);
    CURL* handle = mircurl_process_handle(call.process());
    if (!handle) return call.return_long(CURLE_FAILED_INIT);
    // The value is a variadic argument and libcurl reads a long there, so the cast must stay
    // wherever long and the argument's own type differ in width.
    return call.return_long(curl_library().easy_setopt(handle, *option, static_cast<long>(call.long_arg(1))));
}

BuiltinResult setopt_string(BuiltinCall& call) {
    std::optional<CURLoption> option = string_option(call.string_arg(0));
    if (!option) return call.return_long(CURLE_UNKNOWN_OPTION);
    CURL* handle = mircurl_process_handle(call.process());
    if (!handle) return call.return_long(CURLE_FAILED_INIT);
    // libcurl keeps a pointer to postfields; the 4GL text may change before the transfer, so it gets a copy
    if (*option == CURLOPT_POSTFIELDS) option = CURLOPT_COPYPOSTFIELDS;
    return call.return_long(curl_library().easy_setopt(handle, *option, call.c_string_arg(1)));
}

constexpr uint32_t kBindableStreams = kDataStreams | SIO_SOCK;

/// Writes to the bound stream while the opening that was bound holds its slot; 0, which ends the transfer with a
/// write error, once it was closed, even when the handle now names another stream.
size_t bound_stream_writer(char* data, size_t size, size_t count, void* binding) {
    const auto& bound = *static_cast<const BoundStream*>(binding);
    sio_entry* const entry = sio_table().find(bound.handle, kBindableStreams);
    // The serial tells openings apart: bound as handle 5 with serial 7, closed and reopened with
    // serial 8, the entry is found but does not match. Because of this lookup no entry pointer has
    // to be kept between writes.
    if (!entry || entry->serial != bound.serial) return 0;
    return commcurl_stream_writer(data, size, count, &entry->output());
}

// Kinds 1 and 2 choose where received data goes, kind 3 which headers are sent; parameter 0 stands
// for no stream or no list. The parameter is checked before the handle is fetched, so a bad one
// leaves the transfer's options as they were.
BuiltinResult setopt_vekid_param(BuiltinCall& call) {
    const int32_t kind = call.long_arg(0);
    const int32_t parameter = call.long_arg(1);
    mir_process& process = call.process();
    if (kind == 1 || kind == 2) {
        const sio_entry* entry = nullptr;
        if (parameter != 0) {
            entry = sio_table().find(parameter, kBindableStreams);
            if (!entry) return call.return_long(kBadStream);
        }
        CURL* handle = mircurl_process_handle(process);
        if (!handle) return call.return_long(CURLE_FAILED_INIT);
        if (!entry) return call.return_long(commcurl_bind_stream(handle, kind, nullptr));
        CurlProcess& state = process.extension<CurlProcess>();
        // libcurl keeps the address of this record, so it lives in the process extension and not
        // on the stack. Headers and body have separate records and can go to different streams;
        // binding again overwrites the record in place.
        BoundStream& bound = kind == 1 ? state.header_stream : state.body_stream;
        bound = {parameter, entry->serial};
        const bool headers = kind == 1;
        // Function and data belong together: bound_stream_writer casts its last argument to
        // BoundStream, so no other kind of pointer may be paired with it.
        curl_library().easy_setopt(handle, headers ? CURLOPT_HEADERFUNCTION : CURLOPT_WRITEFUNCTION,
                                   bound_stream_writer);
        curl_library().easy_setopt(handle, headers ? CURLOPT_HEADERDATA : CURLOPT_WRITEDATA, &bound);
        return call.return_long(0);
    }
    if (kind != 3) return call.return_long(kBadArgument);
    auto& lists = curl_header_lists();
    curl_slist* list = nullptr;
    if (parameter != 0) {
        // Subtracting in 64 bits keeps a large negative parameter from overflowing. Handle 1003
        // gives slot 2; handle 5 gives -996 and is refused, as is a slot whose list was freed.
        const int64_t slot = int64_t{parameter} - kFirstList;
        if (slot < 0 || slot >= std::ssize(lists) || !lists[slot]) return call.return_long(kBadArgument);
        list = lists[slot];
    }
    CURL* handle = mircurl_process_handle(process);
    if (!handle) return call.return_long(CURLE_FAILED_INIT);
    // the handle gets a copy, so that freeing the 4GL list cannot pull it from under a transfer
    curl_slist* copy = nullptr;
    // Appending to null starts a list, and libcurl duplicates the text, so the copy keeps the
    // order and shares nothing with the original. Without a list copy stays null, which clears
    // custom headers set before.
    for (curl_slist* item = list; item; item = item->next) copy = curl_library().slist_append(copy, item->data);
    CurlProcess& state = process.extension<CurlProcess>();
    const CURLcode code = curl_library().easy_setopt(handle, CURLOPT_HTTPHEADER, copy);
    // libcurl does not copy the list it is given, so bound_headers owns it. The earlier copy is
    // freed only after the handle has been given the new one.
    curl_library().slist_free_all(std::exchange(state.bound_headers, copy));
    return call.return_long(code);
}

// Handle 0 asks for a new list, another value extends that list. The caller gets the handle both
// as the result and in the by-reference argument, which matters when the list is new.
BuiltinResult slist_append(BuiltinCall& call) {
    auto& lists = curl_header_lists();
    const int32_t handle = call.long_arg(0);
    int64_t slot;
    if (handle == 0) {
        slot = std::find(lists.begin(), lists.end(), nullptr) - lists.begin();
        // With no free slot the index equals the old size and becomes valid once the table has
        // grown: 4 full slots give slot 4, a table of 8 and handle 1005. An empty table grows to
        // 4.
        if (slot == std::ssize(lists)) lists.resize(std::max<size_t>(4, 2 * lists.size()), nullptr);
    } else {
        slot = int64_t{handle} - kFirstList;
    }
    if (slot < 0 || slot >= std::ssize(lists)) {
        call.set_error(kBadArgument);
        return call.return_long(0);
    }
    // On failure libcurl returns null and leaves the old list alone, so the slot still owns it and
    // the argument keeps its value.
    curl_slist* grown = curl_library().slist_append(lists[slot], call.c_string_arg(1));
    if (!grown) return call.return_long(0);
    lists[slot] = grown;
    const auto made = static_cast<int32_t>(slot + kFirstList);
    call.put_long(0, made);
    return call.return_long(made);
}

// A handle that names no list is passed over, and the argument still becomes 0. A second call with
// the same variable computes 0 - 1001, a negative slot, and frees nothing. Copies bound to a
// transfer are not touched.
BuiltinResult slist_free_all(BuiltinCall& call) {
    auto& lists = curl_header_lists();
    const int64_t slot = int64_t{call.long_arg(0)} - kFirstList;
    if (slot >= 0 && slot < std::ssize(lists) && lists[slot]) {
        curl_library().slist_free_all(lists[slot]);
        lists[slot] = nullptr;
    }
    call.put_long(0, 0);
    return call.return_nothing();
}

// In blocking form one call does everything. Otherwise the first call starts the transfer, puts
// the process to sleep and returns repeat(), and the built-in is entered again once the process
// runs; that entry sleeps on or returns the result stored by
// mircurl_wakeup_process_when_curl_done.
BuiltinResult perform(BuiltinCall& call) {
    mir_process& process = call.process();
    if (perform_blocks()) {
        profile_wait_begins(process, ProfileWaitKind::kHttpCalls);
        trace(process, "CURL.PERFORM BLOCKING\n");
        const CURLcode code = mircurl_perform_blocking(process);
        trace(process, "CURL.PERFORM DONE\n");
        profile_wait_ends(process, ProfileWaitKind::kHttpCalls, "curl.perform blocking", "curlB",
                          "curl.perform blocking");
        return call.return_long(code);
    }
    trace(process, "CURL.PERFORM ENTRY()\n");
    if (call.is_reentry()) {
        CurlProcess& state = process.extension<CurlProcess>();
        // woken by something else: the transfer goes on, and so does the wait
        if (!state.done && state.status == 1 && state.handle) {
            make_sleeping(process);
            return call.repeat();
        }
        profile_wait_ends(process, ProfileWaitKind::kHttpCalls, "curl.perform non blocking with re_entry", "curlR",
                          "curl.perform re_entry");
        process.cpu.flags &= ~CPU_RE_ENTRY;
        trace(process, "CURL.PERFORM DONE WITH RETRY()\n");
        // done is false here when the handle or the status was lost during the sleep; result then
        // belongs to no finished transfer, so an error is returned in its place.
        return call.return_long(state.done ? state.result : CURLE_FAILED_INIT);
    }
    // Begun on the first entry only; a repeated entry ends it when the call is over, so the
    // profile sees one wait however often the process was woken.
    profile_wait_begins(process, ProfileWaitKind::kHttpCalls);
    mircurl_process_add_handle(process);
    CurlProcess& state = process.extension<CurlProcess>();
    // mircurl_process_add_handle may already have finished the transfer or failed for want of a
    // handle. This must be tested before sleeping, because a transfer that is done wakes no one
    // later.
    if (state.done) {
        trace(process, "CURL.PERFORM DONE WITHOUT RETRY()\n");
        profile_wait_ends(process, ProfileWaitKind::kHttpCalls, "curl.perform non blocking no retry", "curl",
                          "curl.perform");
        return call.return_long(state.result);
    }
    make_sleeping(process);
    trace(process, "CURL.PERFORM RETRYING()\n");
    return call.repeat();
}

/// The process's handle when it has one and the item is known.
CURL* info_handle(mir_process& process, std::optional<CURLINFO> item) {
    return item ? process_curl_handle(process) : nullptr;
}

BuiltinResult getinfo_double(BuiltinCall& call) {
    const std::optional<CURLINFO> item = double_info(call.string_arg(0));
    // The handle is null for an unknown name too, so *item is read only when it holds a value; the
    // long and string getters rely on the same.
    CURL* handle = info_handle(call.process(), item);
    return call.return_raw_double(handle ? commcurl_getinfo_double(handle, *item) : 0);
}

BuiltinResult getinfo_long(BuiltinCall& call) {
    const std::optional<CURLINFO> item = long_info(call.string_arg(0));
    CURL* handle = info_handle(call.process(), item);
    return call.return_long(handle ? static_cast<int32_t>(commcurl_getinfo_long(handle, *item)) : 0);
}

BuiltinResult getinfo_string(BuiltinCall& call) {
    const std::optional<CURLINFO> item = string_info(call.string_arg(0));
    CURL* handle = info_handle(call.process(), item);
    const auto* text = handle ? static_cast<const char*>(commcurl_getinfo_pointer(handle, *item)) : nullptr;
    return call.return_string(text ? text : "");
}

BuiltinResult strerror(BuiltinCall& call) {
    return call.return_string(curl_library().easy_strerror(static_cast<CURLcode>(call.long_arg(0))));
}

// The result may be null. Each caller tests for that and gives 0, an empty string or no action, so
// asking without a record is no error.
commcurl_private* record_of(BuiltinCall& call) {
    return commcurl_private_of(process_curl_handle(call.process()));
}

BuiltinResult get_errorbuffer(BuiltinCall& call) {
    commcurl_private* record = record_of(call);
    return call.return_string(record ? record->error_buffer : "");
}

BuiltinResult reset_errorbuffer(BuiltinCall& call) {
    if (commcurl_private* record = record_of(call)) record->error_buffer[0] = '\0';
    return call.return_nothing();
}

BuiltinResult reset(BuiltinCall& call) {
    mircurl_reset(call.process());
    return call.return_nothing();
}

BuiltinResult cleanup(BuiltinCall& call) {
    mircurl_cleanup(call.process());
    return call.return_nothing();
}

// Single sign-on.

BuiltinResult validate(BuiltinCall& call, const char* endpoint) {
    // Shared by the two CAS validation built-ins, which differ in the endpoint name alone. It only
    // sets the request up; a later perform sends it.
    CURL* handle = mircurl_process_handle(call.process());
    if (!handle) return call.return_long(CURLE_FAILED_INIT);
    const std::string base(call.string_arg(0)), service(call.string_arg(1)), ticket(call.string_arg(2));
    std::optional<std::string> callback;
    // A missing argument must differ from an empty one: three arguments pass Absent(), while a
    // fourth of "" passes an empty callback. The renew flag comes fifth, so it cannot be given
    // without a callback.
    if (call.argc() >= 4) callback = std::string(call.string_arg(3));
    const bool renew = call.argc() >= 5 && call.long_arg(4) != 0;
    return call.return_long(
        cas_url_validate(handle, base, endpoint, service, ticket, callback ? Absent(*callback) : Absent(), renew));
}

BuiltinResult service_validate(BuiltinCall& call) {
    return validate(call, "serviceValidate");
}
BuiltinResult proxy_validate(BuiltinCall& call) {
    return validate(call, "proxyValidate");
}

// Registers the parsing for later. In non-blocking form mircurl_finish runs such steps before it
// wakes the process, so the getters below find the answer once perform returns.
BuiltinResult postperform_cas(BuiltinCall& call) {
    CURL* handle = mircurl_process_handle(call.process());
    if (!handle) return call.return_long(CURLE_FAILED_INIT);
    return call.return_long(cas_service_response(handle));
}

BuiltinResult cas_type(BuiltinCall& call) {
    commcurl_private* record = record_of(call);
    return call.return_long(record ? cas_response_type(*record) : 0);
}

BuiltinResult cas_get_user(BuiltinCall& call) {
    commcurl_private* record = record_of(call);
    return call.return_string(record ? cas_user(*record) : "");
}

BuiltinResult cas_get_failurecode(BuiltinCall& call) {
    commcurl_private* record = record_of(call);
    return call.return_string(record ? cas_failure_code(*record) : "");
}

BuiltinResult cas_get_failuretext(BuiltinCall& call) {
    commcurl_private* record = record_of(call);
    return call.return_string(record ? cas_failure_text(*record) : "");
}

BuiltinResult cas_free(BuiltinCall& call) {
    if (commcurl_private* record = record_of(call)) commcurl_free_response(*record);
    return call.return_nothing();
}

BuiltinResult xml_get_error(BuiltinCall& call) {
    commcurl_private* record = record_of(call);
    return call.return_string(record && record->kept_xml_error ? record->kept_xml_error : "");
}

BuiltinResult xml_set_whitespace(BuiltinCall& call) {
    const int32_t mode = call.long_arg(0);
    // The mode is kept in the handle's record and is not passed to libcurl as an option. Without a
    // handle it is dropped and the program is not told.
    if (CURL* handle = mircurl_process_handle(call.process())) commcurl_private_of(handle)->whitespace = mode;
    return call.return_nothing();
}

BuiltinResult sso_location(BuiltinCall& call) {
    std::optional<SsoConfig> config = sso_config_read();
    return call.return_string(config ? config->sso_location : "");
}

// Escape tables.

/// The 256 bytes of a table array: 128 entries of 2 characters; empty for anything else.
std::span<char> table_arg(BuiltinCall& call, int index) {
    const mir_symbol& symbol = call.arg(index);
    if (!symbol.has(sym::ARRAY) || !symbol.has(sym::STRING) || symbol.length != 2 || !symbol.dimensions ||
        (*symbol.dimensions)[1].count != 128)
        return {};
    // The byte count, 128 x 2 = 256, is tested as well because callers depend on it: get_table
    // takes first<256>(), and escape_encode_ext copies into a table of fixed size.
    std::span<char> bytes = call.buffer_arg(index);
    return bytes.size() == 256 ? bytes : std::span<char>();
}

BuiltinResult get_table(BuiltinCall& call, EscapeTable which) {
    // A wrong argument gives an empty span and is ignored: the array stays as it was and no error
    // is set.
    std::span<char> into = table_arg(call, 0);
    if (!into.empty()) copy_escape_table(which, into.first<256>());
    return call.return_nothing();
}

BuiltinResult escape_gettable(BuiltinCall& call) {
    return get_table(call, EscapeTable::kGeneral);
}
BuiltinResult qrv_gettable(BuiltinCall& call) {
    return get_table(call, EscapeTable::kEnvironmentName);
}
BuiltinResult user_gettable(BuiltinCall& call) {
    return get_table(call, EscapeTable::kUserName);
}

BuiltinResult escape_encode(BuiltinCall& call) {
    return call.return_string(url_escape(call.string_arg(0), EscapeTable::kGeneral));
}
BuiltinResult qrv_encode(BuiltinCall& call) {
    return call.return_string(url_escape(call.string_arg(0), EscapeTable::kEnvironmentName));
}
BuiltinResult user_encode(BuiltinCall& call) {
    return call.return_string(url_escape(call.string_arg(0), EscapeTable::kUserName));
}

BuiltinResult escape_encode_ext(BuiltinCall& call) {
    std::span<char> table = table_arg(call, 0);
    if (table.empty()) return call.return_string("");
    // url_escape_with takes a url_escape_table, so the caller's bytes are copied into one;
    // table_arg has returned either 256 bytes or none.
    url_escape_table copy;
    std::copy(table.begin(), table.end(), copy.begin());
    return call.return_string(url_escape_with(call.string_arg(1), copy));
}

BuiltinResult escape_decode(BuiltinCall& call) {
    return call.return_string(url_decode(call.string_arg(0)));
}

// Ties each 4GL name to its function, signature and help text. Signature and function must change
// together: the ref argument of curl.slist.append goes with put_long there, and the "..." of the
// CAS rows with the argc tests in validate. Names that return a string end in $.
constexpr builtin_entry kRows[] = {
    {"curl.setopt.long", setopt_long, "long (const string name(), long value)",
     "Sets the named long option of the process's transfer; libcurl's result, 48 for an unknown name."},
    {"curl.setopt.string", setopt_string, "long (const string name(), const string value())",
     "Sets the named text option of the process's transfer (postfields is copied); libcurl's result, 48 for an "
     "unknown name."},
    {"curl.setopt.vekid.param", setopt_vekid_param, "long (long kind, long parameter)",
     "Sends received headers (1) or the body (2) to a stream, or binds a copy of a header list (3); 9 for a bad "
     "stream, 22 for a bad kind or list."},
    {"curl.slist.append", slist_append, "long (ref long list, const string text())",
     "Appends a header to a list (0: a new one); the list's handle, 0 and e = 22 for a bad handle."},
    {"curl.slist.free.all", slist_free_all, "void (ref long list)", "Frees a header list and sets the handle to 0."},
    {"curl.perform", perform, "long ()",
     "Performs the transfer, letting other processes run meanwhile unless CURL_PERFORM_BLOCKING is set; libcurl's "
     "result."},
    {"curl.getinfo.double", getinfo_double, "double (const string name())",
     "A numeric item of the last transfer by name; 0 without a handle or for an unknown name."},
    {"curl.getinfo.long", getinfo_long, "long (const string name())",
     "A long item of the last transfer by name, such as response_code; 0 without a handle or for an unknown name."},
    {"curl.getinfo.string$", getinfo_string, "string (const string name())",
     "A text item of the last transfer by name; empty when there is none."},
    {"curl.strerror$", strerror, "string (long code)", "libcurl's text of a result code."},
    {"curl.get.errorbuffer$", get_errorbuffer, "string ()", "libcurl's detailed message of the last failure."},
    {"curl.reset.errorbuffer", reset_errorbuffer, "void ()", "Empties the detailed message."},
    {"curl.reset", reset, "void ()", "Sets the process's transfer handle back to its first state."},
    {"curl.cleanup", cleanup, "void ()", "Destroys the process's transfer handle."},
    {"curl.setopt.url.cas.servicevalidate", service_validate,
     "long (const string base(), const string service(), const string ticket(), ..."
     ")",
     "Sets the URL of a CAS serviceValidate request, with a callback URL and a renew flag after the ticket if given; 3 "
     "for a value with &, # or a control character, which callers "
     "must escape."},
    {"curl.setopt.url.cas.proxyvalidate", proxy_validate,
     "long (const string base(), const string service(), const string ticket(), ..."
     ")",
     "Sets the URL of a CAS proxyValidate request; 3 for a value with &, # or a control character."},
    {"curl.setopt.postperform.cas.serviceresponse", postperform_cas, "long ()",
     "Makes the next transfers parse their answer as a CAS service response; 0 or libcurl's code."},
    {"curl.cas.get.serviceresponsetype", cas_type, "long ()",
     "The type of the last CAS answer: 1 success, 2 failure, 3 proxy success, 0 not understood or none."},
    {"curl.cas.get.user$", cas_get_user, "string ()", "The user of a successful CAS answer."},
    {"curl.cas.get.failurecode$", cas_get_failurecode, "string ()", "The code of a failed CAS answer."},
    {"curl.cas.get.failuretext$", cas_get_failuretext, "string ()", "The text of a failed CAS answer."},
    {"curl.cas.free.serviceresponse", cas_free, "void ()", "Forgets the last CAS answer."},
    {"curl.xml.get.error$", xml_get_error, "string ()", "Why the last answer could not be read as XML."},
    {"curl.xml.set.whitespacehandling", xml_set_whitespace, "void (long mode)",
     "How white space of answers is read as XML."},
    {"curl.sso.get.ssolocation$", sso_location, "string ()",
     "sso_location of lib/sso_config; empty without the file or the key."},
    {"curl.escape.gettable", escape_gettable, "void (ref string table(,))",
     "Copies the general URL escape table into an array of 128 entries of 2 characters."},
    {"curl.cas.qrv.gettable", qrv_gettable, "void (ref string table(,))",
     "Copies the escape table of environment names."},
    {"curl.sso.user.gettable", user_gettable, "void (ref string table(,))", "Copies the escape table of user names."},
    {"curl.escape.encode$", escape_encode, "string (const string text())",
     "The text URL-escaped: letters and digits stay, the rest becomes % and two hexadecimal digits."},
    {"curl.cas.qrv.encode$", qrv_encode, "string (const string text())",
     "The text escaped as an environment name: capitals in lower case, a blank as +."},
    {"curl.sso.user.encode$", user_encode, "string (const string text())",
     "The text escaped as a user name: capitals escaped, a blank as +."},
    {"curl.escape.encode.ext$", escape_encode_ext, "string (const string table(,), const string text())",
     "The text escaped with the caller's table; empty when the first argument is no table array."},
    {"curl.escape.decode$", escape_decode, "string (const string text())",
     "The text with each % and two hexadecimal digits turned into its byte."},
};

}  // namespace

// kRows has static storage, so a family that refers to the rows stays valid for the whole run.
BuiltinFamily curl_builtins() {
    return {"curl", kRows};
}

}  // namespace tarv::builtins
