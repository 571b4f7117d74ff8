#include "driver/msql/session.h"

#include "db/common/commands.h"
#include "driver/common/command_names.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/server/group_abort.h"
#include "driver/framework/server/outcome.h"
#include "driver/msql/cursors.h"
#include "driver/msql/settings.h"

namespace tarv::driver {
namespace {

constexpr SQLINTEGER kPreserveCursors = 1204;

msql_connection& connection_of(dbs_session& session, ConnectionKind kind) {
    msql_server_data& server = msql_server();
    if (kind == ConnectionKind::kUser) return msql_session_of(session).connection;
    if (!server.group_connection) server.group_connection = std::make_unique<msql_connection>();
    return *server.group_connection;
}

const DatabaseAccount& account_of(ConnectionKind kind) {
    const UserInfo& accounts = msql_server().accounts;
    return kind == ConnectionKind::kUser ? accounts.user : accounts.group;
}

/// What every connection gets: no autocommit, dirty reads, cursors kept over a commit, and the lock time-out.
int set_up(msql_connection& connection) {
    if (msql_set_connect_attr(connection, SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF) < 0 ||
        msql_set_connect_attr(connection, SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED) < 0 ||
        msql_set_connect_attr(connection, kPreserveCursors, 1) < 0 || msql_set_lock_timeout(connection) < 0) {
        return -1;
    }
    return msql_versions().read ? 0 : msql_read_server_versions(connection);
}

int log_on(dbs_session& session, ConnectionKind kind, msql_connection& connection) {
    const std::string& database = msql_server().accounts.group.name;
    if (msql_alloc_hdbc(msql_server().henv, connection) < 0) return -1;
    if (msql_odbc_connect(connection, database, account_of(kind)) < 0) {
        const KeepErrno keep;
        connection.state = kMsqlClosed;
        msql_free_hdbc(connection);
        return -1;
    }
    connection.state = kind == ConnectionKind::kUser ? kMsqlAsUser : kMsqlAsGroup;
    if (set_up(connection) < 0) {
        const KeepErrno keep;
        msql_disconnect(session, kind);
        return -1;
    }
    return 0;
}

int msql_commit_session(dbs_session& session) {
    msql_connection& connection = msql_session_of(session).connection;
    if (connection.rolled_back) {
        // The server has undone the transaction; what followed must not be stored without it.
        msql_mesg_begin();
        dbs_mesg_printf("\nThe transaction of session %s was rolled back by the server; it must be aborted.",
                        session.name.c_str());
        return dbs_fail(E_QDM_TRANSACTION_ABORTED);
    }
    return msql_end_tran(MsqlTransactionEnd::kCommit, msql_server().henv, &connection);
}

/// The group's pending work first: when its rollback fails, the abort ends there, and the group's work and the
/// session's stay for the next abort or the close of a session.
int msql_abort_session(dbs_session& session) {
    msql_server_data& server = msql_server();
    if (msql_connection* group = server.group_connection.get(); group && group->has_work()) {
        if (msql_end_tran(MsqlTransactionEnd::kRollback, server.henv, group) < 0) return -1;
        dbs_log_trace("\nGroup Transaction Aborted ");
    }
    if (!msql_is_connected(session)) return 0;
    msql_connection& own = msql_session_of(session).connection;
    if (msql_end_tran(MsqlTransactionEnd::kRollback, server.henv, &own) < 0) return -1;
    own.rolled_back = false;
    return 0;
}

int run_command(dbs_session& session, uint32_t word) {
    switch (command_code(word)) {
        case D_COMMIT: return msql_commit_session(session);
        case D_READONLY:
        case D_START_TRANS: return 0;
        case D_ABORT: return msql_abort_session(session);
        default: return dbs_internal_error(Condition::kIllegal, {Octal{word}});
    }
}

bool is_handled(uint32_t word) {
    const uint8_t code = command_code(word);
    return code == D_COMMIT || code == D_READONLY || code == D_START_TRANS || code == D_ABORT;
}

}  // namespace

bool msql_is_connected(const dbs_session& session) {
    return session.layer_data && msql_session_of(session).connection.is_open();
}

int msql_connect(dbs_session& session, ConnectionKind kind) {
    msql_connection& connection = connection_of(session, kind);
    if (connection.is_open()) return 0;
    if (log_on(session, kind, connection) < 0) {
        connection.state = kMsqlClosed;
        msql_mesg_begin();
        dbs_mesg_printf("\nCannot open new ODBC connection for session %s", session.name.c_str());
        return msql_fail();
    }
    dbs_log_trace("\nMSQL LOGON to database <%s> user <%s> Connection SUCCESSFUL id %d ",
                  msql_server().accounts.group.name.c_str(), account_of(kind).name.c_str(),
                  static_cast<int>(reinterpret_cast<intptr_t>(connection.hdbc)));
    return 0;
}

int msql_disconnect(dbs_session& session, ConnectionKind kind) {
    msql_connection& connection = connection_of(session, kind);
    if (connection.state == kMsqlClosed) return 0;
    Outcome outcome;
    outcome.note(msql_odbc_disconnect(connection));
    connection.state = kMsqlClosed;
    connection.rolled_back = false;
    outcome.note(msql_free_hdbc(connection));
    if (outcome.result() == 0) {
        dbs_log_trace("\nMSQL LOGOFF SUCCESSFUL ");
        return 0;
    }
    msql_mesg_begin();
    dbs_mesg_printf("\nError closing MSQL connection for session %s", session.name.c_str());
    return msql_fail();
}

msql_connection* msql_group_connection(dbs_session& session) {
    return msql_connect(session, ConnectionKind::kGroup) < 0 ? nullptr : msql_server().group_connection.get();
}

int msql_open_session(dbs_session& session) {
    if (!session.layer_data) session.layer_data = std::make_unique<msql_session_data>();
    if (msql_connect(session, ConnectionKind::kUser) < 0) return -1;
    dbs_log_trace("\nmsql_open_session done. Session id: %d", session.id);
    return 0;
}

int msql_abort_group_transaction(dbs_session& session) {
    msql_server_data& server = msql_server();
    msql_connection* group = server.group_connection.get();
    const bool connected = msql_is_connected(session);
    msql_connection* own = connected ? &msql_session_of(session).connection : nullptr;
    const int result = dbs_abort_group_transaction(
        {group && group->has_work(), [&] { return msql_end_tran(MsqlTransactionEnd::kRollback, server.henv, group); }},
        {connected, [&] { return msql_end_tran(MsqlTransactionEnd::kRollback, server.henv, own); }});
    if (own && result == 0) own->rolled_back = false;
    return result;
}

int msql_close_session(dbs_session& session) {
    dbs_log_trace("\n>>msql_close_session id %d ", session.id);
    Outcome outcome;
    if (session.layer_data) {
        msql_session_data& data = msql_session_of(session);
        outcome.note(msql_free_session_statements(data));
        if (data.connection.is_open() ||
            (msql_server_slot() && msql_server().group_connection && msql_server().group_connection->has_work())) {
            outcome.note(msql_abort_group_transaction(session));
        }
        outcome.note(msql_disconnect(session, ConnectionKind::kUser));
        session.layer_data.reset();
    }
    dbs_log_trace("\nmsql_close_session id %d done.", session.id);
    return outcome.result();
}

int msql_exec_session(dbs_session& session, uint32_t word) {
    dbs_log_trace("\n>>msql_exec_session id: %d, com_code: %d ", session.id, static_cast<int>(command_code(word)));
    if (!msql_is_connected(session)) {
        msql_mesg_begin();
        dbs_mesg_printf("\nDB action %s cannot be executed. MSQL connection does not exist for the session %s",
                        dbs_session_command_name(command_code(word)), session.name.c_str());
        return msql_fail();
    }
    const int result = run_command(session, word);
    if (!is_handled(word)) return result;
    if (result < 0) msql_mesg_end();
    dbs_log_trace("msql_exec_session done...<<");
    return result;
}

}  // namespace tarv::driver
