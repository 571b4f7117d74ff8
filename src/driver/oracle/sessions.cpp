/*
 * Brings the client library up and down and logs sessions on and off over one server connection
 * that they share. ora_initialize must have filled the environment before ora_logon runs; a logon
 * allocates the session's handles, links them to the server, checks the version and then begins
 * the user's session. The environment counts its logons, so the first attaches the server and the
 * last logoff detaches it. ora_current_service remembers the service context used last, and later
 * logons begin their session on it. Commit, rollback and read-only start move that pointer when
 * they succeed, while ora_terminate clears it together with the flags that make version and
 * character set be checked once.
 */
#include "driver/oracle/sessions.h"

#include <cctype>
#include <ctime>
#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/common/user_files.h"
#include "driver/oracle/errors.h"
#include "driver/oracle/fatal_sql.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/timeout_thread.h"
#include "env/settings/variables.h"
#include "env/time/dates.h"
#include "memory/allocator.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using namespace oci;

// The blanks and line breaks serve reading alone, since ora_local_connect_text drops them. Each
// '@' becomes the SID: with T01, "(ARGV0    = oracle@ )" turns into "(ARGV0=oracleT01)".
constexpr std::string_view kLocalTemplate =
    "(DESCRIPTION =\n  (SDU=8192)(TDU=8192)\n  (ADDRESS =\n    (PROTOCOL = beq) \n    (PROGRAM  = oracle )\n"
    "    (ARGV0    = oracle@ )\n    (ARGS='(DESCRIPTION=(LOCAL=YES)(SDU=8192)(TDU=8192)(ADDRESS=(PROTOCOL=beq)))')\n"
    "    (ENVS='ORACLE_SID=@')\n  )\n  (CONNECT_DATA = (SID = @))\n)";

/// The longest connect text that is passed on; a longer one is refused, never cut.
constexpr size_t kMaxConnectText = 4096;

// Passed as the national character set only; the ordinary one is taken from the client's NLS
// settings in ora_initialize.
constexpr uint16_t kNationalCharset = OCI_UTF16ID;

// True until the server's version has been traced once; ora_terminate sets it again, as the next
// server may be another.
bool version_pending = true;
// Set only after a check that passed, so a failed one is repeated at the next logon. One flag
// serves all sessions because they share one server.
bool nls_checked = false;
// Zero until reserved. ora_terminate keeps the number, so a second ora_initialize goes on with the
// same pool.
int oci_pool = 0;

// A success with a warning counts as success here, whereas the plain comparisons with OCI_SUCCESS
// elsewhere treat it as a failure.
bool succeeded(int32_t status) {
    return status == OCI_SUCCESS || status == OCI_SUCCESS_WITH_INFO;
}

// The three callbacks belong together: a block from pool_alloc comes back to pool_realloc or
// pool_free, so OCI gets all of them or none. The context argument is unused, being registered as
// null.
void* pool_alloc(void*, size_t size) {
    return mem_alloc(static_cast<int64_t>(size), oci_pool, 0);
}
void* pool_realloc(void*, void* memory, size_t size) {
    return mal_realloc(memory, static_cast<int64_t>(size));
}
void pool_free(void*, void* memory) {
    mem_free(memory);
}

// A failed call leaves the version known so far in place and reports nothing.
void read_server_version() {
    uint32_t word = 0;
    char banner[256];
    if (oci_calls.OCIServerRelease(ora_env().server, ora_env().error, reinterpret_cast<OraText*>(banner), sizeof banner,
                                   static_cast<uint8_t>(OCI_HTYPE_SERVER), &word) == OCI_SUCCESS) {
        ora_server_version = ora_version_of_word(word);
    }
}

void trace_server_version() {
    const OraVersion& v = ora_server_version;
    dbs_log_trace("\noracle server version = %d.%d.%d.%d.%d", v[0], v[1], v[2], v[3], v[4]);
}

// Only the first link uses the connect text; later ones reuse the attached server whatever text
// they bring. The logon is counted last, so a caller that gets an error must not call
// unlink_server.
int32_t link_server(OCISvcCtx* service, const std::string& connect) {
    ora_environment& environment = ora_env();
    dbs_log_trace("\noci_link_server ( dbase = '%s' )", connect.empty() ? "default" : connect.c_str());
    if (!environment.server) {
        dbs_log_trace(" : first time linked");
        void* handle = nullptr;
        if (oci_calls.OCIHandleAlloc(environment.env, &handle, OCI_HTYPE_SERVER, 0, nullptr) != OCI_SUCCESS) {
            dbs_log_trace(" : OCI error");
            return OCI_ERROR;
        }
        dbs_log_trace(" : attach connection");
        const int32_t status = oci_calls.OCIServerAttach(static_cast<OCIServer*>(handle), environment.error,
                                                         reinterpret_cast<const OraText*>(connect.data()),
                                                         static_cast<int32_t>(connect.size()), OCI_DEFAULT);
        if (status != OCI_SUCCESS) {
            // A failed attach keeps no handle: the next logon starts afresh.
            oci_calls.OCIHandleFree(handle, OCI_HTYPE_SERVER);
            dbs_log_trace(" : OCI error");
            return status;
        }
        environment.server = static_cast<OCIServer*>(handle);
    }
    // The service context needs its server before a session can begin on it.
    const int32_t status =
        oci_calls.OCIAttrSet(service, OCI_HTYPE_SVCCTX, environment.server, 0, OCI_ATTR_SERVER, environment.error);
    if (status != OCI_SUCCESS) {
        dbs_log_trace(" : OCI error");
        return status;
    }
    ++environment.links;
    dbs_log_trace(" : # logon = %d", environment.links);
    dbs_log_trace(" : OK");
    return 0;
}

// Compares the count before lowering it: with three sessions it goes 3, 2, 1, and the call that
// finds 1 detaches. Every successful link_server needs exactly one such call.
int32_t unlink_server() {
    ora_environment& environment = ora_env();
    dbs_log_trace("\noci_unlink_server");
    dbs_log_trace(" ( # logon = %d )", environment.links);
    if (environment.links-- == 1 && environment.server) {
        dbs_log_trace(" : detach connection");
        const int32_t status = oci_calls.OCIServerDetach(environment.server, environment.error, OCI_DEFAULT);
        if (status != OCI_SUCCESS) {
            dbs_log_trace(" : OCI error");
            return status;
        }
        oci_calls.OCIHandleFree(environment.server, OCI_HTYPE_SERVER);
        // The null makes the next link_server attach anew.
        environment.server = nullptr;
    }
    dbs_log_trace(" : OK");
    return 0;
}

// Copes with handles that were never allocated. Clearing the pointers matters as well: the
// destructor takes a set service for a session still logged on and would log it off.
void free_session_handles(ora_session& session) {
    if (session.user) oci_calls.OCIHandleFree(session.user, OCI_HTYPE_SESSION);
    if (session.service) oci_calls.OCIHandleFree(session.service, OCI_HTYPE_SVCCTX);
    session.user = nullptr;
    session.service = nullptr;
}

// For the time between link_server and OCISessionBegin: the link is given back, but there is no
// user session to end. The format must take two ints.
int32_t refuse(ora_session& session, const char* format, int major, int minor) {
    unlink_server();
    free_session_handles(session);
    dbs_errno = E_QDM_CONFIG;
    dbs_mesg_open("Configuration");
    dbs_mesg_printf(format, major, minor);
    return E_QDM_CONFIG;
}

// Frees the handles but leaves the link alone, so a caller that had already linked must call
// unlink_server first.
int32_t logon_failed(ora_session& session, int32_t error) {
    free_session_handles(session);
    dbs_log_trace("\nora_logon error: ora_session %p err %d", static_cast<void*>(&session), error);
    dbs_errno = error;
    return error;
}

/// Sets a text attribute of the session, cut to `limit` bytes.
void set_text(ora_session& session, uint32_t attribute, std::string_view text, size_t limit) {
    // Without a user handle the text is silently dropped.
    if (!session.user) return;
    // OCIAttrSet takes a pointer to writable memory, hence the copy. Its status is ignored, as
    // these texts are only for display in v$session.
    std::string value(text.substr(0, limit));
    oci_calls.OCIAttrSet(session.user, OCI_HTYPE_SESSION, value.data(), static_cast<uint32_t>(value.size()), attribute,
                         ora_env().error);
}

std::string upper(std::string text) {
    // toupper is undefined for negative values, which a plain char above 127 may be; the cast
    // avoids them.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ora_logoff uses the environment and the library's functions, so it runs only while both exist. A
// session that never logged on, or has logged off, has no service and needs nothing.
ora_session::~ora_session() {
    if (service && ora_env_slot() && oci_calls.OCISessionEnd) ora_logoff(*this);
}

// Built at the first call, so it does not depend on the order in which static objects are
// initialized. While it is empty, ora_env() must not be used.
std::unique_ptr<ora_environment>& ora_env_slot() {
    static std::unique_ptr<ora_environment> slot;
    return slot;
}

// Returns 0 once both the environment and its error handle exist. Failures after the thread's
// start are undone by ora_terminate, which accepts a half-built environment.
int ora_initialize(ora_environment& environment) {
    // The thread starts now when a time-out is configured, else at the first deadline.
    if (ora_timeout_sum() >= 1 && !ora_timeout_start()) {
        dbs_errno = E_QDM_DATABASE_OFF;
        dbs_mesg_open("Oracle initialization");
        dbs_mesg_printf("\nThe statement time-out thread could not be started.");
        return dbs_mesg_flush();
    }
    const bool own_memory = ora_resources().ora_use_mal_allocater != 0;
    if (own_memory && oci_pool == 0) oci_pool = mal_reserve_id(0, 0, nullptr, "%s", "Oracle OCI");
    bool created = false;
    if (oci_load_library() == 0) {
        // The client's own character set is asked for first and handed to the new environment, so
        // texts pass in the encoding that NLS_LANG names.
        uint16_t charset = 0;
        size_t written = 0;
        oci_calls.OCINlsEnvironmentVariableGet(&charset, sizeof charset, OCI_NLS_CHARSET_ID, 0, &written);
        created = oci_calls.OCIEnvNlsCreate(
                      &environment.env, OCI_THREADED, nullptr, own_memory && oci_pool ? pool_alloc : nullptr,
                      own_memory && oci_pool ? pool_realloc : nullptr, own_memory && oci_pool ? pool_free : nullptr, 0,
                      nullptr, charset, kNationalCharset) == OCI_SUCCESS;
        const OraVersion& v = ora_client_version;
        dbs_log_trace("\noracle client version = %d.%d.%d.%d.%d", v[0], v[1], v[2], v[3], v[4]);
    }
    if (created) {
        void* error = nullptr;
        oci_calls.OCIHandleAlloc(environment.env, &error, OCI_HTYPE_ERROR, 0, nullptr);
        environment.error = static_cast<OCIError*>(error);
    }
    // Tests the handles rather than the creation's status, because the error handle can fail after
    // the environment was made.
    if (environment.env && environment.error) return 0;
    if (created) dbs_log_trace("ora_initialize: ERROR Handle allocation failed.\n");
    ora_terminate(environment);
    // With this code already set, no second message is written.
    if (dbs_errno == E_QDM_DATABASE_OFF) return -1;
    dbs_errno = E_QDM_DATABASE_OFF;
    dbs_mesg_open("Oracle initialization");
    dbs_mesg_printf("\nInitialization of the Oracle client libraries failed.");
    return dbs_mesg_flush();
}

// Does not detach the server or end sessions; those must have logged off before, which detaches it
// through unlink_server.
void ora_terminate(ora_environment& environment) {
    // What the sessions knew of the server ends with the environment: a later attach starts afresh.
    ora_current_service = nullptr;
    ora_server_version = {};
    version_pending = true;
    nls_checked = false;
    // The pointer is null when the library was never loaded, and then there are no handles to
    // free.
    if (oci_calls.OCIHandleFree) {
        // The error handle was allocated from the environment, so it has to go first.
        if (environment.error) oci_calls.OCIHandleFree(environment.error, OCI_HTYPE_ERROR);
        if (environment.env) oci_calls.OCIHandleFree(environment.env, OCI_HTYPE_ENV);
        oci_calls.OCITerminate(OCI_DEFAULT);
    }
    environment.error = nullptr;
    environment.env = nullptr;
    ora_timeout_stop();
}

std::string ora_local_connect_text() {
    const OraResources& r = ora_resources();
    const std::string_view pattern = r.oracle_local_template.empty() ? kLocalTemplate : r.oracle_local_template;
    std::string text;
    for (const char c : pattern) {
        // Strips the pattern only; blanks within the inserted home or SID stay. '?' stands for the
        // home and '@' for the SID, so neither can appear literally in a pattern.
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        if (c == '?') {
            text += r.oracle_home;
        } else if (c == '@') {
            text += r.oracle_sid;
        } else {
            text += c;
        }
    }
    return text;
}

// A configured service name wins; the local template is used only when that name is empty.
std::string ora_connect_text() {
    const std::string& service = ora_resources().oracle_service_name;
    dbs_log_trace("\nusing service name : '%s'", service.c_str());
    if (!service.empty()) return service;
    dbs_log_trace("\nusing resource oracle_local_template");
    return ora_local_connect_text();
}

// The prefix is read from the environment once, so later changes have no effect. Case does not
// matter: with the default, "OPS$ANNA" matches.
bool ora_uses_external_credentials(std::string_view user) {
    static const std::string prefix = al_getenv("OS_AUTHENT_PREFIX").value_or("ops$");
    return starts_with_ignoring_case(user, prefix);
}

// Returns 0 or an error that is also left in dbs_errno. Up to the NLS check, a failure leaves the
// session without handles; after a failed NLS check it is still logged on, and ora_logoff or the
// destructor has to end it.
int32_t ora_logon(const DatabaseAccount& account, ora_session& session) {
    // The password is never shown, only whether there is one.
    dbs_log_trace("\nora_logon : name = '%s', pwd = %p, ora_session %p ", account.name.c_str(),
                  static_cast<const void*>(account.password.empty() ? nullptr : &account),
                  static_cast<void*>(&session));
    ora_environment& environment = ora_env();
    const std::string connect = ora_connect_text();
    // Refused before any handle is allocated, so there is nothing to undo.
    if (connect.size() > kMaxConnectText) {
        dbs_errno = E_QDM_DATABASE_OFF;
        dbs_mesg_open("Oracle Error");
        dbs_mesg_printf("\nConnect text of %zu bytes exceeds %zu.", connect.size(), kMaxConnectText);
        return E_QDM_DATABASE_OFF;
    }
    // With external credentials the operating system vouches for the user, so name and password
    // are not set below.
    const uint32_t credentials = ora_uses_external_credentials(account.name) ? OCI_CRED_EXT : OCI_CRED_RDBMS;

    void* service = nullptr;
    void* user = nullptr;
    // Each step runs only if the one before succeeded, and each handle is stored in the session at
    // once, so that logon_failed can free whatever was allocated.
    bool ready = oci_calls.OCIHandleAlloc(environment.env, &service, OCI_HTYPE_SVCCTX, 0, nullptr) == OCI_SUCCESS;
    session.service = static_cast<OCISvcCtx*>(service);
    ready = ready && oci_calls.OCIHandleAlloc(environment.env, &user, OCI_HTYPE_SESSION, 0, nullptr) == OCI_SUCCESS;
    session.user = static_cast<OCISession*>(user);
    if (ready && credentials == OCI_CRED_RDBMS) {
        std::string name = account.name, password = account.password;
        ready = oci_calls.OCIAttrSet(user, OCI_HTYPE_SESSION, name.data(), static_cast<uint32_t>(name.size()),
                                     OCI_ATTR_USERNAME, environment.error) == OCI_SUCCESS &&
                oci_calls.OCIAttrSet(user, OCI_HTYPE_SESSION, password.data(), static_cast<uint32_t>(password.size()),
                                     OCI_ATTR_PASSWORD, environment.error) == OCI_SUCCESS;
    }
    if (!ready || link_server(session.service, connect) != 0) {
        return logon_failed(session, ora_error(OraOperation::kLogon));
    }
    dbs_log_trace("\nora_logon : OCISvcCtx  %p Allocated", service);

    read_server_version();
    // Up to major 10 this reading is final and traced now. For a newer server, say 19, the flag
    // stays set and the version is read again once the session has begun.
    if (version_pending && ora_server_version[0] <= 10) {
        version_pending = false;
        trace_server_version();
    }
    const int major = ora_server_version[0], minor = ora_server_version[1];
    // 9.2 passes; 9.1 and 8.1 are refused.
    if (major < 9 || (major == 9 && minor < 2)) {
        return refuse(session, "Support for Oracle %d.%d has been withdrawn\n", major, minor);
    }
    // A 9.2 server passes the check above but is refused here in this store mode.
    if (TSSmbstore_mode() == StoreMode::kUtfT && major < 10) {
        unlink_server();
        free_session_handles(session);
        dbs_errno = E_QDM_CONFIG;
        dbs_mesg_open("Configuration");
        dbs_mesg_printf("TssMode Unicode requires at least Oracle 10g RDBMS\n");
        return E_QDM_CONFIG;
    }

    // The first logon has only its own service context. Later ones begin on the context used last,
    // and the new session is put into its own context afterwards.
    OCISvcCtx* begin_on = ora_current_service ? ora_current_service : session.service;
    int32_t status = OCI_SUCCESS;
    {
        // The inner block ends the measurement right after the call, so error handling is not
        // counted as logon time.
        const MeasuredCall measured(StatKind::kLogon);
        status = oci_calls.OCISessionBegin(begin_on, environment.error, session.user, credentials, OCI_DEFAULT);
    }
    if (!succeeded(status)) {
        // Read before unlink_server, whose own calls use the same error handle and could replace
        // the reason. A 0 means that the status was only a warning, and the logon goes on.
        const int32_t error = ora_error(OraOperation::kLogon);
        if (error != 0) {
            unlink_server();
            // The begin was tried on another session's context, so that context's session
            // attribute is read and set again before the new user handle is freed.
            if (ora_current_service) {
                void* current = nullptr;
                oci_calls.OCIAttrGet(ora_current_service, OCI_HTYPE_SVCCTX, &current, nullptr, OCI_ATTR_SESSION,
                                     environment.error);
                oci_calls.OCIAttrSet(ora_current_service, OCI_HTYPE_SVCCTX, current, 0, OCI_ATTR_SESSION,
                                     environment.error);
            }
            return logon_failed(session, error);
        }
        dbs_log_trace("\nora_logon warning returned by Oracle.");
    }
    // Needed when the session began on another context: without it this service context would
    // carry no session. ora_logoff later reads the user handle back from here.
    if (oci_calls.OCIAttrSet(session.service, OCI_HTYPE_SVCCTX, session.user, 0, OCI_ATTR_SESSION, environment.error) !=
        OCI_SUCCESS) {
        const int32_t error = ora_error(OraOperation::kLogon);
        unlink_server();
        return logon_failed(session, error);
    }
    if (!ora_current_service) ora_current_service = session.service;
    if (version_pending) {
        read_server_version();
        trace_server_version();
        version_pending = false;
    }
    // Must come after the session is in its context, because the check runs a query on it.
    if (!nls_checked) {
        if (const int32_t error = ora_check_nls_settings(session); error != 0) {
            dbs_errno = error;
            return error;
        }
        nls_checked = true;
    }
    return 0;
}

void ora_logoff(ora_session& session) {
    const MeasuredCall measured(StatKind::kLogoff);
    // Taking the pointer out first makes a second call, or the destructor after an explicit
    // logoff, return without effect.
    OCISvcCtx* service = std::exchange(session.service, nullptr);
    if (!service) return;
    // Otherwise the next logon would begin its session on a freed context.
    if (service == ora_current_service) ora_current_service = nullptr;
    ora_environment& environment = ora_env();
    void* user = nullptr;
    oci_calls.OCIAttrGet(service, OCI_HTYPE_SVCCTX, &user, nullptr, OCI_ATTR_SESSION, environment.error);
    oci_calls.OCISessionEnd(service, environment.error, static_cast<OCISession*>(user), OCI_DEFAULT);
    // Comes after the end of the session, because it may detach the server that the session runs
    // on.
    unlink_server();
    if (user) oci_calls.OCIHandleFree(user, OCI_HTYPE_SESSION);
    oci_calls.OCIHandleFree(service, OCI_HTYPE_SVCCTX);
    session.user = nullptr;
    dbs_log_trace("\nora_logoff: OCISvcCtx  %p Freed", static_cast<void*>(service));
}

void ora_session_name(ora_session& session, std::string_view name) {
    if (ora_server_version[0] < 10) return;
    // The name is cut or padded to 15 characters and followed by a blank and the time, so "abc"
    // gets 12 blanks of padding. The precision also keeps printf within a name that has no
    // terminating NUL.
    const std::string module = formatted("%-15.*s %s", static_cast<int>(std::min<size_t>(name.size(), 15)), name.data(),
                                         ora_trace_time_text().c_str());
    dbs_log_trace("\nora_session_name: v$session.module = %s", module.c_str());
    set_text(session, OCI_ATTR_MODULE, module, 48);
}

void ora_session_status(ora_session& session, std::string_view action) {
    if (ora_server_version[0] < 10) return;
    dbs_log_trace("\nora_session_status: v$session.action = %.*s", static_cast<int>(action.size()), action.data());
    set_text(session, OCI_ATTR_ACTION, action, 32);
}

// The identifier is set for every server version, the client info only from version 10 on.
void ora_session_info(ora_session& session, std::string_view identifier, std::string_view client_info) {
    dbs_log_trace("\nora_session_info: v$session.client_identifier = %.*s", static_cast<int>(identifier.size()),
                  identifier.data());
    set_text(session, OCI_ATTR_CLIENT_IDENTIFIER, identifier, 64);
    if (ora_server_version[0] <= 9) return;
    dbs_log_trace("\nora_session_info: v$session.client_info = %.*s", static_cast<int>(client_info.size()),
                  client_info.data());
    set_text(session, OCI_ATTR_CLIENT_INFO, client_info, 64);
}

std::string ora_trace_time_text() {
    static std::time_t computed = 0;
    static std::string text;
    const std::time_t now = std::time(nullptr);
    // The text is kept for the current second, so repeated calls within it skip the date
    // conversion.
    if (now != computed || text.empty()) {
        computed = now;
        std::tm local = al_getdate();
        --local.tm_mon;  // the foundation counts months from one, strftime from zero
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%b %d %H:%M:%S", &local);
        text = buffer;
    }
    return text;
}

namespace {

using TransactionCall = int32_t (*)(OCISvcCtx*, OCIError*, uint32_t);

// The service becomes the current one only on success; after a failure the former one stays.
int32_t end_transaction(OCISvcCtx* service, TransactionCall call, OraOperation operation, ora_session& session) {
    if (call(service, ora_env().error, OCI_DEFAULT) != OCI_SUCCESS) return ora_error(operation, &session);
    ora_current_service = service;
    return 0;
}

}  // namespace

int32_t ora_commit(ora_session& session) {
    return end_transaction(session.service, oci_calls.OCITransCommit, OraOperation::kCommit, session);
}

int32_t ora_rollback(ora_session& session) {
    return end_transaction(session.service, oci_calls.OCITransRollback, OraOperation::kRollback, session);
}

// OCITransStart takes a time-out as well, so it does not fit TransactionCall and cannot go through
// end_transaction.
int32_t ora_set_read_only(ora_session& session) {
    if (oci_calls.OCITransStart(session.service, ora_env().error, 0, OCI_TRANS_READONLY) != OCI_SUCCESS) {
        return ora_error(OraOperation::kSetReadOnly, &session);
    }
    ora_current_service = session.service;
    return 0;
}

// "AMERICAN_AMERICA.al32utf8" gives "AL32UTF8"; a setting without a dot is taken whole.
std::string ora_client_charset() {
    const std::string& lang = ora_resources().nls_lang;
    if (lang.empty()) return "US7ASCII";
    const size_t dot = lang.find('.');
    return upper(dot == std::string::npos ? lang : lang.substr(dot + 1));
}

int32_t ora_check_nls_settings(ora_session& session) {
    dbs_log_trace("\nora_check_nls_settings ");
    constexpr std::string_view kQuery =
        "select upper(value) from v$nls_parameters where parameter = 'NLS_CHARACTERSET'";
    ora_statement statement;
    int32_t result = ora_open_cursor(statement, session);
    if (result != 0) return result;
    // The define gets 31 of the 32 zeroed bytes, so the last one remains a NUL.
    char server[32] = {};
    uint16_t length = 0, code = 0;
    int32_t rows = 1;
    result = ora_parse(statement, session, kQuery);
    if (result == 0) {
        result = ora_define(statement, session, 1, server, sizeof server - 1, SQLT_STR, &length, &code);
    }
    // Zero iterations open the query without fetching; the row comes with the fetch below.
    if (result == 0) result = ora_multi_execute(statement, session, 0, E_QDM_LOCKED, 0, 0, rows);
    if (result == 0) {
        // rows carries the wanted count in and the fetched count out, so it is set anew after the
        // execute.
        rows = 1;
        result = ora_multi_fetch(statement, session, 0, rows);
        // The end of the data may be reported together with the last row. With one row that is
        // success; with none the code stays and the check fails.
        if (result == kOraEndOfFetch && rows == 1) result = 0;
    }
    // Reached after a failed step too, since each step above is skipped once result is set; the
    // local statement must not go out of scope while open.
    ora_close_cursor(statement, session);
    if (result != 0) {
        if (result >= kNativeErrorBase) ora_log_fatal_sql(kQuery);
        return result;
    }
    dbs_log_trace("\nServer characterset: '%s'", server);
    const std::string client = ora_client_charset();
    dbs_log_trace("\nClient characterset: '%s'", client.c_str());
    // The comparison is exact, which works because the query and ora_client_charset both give
    // upper case. WE8ISO8859P1 against AL32UTF8 is refused, even though a conversion may exist.
    if (client == server) return 0;
    dbs_errno = E_QDM_CONFIG;
    dbs_mesg_open("Oracle NLS configuration");
    dbs_mesg_printf("\nIncompatible NLS Characterset settings:");
    dbs_mesg_printf("\nClient: NLS_LANG = '%s' --> characterset '%s'", ora_resources().nls_lang.c_str(),
                    client.c_str());
    dbs_mesg_printf("\nServer: NLS_CHARACTERSET = '%s'", server);
    return E_QDM_CONFIG;
}

ora_session* ora_admin_session() {
    ora_environment& environment = ora_env();
    // Reused while it is logged on; a session that has lost its service is replaced by a new one.
    if (environment.admin && environment.admin->service) return environment.admin.get();
    environment.admin = std::make_unique<ora_session>();
    if (const int32_t error = ora_logon(ora_accounts().group, *environment.admin); error != 0) {
        // Dropping the session also logs it off if the logon failed only at the NLS check. The
        // next call then tries again from the start.
        environment.admin.reset();
        dbs_errno = error;
        dbs_mesg_printf("\nLogon failed; errno %d", error);
        dbs_mesg_flush();
        return nullptr;
    }
    return environment.admin.get();
}

// Shared by the whole process; the group account must be filled in before ora_admin_session first
// logs on.
UserInfo& ora_accounts() {
    static UserInfo accounts;
    return accounts;
}

}  // namespace tarv::driver
