// The exported functions: each finds its handles, and passes the call on.
#include <algorithm>
#include <cstring>

#include "platform/process.h"
#include "standins/oci/sessions.h"
#include "standins/oci/statements.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::oci {

using namespace ocilib;

namespace {

// In the order of OCIClientVersion's parameters. vsnnum packs the same parts into one word, where
// 19 fills the top byte and gives 0x13000000.
constexpr int kClientVersion[] = {19, 0, 0, 0, 0};

// Turns an untyped pointer into a Kind, or into null when it is null or its type differs. The type
// field is read through the pointer, so it must point to a live handle, and each call must pair
// Kind with the type constant that new_handle or new_descriptor gives it.
template <class Kind>
Kind* as(const void* handle, uint32_t type) {
    auto* known = static_cast<Handle*>(const_cast<void*>(handle));
    return known && known->type == type ? static_cast<Kind*>(known) : nullptr;
}

// Copies the caller's text, which need not be terminated. Null gives an empty string whatever the
// length, since a std::string may not be built from a null pointer.
std::string text_of(const void* text, size_t length) {
    return text ? std::string(static_cast<const char*>(text), length) : std::string();
}

/// A text attribute of a session, which the database's session views show.
std::string* session_text(OCISession& session, uint32_t attribute) {
    switch (attribute) {
        case OCI_ATTR_USERNAME: return &session.user;
        case OCI_ATTR_PASSWORD: return &session.password;
        case OCI_ATTR_MODULE: return &session.module;
        case OCI_ATTR_ACTION: return &session.action;
        case OCI_ATTR_CLIENT_IDENTIFIER: return &session.client_identifier;
        case OCI_ATTR_CLIENT_INFO: return &session.client_info;
        // Null sends OCIAttrGet and OCIAttrSet on to their common failure, ORA-24315.
        default: return nullptr;
    }
}

// Copies the bytes because the caller's address comes without a type or a known alignment. T
// decides how many bytes are written, so it must be as wide as the variable that the caller passes
// for the attribute.
template <class T>
int32_t put(void* value, uint32_t* size, T number) {
    std::memcpy(value, &number, sizeof number);
    if (size) *size = sizeof number;
    return OCI_SUCCESS;
}

// T comes from the field that is set, so widening a field changes what callers must pass for its
// attribute.
template <class T>
int32_t take(T& into, const void* value) {
    into = load_native<T>(value);
    return OCI_SUCCESS;
}

/// The service context's session, once it has begun.
OCISession* session_of(const OCISvcCtx* service) {
    return service && service->session && service->session->connection ? service->session : nullptr;
}

// Runs the call only with a session that has a connection. The error handle is tested first,
// because a missing session is reported through it; the lambdas passed in can therefore use *error
// without testing it again. A null service context counts as not logged on.
template <class Call>
int32_t on_session(OCISvcCtx* service, OCIError* error, Call call) {
    if (!error) return OCI_INVALID_HANDLE;
    OCISession* session = session_of(service);
    return session ? call(*session) : error->fail(kNotLoggedOn);
}

/// The handles that OCIHandleAlloc makes; binds and defines belong to their statement.
Handle* new_handle(uint32_t type) {
    // The inner braces set the type in the Handle part, which as and free_handle compare later. A
    // class paired with the wrong type here would make their casts wrong.
    switch (type) {
        case OCI_HTYPE_ERROR: return new OCIError{{type}};
        case OCI_HTYPE_SVCCTX: return new OCISvcCtx{{type}};
        case OCI_HTYPE_STMT: return new OCIStmt{{type}};
        case OCI_HTYPE_SERVER: return new OCIServer{{type}};
        case OCI_HTYPE_SESSION: return new OCISession{{type}};
        // An environment is made by OCIEnvNlsCreate, so asking for one here gives null as well.
        default: return nullptr;
    }
}

Handle* new_descriptor(uint32_t type) {
    switch (type) {
        case OCI_DTYPE_LOB: return new OCILobLocator{{type}};
        case OCI_DTYPE_INTERVAL_DS: return new OCIInterval{{type}};
        default: return nullptr;
    }
}

/// Gives the caller a new handle or descriptor, with the memory beside it that it asked for; none is of an unknown
/// type.
int32_t hand_out(Handle* made, size_t extra_size, void** extra, void** handle) {
    // The caller's pointer is left as it was when nothing was made.
    if (!made) return OCI_INVALID_HANDLE;
    // The extra memory belongs to the handle and goes with it. Resizing it again later could move
    // it and leave the caller with a stale pointer.
    made->user_memory.resize(extra_size);
    // A request for no bytes gives null, not whatever data() returns for an empty container.
    if (extra) *extra = extra_size ? made->user_memory.data() : nullptr;
    *handle = made;
    return OCI_SUCCESS;
}

// Must name the same types as new_descriptor, or free_handle would refuse a descriptor from
// OCIDescriptorFree.
bool is_descriptor(uint32_t type) {
    return type == OCI_DTYPE_LOB || type == OCI_DTYPE_INTERVAL_DS;
}

/// Frees a handle or a descriptor, as the caller says it is, by the type that it names.
int32_t free_handle(void* handle, uint32_t type, bool descriptor) {
    auto* freed = static_cast<Handle*>(handle);
    // The last test keeps the two ways of freeing apart: a LOB locator given to OCIHandleFree is
    // refused even when the type named is its own.
    if (!freed || freed->type != type || is_descriptor(type) != descriptor) return OCI_INVALID_HANDLE;
    // Each case deletes through the concrete class, so that its own destructor runs. A new kind of
    // handle needs a case here as well as in new_handle or new_descriptor.
    switch (type) {
        case OCI_HTYPE_ENV: delete static_cast<OCIEnv*>(freed); break;
        case OCI_HTYPE_ERROR: delete static_cast<OCIError*>(freed); break;
        case OCI_HTYPE_SVCCTX: delete static_cast<OCISvcCtx*>(freed); break;
        case OCI_HTYPE_STMT: delete static_cast<OCIStmt*>(freed); break;
        case OCI_HTYPE_SERVER: delete static_cast<OCIServer*>(freed); break;
        case OCI_HTYPE_SESSION: delete static_cast<OCISession*>(freed); break;
        case OCI_DTYPE_LOB: delete static_cast<OCILobLocator*>(freed); break;
        case OCI_DTYPE_INTERVAL_DS: delete static_cast<OCIInterval*>(freed); break;
        default: return OCI_INVALID_HANDLE;  // binds and defines belong to their statement
    }
    return OCI_SUCCESS;
}

}  // namespace

// Keeps only the mode; the memory callbacks, the extra memory and the character sets are ignored.
// The caller owns the environment and gives it back through OCIHandleFree.
int32_t OCIEnvNlsCreate(OCIEnv** environment, uint32_t mode, void*, OCIMallocCallback, OCIReallocCallback,
                        OCIFreeCallback, size_t, void**, uint16_t, uint16_t) {
    if (!environment) return OCI_INVALID_HANDLE;
    *environment = new OCIEnv{{OCI_HTYPE_ENV}, mode};
    return OCI_SUCCESS;
}

// Answers for the character set's id alone. The call has no error handle, so each failure is a
// bare OCI_ERROR without an ORA number.
int32_t OCINlsEnvironmentVariableGet(void* value, size_t size, uint16_t item, uint16_t, size_t* written) {
    if (!value || item != OCI_NLS_CHARSET_ID || size < sizeof(uint16_t)) return OCI_ERROR;
    const auto charset = client_charset();
    if (!charset) return OCI_ERROR;
    // The size goes separately, because put writes a uint32_t and this caller's variable is a
    // size_t.
    put(value, nullptr, *charset);
    if (written) *written = sizeof *charset;
    return OCI_SUCCESS;
}

// Releases nothing: handles that are still allocated stay valid until the caller frees them.
int32_t OCITerminate(uint32_t) {
    return OCI_SUCCESS;
}

// The parent is only checked to be an environment. The new handle keeps no link to it, so freeing
// the environment does not free the handle.
int32_t OCIHandleAlloc(const void* parent, void** handle, uint32_t type, size_t extra_size, void** extra) {
    if (!as<OCIEnv>(parent, OCI_HTYPE_ENV) || !handle) return OCI_INVALID_HANDLE;
    return hand_out(new_handle(type), extra_size, extra, handle);
}

int32_t OCIHandleFree(void* handle, uint32_t type) {
    return free_handle(handle, type, false);
}

int32_t OCIDescriptorAlloc(const void* environment, void** descriptor, uint32_t type, size_t extra_size, void** extra) {
    if (!as<OCIEnv>(environment, OCI_HTYPE_ENV) || !descriptor) return OCI_INVALID_HANDLE;
    return hand_out(new_descriptor(type), extra_size, extra, descriptor);
}

// Shares free_handle with OCIHandleFree; the flag makes it accept descriptors alone.
int32_t OCIDescriptorFree(void* descriptor, uint32_t type) {
    return free_handle(descriptor, type, true);
}

int32_t OCIAttrGet(const void* handle, uint32_t handle_type, void* value, uint32_t* size, uint32_t attribute,
                   OCIError* error) {
    // Once the type named is known to be the handle's own, the branches below, and the plain cast
    // for binds and defines, can rely on it.
    if (!error || !value || !handle || static_cast<const Handle*>(handle)->type != handle_type) {
        return OCI_INVALID_HANDLE;
    }
    // An attribute that a branch does not know falls out of the chain to the one failure at the
    // end.
    if (auto* statement = as<OCIStmt>(handle, OCI_HTYPE_STMT)) {
        if (attribute == OCI_ATTR_ROW_COUNT) return put(value, size, statement->row_count);
        if (attribute == OCI_ATTR_PREFETCH_ROWS) return put(value, size, statement->prefetch_rows);
    } else if (auto* service = as<OCISvcCtx>(handle, OCI_HTYPE_SVCCTX)) {
        if (attribute == OCI_ATTR_SESSION) return put(value, size, service->session);
        if (attribute == OCI_ATTR_SERVER) return put(value, size, service->server);
    } else if (auto* session = as<OCISession>(handle, OCI_HTYPE_SESSION)) {
        // A password is never given back.
        if (std::string* text = session_text(*session, attribute); text && attribute != OCI_ATTR_PASSWORD) {
            // Hands out a pointer into the session's own string, not a copy. It holds until the
            // attribute is set again or the session is freed, and the size reported is the text's
            // length, not the pointer's.
            put(value, nullptr, reinterpret_cast<OraText*>(text->data()));
            if (size) *size = static_cast<uint32_t>(text->size());
            return OCI_SUCCESS;
        }
    } else if (handle_type == OCI_HTYPE_BIND || handle_type == OCI_HTYPE_DEFINE) {
        // A define has a bind as its base, which is why OCIDefineByPos needs one more pair of
        // braces, so this cast serves both.
        const auto* bind = static_cast<const OCIBind*>(handle);
        if (attribute == OCI_ATTR_CHARSET_ID) return put(value, size, bind->charset);
        if (attribute == OCI_ATTR_CHARSET_FORM) return put(value, size, bind->charset_form);
    }
    return error->fail(kIllegalAttribute);
}

int32_t OCIAttrSet(void* handle, uint32_t handle_type, void* value, uint32_t size, uint32_t attribute,
                   OCIError* error) {
    if (!error || !handle || static_cast<Handle*>(handle)->type != handle_type) return OCI_INVALID_HANDLE;
    if (auto* service = as<OCISvcCtx>(handle, OCI_HTYPE_SVCCTX)) {
        if (attribute == OCI_ATTR_SERVER) {
            // A null value unsets the server and succeeds. A handle of another type leaves it
            // unset too, but returns OCI_INVALID_HANDLE.
            service->server = as<OCIServer>(value, OCI_HTYPE_SERVER);
            return value && !service->server ? OCI_INVALID_HANDLE : OCI_SUCCESS;
        }
        if (attribute == OCI_ATTR_SESSION) {
            // Follows the server's rule. Setting a session does not begin it: session_of still
            // wants its connection.
            service->session = as<OCISession>(value, OCI_HTYPE_SESSION);
            return value && !service->session ? OCI_INVALID_HANDLE : OCI_SUCCESS;
        }
    } else if (auto* session = as<OCISession>(handle, OCI_HTYPE_SESSION)) {
        if (std::string* text = session_text(*session, attribute)) {
            *text = text_of(value, size);
            // The module and the action are passed on at once, so setting them can fail after the
            // text is already stored. The other texts are just kept in the session.
            const bool shown = attribute == OCI_ATTR_MODULE || attribute == OCI_ATTR_ACTION;
            return shown ? show_session_name(*session, *error) : OCI_SUCCESS;
        }
    } else if (auto* statement = as<OCIStmt>(handle, OCI_HTYPE_STMT)) {
        if (attribute == OCI_ATTR_PREFETCH_ROWS && value) return take(statement->prefetch_rows, value);
    } else if ((handle_type == OCI_HTYPE_BIND || handle_type == OCI_HTYPE_DEFINE) && value) {
        auto* bind = static_cast<OCIBind*>(handle);
        if (attribute == OCI_ATTR_CHARSET_ID) return take(bind->charset, value);
        if (attribute == OCI_ATTR_CHARSET_FORM) return take(bind->charset_form, value);
    }
    return error->fail(kIllegalAttribute);
}

int32_t OCIErrorGet(void* handle, uint32_t record, OraText* sqlstate, int32_t* code, OraText* text, uint32_t capacity,
                    uint32_t handle_type) {
    // For any handle type but an error's, the type asked for is 0, so an environment handle, for
    // example, gives null and is not read as an error.
    const auto* error = as<OCIError>(handle, handle_type == OCI_HTYPE_ERROR ? OCI_HTYPE_ERROR : 0);
    if (!error) return OCI_INVALID_HANDLE;
    // A handle holds one error at most, so a caller that loops over the records stops at the
    // second with OCI_NO_DATA.
    if (record != 1 || !error->error) return OCI_NO_DATA;
    if (code) *code = error->error->code;
    // Five characters and the terminator, so the caller's buffer needs six bytes. Every error gets
    // this same state.
    if (sqlstate) std::memcpy(sqlstate, "HY000", 6);
    if (text && capacity > 0) {
        // Leaves room for the terminator: a capacity of 10 takes at most 9 bytes. The test for 0
        // above keeps the unsigned subtraction from wrapping round.
        const size_t length = std::min<size_t>(error->error->message.size(), capacity - 1);
        std::memcpy(text, error->error->message.data(), length);
        text[length] = '\0';
    }
    return OCI_SUCCESS;
}

// Only resolves the name and marks the server as attached. The connection belongs to a session,
// and OCISessionBegin asks for it later.
int32_t OCIServerAttach(OCIServer* server, OCIError* error, const OraText* connect, int32_t length, uint32_t) {
    if (!as<OCIServer>(server, OCI_HTYPE_SERVER) || !error) return OCI_INVALID_HANDLE;
    // A length of 0 or less gives an empty name; the text is not measured by its terminator.
    const auto database = database_of(text_of(connect, length > 0 ? length : 0));
    if (!database) return error->fail(kBadConnectIdentifier);
    server->database = *database;
    server->attached = true;
    return OCI_SUCCESS;
}

// Sessions already begun keep their connections; a later OCISessionBegin on this server fails with
// ORA-03114 until it is attached again.
int32_t OCIServerDetach(OCIServer* server, OCIError* error, uint32_t) {
    if (!as<OCIServer>(server, OCI_HTYPE_SERVER) || !error) return OCI_INVALID_HANDLE;
    server->attached = false;
    return OCI_SUCCESS;
}

// The handle is checked but not consulted, so a server and a service context get the same answer.
int32_t OCIServerRelease(void* handle, OCIError* error, OraText* text, uint32_t capacity, uint8_t handle_type,
                         uint32_t* version) {
    if (!error || !handle || static_cast<Handle*>(handle)->type != handle_type) return OCI_INVALID_HANDLE;
    const ServerVersion server = server_version();
    if (version) *version = server.number();
    if (text && capacity > 0) {
        const std::string banner = server.banner();
        // Cut to fit with its terminator, as in OCIErrorGet.
        const size_t length = std::min<size_t>(banner.size(), capacity - 1);
        std::memcpy(text, banner.data(), length);
        text[length] = '\0';
    }
    return OCI_SUCCESS;
}

// Needs a server that was set on the service context and attached before. The session is not
// stored in the context here: the caller must set OCI_ATTR_SESSION, or the calls that go through
// on_session answer ORA-01012.
int32_t OCISessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t credentials, uint32_t) {
    if (!as<OCISvcCtx>(service, OCI_HTYPE_SVCCTX) || !as<OCISession>(session, OCI_HTYPE_SESSION) || !error) {
        return OCI_INVALID_HANDLE;
    }
    if (!service->server || !service->server->attached) return error->fail(kNotConnected);
    return begin_session(*session, *service->server, credentials == OCI_CRED_EXT, *error);
}

int32_t OCISessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session, uint32_t) {
    if (!as<OCISvcCtx>(service, OCI_HTYPE_SVCCTX) || !error) return OCI_INVALID_HANDLE;
    // A null session means the one set on the service context. The handle itself is not freed here
    // and remains the caller's.
    OCISession* ended = session ? as<OCISession>(session, OCI_HTYPE_SESSION) : service->session;
    if (!ended) return OCI_INVALID_HANDLE;
    if (!ended->connection) return error->fail(kNotLoggedOn);
    end_session(*ended);
    return OCI_SUCCESS;
}

int32_t OCIBreak(void* handle, OCIError*) {
    auto* service = as<OCISvcCtx>(handle, OCI_HTYPE_SVCCTX);
    if (!service) return OCI_INVALID_HANDLE;
    // The error handle may be that of the call that is broken, which another thread fills.
    if (service->session) break_call(*service->session);
    // Without a session there is nothing to break, and that counts as success too.
    return OCI_SUCCESS;
}

int32_t OCIPing(OCISvcCtx* service, OCIError* error, uint32_t) {
    return on_session(service, error, [&](OCISession& session) { return ping(session, *error); });
}

// Only the read-only flag has an effect. Any other start just checks that the session is logged
// on.
int32_t OCITransStart(OCISvcCtx* service, OCIError* error, unsigned, uint32_t flags) {
    return on_session(service, error, [&](OCISession& session) {
        return flags & OCI_TRANS_READONLY ? begin_read_only(session, *error) : OCI_SUCCESS;
    });
}

// The flags are ignored, so options for how the commit is written change nothing.
int32_t OCITransCommit(OCISvcCtx* service, OCIError* error, uint32_t) {
    return on_session(service, error, [&](OCISession& session) { return commit(session, *error); });
}

int32_t OCITransRollback(OCISvcCtx* service, OCIError* error, uint32_t) {
    return on_session(service, error, [&](OCISession& session) { return rollback(session, *error); });
}

// The text is copied first, so the caller may reuse its buffer once this returns. The syntax and
// the mode are ignored.
int32_t OCIStmtPrepare(OCIStmt* statement, OCIError* error, const OraText* text, uint32_t length, uint32_t, uint32_t) {
    if (!as<OCIStmt>(statement, OCI_HTYPE_STMT) || !error) return OCI_INVALID_HANDLE;
    return prepare(*statement, *error, text_of(text, length));
}

// Stores the addresses of the value, indicator and lengths without reading them, so they must stay
// valid until the statement has used them.
int32_t OCIBindByName(OCIStmt* statement, OCIBind** bind, OCIError* error, const OraText* name, int32_t name_length,
                      void* value, int32_t size, uint16_t type, void* indicator, uint16_t* length,
                      uint16_t* column_code, uint32_t, uint32_t*, uint32_t) {
    if (!as<OCIStmt>(statement, OCI_HTYPE_STMT) || !error || !bind) return OCI_INVALID_HANDLE;
    // Without a translation there are no markers that a name could match.
    if (!statement->translation) return error->fail(kBadVariable);
    const std::string marker =
        text_of(name, name_length < 0 ? strlen(reinterpret_cast<const char*>(name)) : name_length);
    // Brings the name into the form of Translation::markers, so ":id" and "ID" both look for "ID".
    const std::string wanted = to_upper(marker.starts_with(':') ? marker.substr(1) : marker);
    const auto& markers = statement->translation->markers;
    if (std::ranges::find(markers, wanted) == markers.end()) return error->fail(kBadVariable);
    const auto made = std::make_shared<OCIBind>(OCIBind{{OCI_HTYPE_BIND},
                                                        static_cast<char*>(value),
                                                        size,
                                                        type,
                                                        static_cast<int16_t*>(indicator),
                                                        length,
                                                        column_code});
    // A name that stands twice shares one bind: with the markers ID, NAME, ID, binding ID fills
    // places 0 and 2. Binding it again replaces both, and the handle given out before is then
    // freed with its last owner.
    for (size_t i = 0; i < markers.size(); ++i) {
        if (markers[i] == wanted) statement->binds[i] = made;
    }
    *bind = made.get();
    return OCI_SUCCESS;
}

int32_t OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* error, uint32_t position, void* value,
                       int32_t size, uint16_t type, void* indicator, uint16_t* length, uint16_t* column_code,
                       uint32_t) {
    if (!as<OCIStmt>(statement, OCI_HTYPE_STMT) || !error || !define) return OCI_INVALID_HANDLE;
    // Positions count from 1, so 0 would wrap round in the subtraction below.
    if (position == 0) return error->fail(kNotInSelectList);
    auto& defines = statement->defines;
    // Grows but never shrinks. Defining position 3 first leaves 1 and 2 null, so code that walks
    // the defines must expect gaps.
    defines.resize(std::max<size_t>(defines.size(), position));
    auto made = std::make_unique<OCIDefine>();
    *made = {{{OCI_HTYPE_DEFINE},
              static_cast<char*>(value),
              size,
              type,
              static_cast<int16_t*>(indicator),
              length,
              column_code}};
    // Replaces and frees an earlier define of the same position, so the caller's old pointer to it
    // is dead.
    defines[position - 1] = std::move(made);
    *define = defines[position - 1].get();
    return OCI_SUCCESS;
}

// The snapshots and the mode are ignored. The session is not looked up here, since execute gets
// the whole service context.
int32_t OCIStmtExecute(OCISvcCtx* service, OCIStmt* statement, OCIError* error, uint32_t iterations, uint32_t offset,
                       const OCISnapshot*, OCISnapshot*, uint32_t) {
    if (!as<OCISvcCtx>(service, OCI_HTYPE_SVCCTX) || !as<OCIStmt>(statement, OCI_HTYPE_STMT) || !error) {
        return OCI_INVALID_HANDLE;
    }
    return execute(*service, *statement, *error, iterations, offset);
}

int32_t OCIStmtFetch(OCIStmt* statement, OCIError* error, uint32_t rows, uint16_t orientation, uint32_t) {
    if (!as<OCIStmt>(statement, OCI_HTYPE_STMT) || !error) return OCI_INVALID_HANDLE;
    // Rows are read forwards only: OCI_DEFAULT counts as the next rows, and any other orientation
    // is ORA-03001.
    if (orientation != OCI_FETCH_NEXT && orientation != OCI_DEFAULT) return error->fail(kUnimplemented);
    return fetch(*statement, *error, rows);
}

int32_t OCIIntervalGetDaySecond(void*, OCIError* error, int32_t* days, int32_t* hours, int32_t* minutes,
                                int32_t* seconds, int32_t* nanoseconds, const OCIInterval* interval) {
    if (!as<OCIInterval>(interval, OCI_DTYPE_INTERVAL_DS) || !error) return OCI_INVALID_HANDLE;
    // For 93,784,500,000 microseconds this is 93,784 seconds, which gives 1 day, 2 hours, 3
    // minutes, 4 seconds and 500,000,000 nanoseconds. Division rounds towards zero, so a negative
    // interval gives parts that are all negative or zero.
    const int64_t whole = interval->microseconds / 1'000'000;
    if (days) *days = static_cast<int32_t>(whole / 86'400);
    if (hours) *hours = static_cast<int32_t>(whole / 3600 % 24);
    if (minutes) *minutes = static_cast<int32_t>(whole / 60 % 60);
    if (seconds) *seconds = static_cast<int32_t>(whole % 60);
    if (nanoseconds) *nanoseconds = static_cast<int32_t>(interval->microseconds % 1'000'000 * 1000);
    return OCI_SUCCESS;
}

int32_t OCIIntervalSetDaySecond(void*, OCIError* error, int32_t days, int32_t hours, int32_t minutes, int32_t seconds,
                                int32_t nanoseconds, OCIInterval* interval) {
    if (!as<OCIInterval>(interval, OCI_DTYPE_INTERVAL_DS) || !error) return OCI_INVALID_HANDLE;
    // Days are widened first, because 24,856 days in seconds no longer fit in 32 bits. The parts
    // need not be in range: 90 minutes read back as 1 hour and 30 minutes.
    const int64_t whole = ((int64_t{days} * 24 + hours) * 60 + minutes) * 60 + seconds;
    // Whatever is finer than a microsecond is lost: 1,999 nanoseconds are kept as 1 microsecond.
    interval->microseconds = whole * 1'000'000 + nanoseconds / 1000;
    return OCI_SUCCESS;
}

// Reads from the value held in the locator, without using the service context. Offsets and amounts
// count the bytes of that value, and the callback must not change the LOB, since the rest is a
// view into it.
int32_t OCILobRead(OCISvcCtx*, OCIError* error, OCILobLocator* locator, uint32_t* amount, uint32_t offset, void* buffer,
                   uint32_t capacity, void* context, OCILobReadCallback on_piece, uint16_t, uint8_t) {
    if (!as<OCILobLocator>(locator, OCI_DTYPE_LOB) || !error || !amount) return OCI_INVALID_HANDLE;
    if (offset == 0 || (!buffer && capacity > 0)) return error->fail(kBadLobArgument);
    const std::string_view value = locator->value;
    // The offset counts from 1, so one equal to the size still reads the last byte, while an empty
    // LOB gives OCI_NO_DATA at any offset.
    if (offset > value.size()) {
        *amount = 0;
        return OCI_NO_DATA;
    }
    // An amount of 0 reads to the end; beyond the buffer's room, a callback takes each full buffer in turn.
    std::string_view rest = value.substr(offset - 1, *amount == 0 ? value.npos : *amount);
    uint32_t read = 0;
    // With 25 bytes and room for 10, the callback gets two pieces of 10, the last 5 stay in the
    // buffer, and the amount becomes 25. Without a callback only the first 10 are read. A capacity
    // of 0 must not enter the loop, as the rest would never shrink.
    while (on_piece && rest.size() > capacity && capacity > 0) {
        std::memcpy(buffer, rest.data(), capacity);
        // A callback that stops the read has already received this piece, so the amount includes
        // it.
        if (on_piece(context, buffer, capacity, read == 0 ? 1 : 2) != OCI_CONTINUE) {
            *amount = read + capacity;
            return OCI_SUCCESS;
        }
        read += capacity;
        rest.remove_prefix(capacity);
    }
    const size_t length = std::min<size_t>(rest.size(), capacity);
    // The buffer may be null when the capacity is 0, so nothing is copied then.
    if (length > 0) std::memcpy(buffer, rest.data(), length);
    *amount = read + static_cast<uint32_t>(length);
    return OCI_SUCCESS;
}

// Writing at an offset is not offered and gives ORA-03001; OCILobWriteAppend adds at the end.
int32_t OCILobWrite(OCISvcCtx*, OCIError* error, OCILobLocator*, uint32_t*, uint32_t, void*, uint32_t, uint8_t, void*,
                    OCILobWriteCallback, uint16_t, uint8_t) {
    return error ? error->fail(kUnimplemented) : OCI_INVALID_HANDLE;
}

int32_t OCILobWriteAppend(OCISvcCtx*, OCIError* error, OCILobLocator* locator, uint32_t* amount, void* buffer,
                          uint32_t length, uint8_t piece, void*, OCILobWriteCallback, uint16_t, uint8_t) {
    if (!as<OCILobLocator>(locator, OCI_DTYPE_LOB) || !error || !amount) return OCI_INVALID_HANDLE;
    // The data must come whole in one call. The amount is what to append and the length is the
    // buffer's room, so the first may not exceed the second.
    if (piece != OCI_ONE_PIECE || *amount > length || (!buffer && *amount > 0)) return error->fail(kBadLobArgument);
    return append_to_lob(*locator, *error, {static_cast<const char*>(buffer), *amount});
}

// Counts as OCILobRead's offset does, so the result is also the last offset that can be read.
int32_t OCILobGetLength(OCISvcCtx*, OCIError* error, OCILobLocator* locator, uint32_t* length) {
    if (!as<OCILobLocator>(locator, OCI_DTYPE_LOB) || !error || !length) return OCI_INVALID_HANDLE;
    *length = static_cast<uint32_t>(locator->value.size());
    return OCI_SUCCESS;
}

// Checks only the handles; whether the length fits the value is left to trim_lob.
int32_t OCILobTrim(OCISvcCtx*, OCIError* error, OCILobLocator* locator, uint32_t length) {
    if (!as<OCILobLocator>(locator, OCI_DTYPE_LOB) || !error) return OCI_INVALID_HANDLE;
    return trim_lob(*locator, *error, length);
}

// Copies nothing and leaves both locators as they are.
int32_t OCILobAssign(OCIEnv*, OCIError* error, const OCILobLocator*, OCILobLocator**) {
    return error ? error->fail(kUnimplemented) : OCI_INVALID_HANDLE;
}

void OCIClientVersion(int* major, int* minor, int* update, int* patch, int* port_update) {
    int* const parts[] = {major, minor, update, patch, port_update};
    for (size_t i = 0; i < std::size(parts); ++i) {
        // A caller may pass null for the parts that it does not want.
        if (parts[i]) *parts[i] = kClientVersion[i];
    }
}

/// The same version as the data word that older libraries export, laid out as OCIServerRelease's.
const uint32_t vsnnum = static_cast<uint32_t>(kClientVersion[0]) << 24 |
                        static_cast<uint32_t>(kClientVersion[1]) << 20 |
                        static_cast<uint32_t>(kClientVersion[2]) << 12 | static_cast<uint32_t>(kClientVersion[3]) << 8 |
                        static_cast<uint32_t>(kClientVersion[4]);

}  // namespace tarv::oci
