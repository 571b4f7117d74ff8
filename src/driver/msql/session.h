#pragma once

#include <list>

#include "driver/framework/server/session.h"
#include "driver/framework/sql/sql_cursor.h"
#include "driver/msql/odbc.h"

// The sessions: each has its own connection, logged on as the product user's database user, and the statements of
// its cursors, of which those broken off wait on a list to be executed again or taken by a new cursor.

namespace tarv::driver {

/// One ODBC statement of a cursor. It may pass from a broken-off cursor to a new one.
struct msql_cursor {
    MsqlStatement statement;
    SQLULEN rows_fetched = 0;
    SQLULEN params_processed = 0;
    bool executed = false;  // a result or an execution is open on it
    bool in_break_list = false;
    dbs_sql_cursor* owner = nullptr;
};

struct msql_session_data final : LayerData {
    msql_connection connection;
    std::list<msql_cursor> cursors;      // every statement of the session
    std::list<msql_cursor*> break_list;  // the newest first
};

/// Of a session that has been opened.
inline msql_session_data& msql_session_of(const dbs_session& session) {
    return static_cast<msql_session_data&>(*session.layer_data);
}

bool msql_is_connected(const dbs_session& session);

enum class ConnectionKind { kGroup = 0, kUser = 1 };

/// Opens the connection of that kind for the session, unless it is open. 0 or -1.
int msql_connect(dbs_session& session, ConnectionKind kind);
int msql_disconnect(dbs_session& session, ConnectionKind kind);

/// The group's connection, made and opened at the first need; null after a reported failure.
msql_connection* msql_group_connection(dbs_session& session);

int msql_open_session(dbs_session& session);

/// Runs every step, so that a failed rollback leaves no connection behind.
int msql_close_session(dbs_session& session);
int msql_exec_session(dbs_session& session, uint32_t word);

/// Rolls back the group's pending work and then the session's, the second also when the first fails.
int msql_abort_group_transaction(dbs_session& session);

}  // namespace tarv::driver
