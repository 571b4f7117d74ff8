/*
 * Opens and closes DB2 sessions and ends their transactions. A session's own connection lives in
 * its layer data, made at the first open and freed at close, while the group connection belongs to
 * the server and is shared between sessions. Commands run only on a connected session; commit and
 * abort then deal with both connections, because table definitions go through the group's.
 */
#include "driver/db2/session.h"

#include "db/common/commands.h"
#include "driver/common/command_names.h"
#include "driver/common/log.h"
#include "driver/db2/calls/messages.h"
#include "driver/framework/server/group_abort.h"
#include "driver/framework/server/outcome.h"

namespace tarv::driver {
namespace {

/// The group's work ends with the session's, except a lock taken to drop a table: that one lasts until the drop or an
/// abort, so that no change slips in between the commit of what was read under it and the drop.
int db2_commit_session(dbs_session& session) {
    // The session commits first; if that fails, the group's work is left untouched.
    if (db2_end_tran(db2_session_of(session).connection, TransactionEnd::kCommit) < 0) return -1;
    db2_connection& group = db2_get_server().group;
    // A drop lock keeps the group's transaction open only while that transaction still stands:
    // once it is marked as rolled back, it is ended here by a rollback.
    if (!group.has_work || (group.holds_drop_lock && !group.rolled_back)) return 0;
    return db2_end_tran(group, group.rolled_back ? TransactionEnd::kRollback : TransactionEnd::kCommit);
}

int db2_abort_group_transaction(dbs_session& session) {
    db2_connection& group = db2_get_server().group;
    const auto rollback = [](db2_connection& connection) {
        return [&connection] { return db2_end_tran(connection, TransactionEnd::kRollback); };
    };
    const bool connected = db2_is_connected(session);
    // An unconnected session passes an empty function, as `db2_session_of` would dereference layer
    // data that may not be there.
    return dbs_abort_group_transaction(
        {group.has_work, rollback(group)},
        {connected, connected ? rollback(db2_session_of(session).connection) : std::function<int()>()});
}

int run_command(dbs_session& session, uint32_t word) {
    switch (command_code(word)) {
        case D_COMMIT: return db2_commit_session(session);
        case D_ABORT: return db2_abort_group_transaction(session);
        case D_READONLY:
        case D_START_TRANS: return 0;
        default: return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
    }
}

}  // namespace

bool db2_is_connected(const dbs_session& session) {
    return session.layer_data && db2_session_of(session).connection.is_connected();
}

int db2_open_session(dbs_session& session) {
    dbs_log_trace("\ndb2_open_session ");
    // Layer data stays after a failed connect and is reused by the next open, so its presence
    // alone does not mean that the session is connected.
    if (!session.layer_data) session.layer_data = std::make_unique<db2_session>();
    if (db2_connect(db2_session_of(session).connection, db2_get_server().accounts.user, session.name) < 0) return -1;
    dbs_log_trace("\ndb2_open_session Session Id %d Done. ", session.id);
    return 0;
}

int db2_close_session(dbs_session& session) {
    dbs_log_trace("\n\n>>db2_close_session id %d ", session.id);
    Outcome outcome;
    if (session.layer_data) {
        db2_session& own = db2_session_of(session);
        // The rollback precedes the disconnect, since DB2 refuses to disconnect while a
        // transaction is open. Results are noted, not returned at once, so a failure does not skip
        // the later steps. The handles go before `reset` destroys the pool that holds them.
        outcome.note(db2_abort_group_transaction(session));
        outcome.note(db2_disconnect(own.connection, session.name));
        own.handles.db2_close_free_cursors();
        session.layer_data.reset();
    }
    dbs_log_trace("\ndb2_close_session id %d Done.", session.id);
    return outcome.result();
}

int db2_exec_session(dbs_session& session, uint32_t word) {
    dbs_log_trace("\n>>db2_exec_session id: %d, com_code: %u ", session.id, word);
    if (!db2_is_connected(session)) {
        dbs_mesg_begin();
        dbs_mesg_printf("\nDB action %s cannot be executed DB2 connection does not exist for the session %s",
                        dbs_session_command_name(command_code(word)), session.name.c_str());
        return dbs_mesg_end();
    }
    const int result = run_command(session, word) < 0 ? db2_fail() : 0;
    dbs_log_trace("db2_exec_session done...<<");
    return result;
}

db2_connection* db2_group_connection(const dbs_session& session) {
    db2_server& server = db2_get_server();
    // Callers share this one connection and so its transaction too: a commit or rollback on it
    // ends the work of them all.
    return db2_connect(server.group, server.accounts.user, session.name) < 0 ? nullptr : &server.group;
}

}  // namespace tarv::driver
