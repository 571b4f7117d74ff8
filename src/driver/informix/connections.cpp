/*
 * Opens, selects and closes the driver's named database connections and sets up each new one. A
 * connection is known by its number, 1 for the group and the sid for a session, from which its
 * name is built. The server state remembers which number is current: logon sets it, logout clears
 * it, and inf_use_session_connection compares against it to avoid needless switching. Failed
 * statements go through inf_report_last, whose result is put into dbs_errno.
 */
#include "driver/informix/connections.h"

#include <cctype>
#include <cstdlib>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/informix/errors.h"
#include "driver/informix/group_commands.h"
#include "driver/informix/library.h"
#include "driver/informix/settings.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "platform/system.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kDisconnectRetry = -208;
constexpr int32_t kNoCursorLeft = -257;

// Shared by the whole process: logon stores the level, and logout reads it to decide whether
// explain has to be switched off.
int32_t& explain_level() {
    static int32_t level = 0;
    return level;
}

int32_t connection_number(const inf_session* session, LogonMode mode) {
    // Group mode takes 1 even when a session is given; a call without a session does so too.
    return mode == LogonMode::kGroup || !session ? 1 : session->sid;
}

bool shared_connection() {
    return (inf_resources().inf_init & kInfSharedConnection) != 0;
}

void take_ansi_mark(const std::string& database, inf_session* session) {
    // Must follow the connect directly, since the warnings read here are the ones it left in the
    // status and the next statement replaces them. A database counts as ANSI when both the logging
    // and the ANSI mark are set.
    const esql::Status& status = *esql_calls.esql_status();
    const bool ansi = status.warnings[esql::kWarningLogged] == 'W' && status.warnings[esql::kWarningAnsi] == 'W';
    dbs_log_trace(ansi ? "Database '%s' is ANSI compliant with transaction Management\n"
                       : "Database '%s' is not ANSI compliant with transaction Management\n",
                  database.c_str());
    if (session) {
        session->ansi = ansi ? 1 : 0;
        // The server state gets a copy of the mark, so it reflects the latest session that logged
        // on.
        if (inf_server* server = inf_server_state()) server->ansi = session->ansi;
    }
    if (status.warnings[esql::kWarningLocale] == 'W') {
        dbs_log_trace("WARNING ! DB_LOCALE and locale of database '%s' do no match !!\n", database.c_str());
        log_mesg("LOCALE_MISMATCH", 0, "WARNING ! DB_LOCALE and locale of database '%s' do not match !!\n",
                 database.c_str());
    }
}

int set_role(const inf_session& session) {
    dbs_log_flagged(kDbsLogSql, "SQL> set role %s\n", session.role.c_str());
    if (esql_calls.esql_execute_immediate(("set role " + session.role).c_str()) >= 0) return 0;
    dbs_errno = inf_report_last("EXECUTE_IMMEDIATE");
    dbs_log_trace("EXECUTE IMMEDIATE ERROR %d\n", dbs_errno);
    log_mesg("ROLE_SETUP", 0, "Could not set role to %s.\n", session.role.c_str());
    return -1;
}

void set_explain() {
    const std::optional<std::string> value = al_getenv_nonempty("EXPLAIN");
    if (!value) {
        explain_level() = 0;
        return;
    }
    // Stored before the statement is sent, so with a nonzero level logout sends "set explain off"
    // even if switching it on failed. Such a failure is traced and does not fail the logon.
    explain_level() = static_cast<int32_t>(std::strtol(value->c_str(), nullptr, 10));
    if (esql_calls.esql_execute_immediate("set explain on") < 0) {
        dbs_log_trace("SET EXPLAIN ON ERROR %d\n", inf_report_last("SET_EXPLAIN"));
        return;
    }
    dbs_log_trace("SET EXPLAIN ON\n");
}

/// The domain of the account that runs the driver: its accounts are this machine's, so the machine's name.
const std::string& logon_domain() {
    // Asked for once and then kept. If the machine's name is not available it stays empty, and
    // logon uses the bare user name.
    static const std::string domain = platform::host_name().value_or("");
    return domain;
}

/// A time-out of 0 leaves the server's own lock mode.
int inf_set_lock_wait() {
    if (inf_resources().infenv_lock_timeout == 0) return 0;
    return inf_execute_immediate(
        inf_statement_text(StatementCode::kLockWait, {.number = inf_resources().infenv_lock_timeout}).value_or(""));
}

}  // namespace

std::string inf_connection_name(int32_t number) {
    return formatted("conn_%d", number);
}

bool inf_is_plain_word(std::string_view name) {
    // Accepts t_1 but not 1t, a-b or an empty name. The casts are needed because the character
    // tests are undefined for negative char values.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

int inf_execute_immediate(const std::string& text, std::string_view operation) {
    dbs_log_flagged(kDbsLogSql, "SQL> %s\n", text.c_str());
    if (esql_calls.esql_execute_immediate(text.c_str()) >= 0) return 0;
    dbs_errno = inf_report_last(operation);
    dbs_log_trace("EXECUTE IMMEDIATE ERROR %d\n", dbs_errno);
    return -1;
}

// Gives 1 when no connection could be made, and -1 when it was made but a later step failed; in
// that case the connection is still open and current.
int inf_logon(const std::string& database, const std::string& user, const std::string& password, inf_session* session,
              LogonMode mode) {
    const int32_t number = connection_number(session, mode);
    const std::string name = inf_connection_name(number);
    std::string login = user;
    // With the machine name srv and the user bob, the login is srv\bob.
    if ((inf_resources().inf_init & kInfDomainUser) && !logon_domain().empty()) login = logon_domain() + '\\' + user;
    dbs_log_trace("Login as <%s>\n", login.c_str());
    esql::Credentials* credentials = esql_calls.esql_make_credentials(login.c_str(), password.c_str());
    // The inner scope limits the measurement to the connect call itself.
    const int32_t connected = [&] {
        const MeasuredCall measured(StatKind::kLogon);
        return esql_calls.esql_connect(database.c_str(), name.c_str(), credentials,
                                       esql::kConnectWithConcurrentTransactions);
    }();
    esql_calls.esql_release_credentials(credentials);
    if (connected < 0) {
        dbs_errno = inf_report_last(kLogonOperation);
        dbs_log_trace("INFORMIX LOGON ERROR\n");
        return 1;
    }
    // The new connection is now the runtime's current one, so the number is noted before the setup
    // statements run on it.
    if (inf_server* server = inf_server_state()) server->current = number;
    take_ansi_mark(database, session);
    if (inf_set_lock_wait() < 0) return -1;
    // The group's connection gets the lock wait but no role, isolation level or explain setting.
    if (mode == LogonMode::kGroup) return 0;
    // Nothing has been prepared on a new connection, so statement and cursor numbers can start
    // over.
    if (session) inf_names_of(*session) = {};
    if (session && set_role(*session) < 0) return -1;
    if (inf_set_isolation(Isolation::kDirtyRead) < 0) return -1;
    set_explain();
    dbs_log_trace("INFORMIX LOGON OK\n");
    return 0;
}

int inf_logout(inf_session* session, LogonMode mode) {
    const int32_t number = connection_number(session, mode);
    const std::string name = inf_connection_name(number);
    bool explain_failed = false;
    if (explain_level() != 0 && esql_calls.esql_execute_immediate("set explain off") < 0) explain_failed = true;
    // One retry is shared by both recoverable codes. If the first try gives -257 and the second
    // -208, the logout is given up.
    for (bool retried = false;;) {
        // A failed "set explain off" is treated like a failed disconnect on the first pass: with
        // -208 or -257 the loop comes round and disconnects, and with another code the logout ends
        // with 1.
        const int32_t code = explain_failed ? esql_calls.esql_status()->sqlcode : [&] {
            const MeasuredCall measured(StatKind::kLogoff);
            return esql_calls.esql_disconnect(name.c_str());
        }();
        explain_failed = false;
        if (code >= 0) {
            dbs_log_trace("INFORMIX LOGOUT Session disconnected %d\n", number);
            // Cleared just when this connection was the current one; another session's connection
            // stays noted as current.
            if (inf_server* server = inf_server_state(); server && server->current == number) server->current = 0;
            return 0;
        }
        if (code == kDisconnectRetry && !retried) {
            dbs_log_trace("INFORMIX LOGOUT %d ERROR 208 retry\n", number);
            if (session) session->retried_logout = true;
            retried = true;
            continue;
        }
        if (code == kDisconnectRetry) {
            dbs_log_trace("INFORMIX LOGOUT %d 208 Failed\n", number);
            log_mesg("LOGOUT_208_FAIL", 0, "Informix 208 failure encountered on close database.\n");
            return 1;
        }
        if (code == kNoCursorLeft && !retried) {
            log_mesg(LogArea("INFORMIX_CURSOR", "inf_q_mgmt", 0), 0, "Max cursor limit (session %d) %d\n", number,
                     session ? inf_names_of(*session).statements : 0);
            retried = true;
            continue;
        }
        dbs_log_trace("INFORMIX LOGOUT ERROR %d\n", code);
        return 1;
    }
}

int inf_set_connection(int32_t number) {
    // dbs_errno is left alone here; a caller that wants the reason has to fetch it, as
    // inf_use_session_connection does.
    if (esql_calls.esql_set_connection(inf_connection_name(number).c_str()) >= 0) return 0;
    dbs_log_trace("Set current session %d failed.\n", number);
    return -1;
}

int inf_use_session_connection(const inf_session& session) {
    inf_server* server = inf_server_state();
    const int32_t current = server ? server->current : 0;
    dbs_log_trace("\nsession->sid %d curr_sid %d opr %d\n", session.sid, current, 2);
    // With a shared connection there is nothing to choose between, and without server state the
    // current one is unknown, so both succeed without switching, as does a session that is already
    // current.
    if (shared_connection() || !server || current == session.sid) return 0;
    if (inf_set_connection(session.sid) < 0) {
        // After a failed switch the old number can no longer be relied on; with 0 the next call
        // tries to switch again.
        server->current = 0;
        dbs_errno = inf_report_last("SET_CONNECTION");
        return -1;
    }
    server->current = session.sid;
    return 0;
}

int inf_set_isolation(Isolation isolation) {
    const int code = static_cast<int>(isolation);
    const char* text = nullptr;
    switch (isolation) {
        case Isolation::kRepeatableRead: text = "set isolation to repeatable read"; break;
        case Isolation::kCommittedRead: text = "set isolation to committed read"; break;
        case Isolation::kDirtyRead:
            text = inf_resources().inf_init & kInfRetainUpdateLocks ? "set isolation to dirty read retain update locks"
                                                                    : "set isolation to dirty read";
            break;
    }
    // Reached with no text when the value passed is outside the three levels, for instance a
    // number cast to the enumeration.
    if (!text) return dbs_internal_error(Condition::kIllegal, {int64_t{code}});
    if (esql_calls.esql_execute_immediate(text) >= 0) return 0;
    dbs_errno = inf_report_last("SET_ISOLATION");
    dbs_log_trace("SET ISOLATION INPUT %d ERROR %d\n", code, dbs_errno);
    return -1;
}

}  // namespace tarv::driver
