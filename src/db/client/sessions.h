// Servers and sessions are pooled: they are attached when a table first needs them, shared, and detached only after
// they have been idle for a number of sweeps.
#pragma once

#include <string_view>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Makes sure of the transaction's sessions on all servers of a table in a logical company.
DbStatus c_attach_table_sessions(const qpd_table& table, Compnr compnr, int32_t trans_id);

/// Drops the session's cursors with whatever they have buffered, and detaches and destroys it.
DbStatus c_remove_session(dbc_session& session);
/// Removes the server's sessions, and detaches and destroys it.
DbStatus c_remove_server(dbc_server& server);
DbStatus c_detach_all_servers();

/// `c_find_session` and `c_session_table` of the front door, inside the client.
DbResult<dbc_session*> c_transaction_session(dbc_transaction& transaction, tabledef_slot slot);
DbResult<dbc_session_table*> c_transaction_table(dbc_transaction& transaction, tabledef_slot slot,
                                                 dbc_table_company entry);

/// Lists the servers with their sessions and cursors on standard error.
void c_dump_state(const char* title);

}  // namespace tarv
