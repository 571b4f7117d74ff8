#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "driver/common/user_files.h"
#include "driver/framework/layer_data.h"
#include "driver/informix/statement_cache.h"
#include "driver/informix/statement_pool.h"

// The layer's state of the server and of each session.

namespace tarv::driver {

struct dbs_sql_cursor;
struct inf_session;

/// Bits of `inf_server::flags`.
enum InfServerFlag : uint32_t {
    kInfGroupConnected = 0x1,
    kInfGroupTransaction = 0x2,
};

/// The last numbers that named a statement "sN" and a cursor "cN" on one connection. Every user of names on the
/// connection draws from the same pair, so that no PREPARE replaces another's statement.
struct NameNumbers {
    int32_t statements = 0;
    int32_t cursors = 0;

    int32_t next_statement() { return ++statements; }
    int32_t next_cursor() { return ++cursors; }
};

struct inf_server {
    uint32_t flags = 0;
    int32_t open_sessions = 0;
    NameNumbers names;                   // of the shared connection
    bool open_transaction = false;       // of the shared connection
    int32_t in_transaction = 0;          // sessions that have begun one on the shared connection
    uint8_t ansi = 0;                    // of the last logon
    int32_t current = 0;                 // the connection that is current in the runtime; 0 while unknown
    int32_t pooled = 0;                  // entries of every session's statement pool
    std::vector<inf_session*> sessions;  // that are open
    DatabaseAccount group;               // as the group's connection logged on, once it has
};

struct inf_session final : LayerData {
    int32_t sid = 0;    // the number of its connection
    NameNumbers names;  // of its own connection
    std::string role;
    bool retried_logout = false;
    uint8_t ansi = 0;
    bool open_transaction = false;
    std::list<dbs_sql_cursor*> broken;      // cursors that keep their statements after a break, newest first
    std::list<dbs_sql_cursor*> cursors;     // every cursor from its open to its close
    std::unique_ptr<StatementCache> cache;  // of prepared statements, while `inf_use_prepare_cache` asks for one
    StatementPool pool;                     // of the statements of its own commands
};

/// The server state between attach and detach; null outside.
inf_server* inf_server_state();
void inf_set_server_state(std::unique_ptr<inf_server> server);

/// The accounts of the users and groups files, between attach and detach.
const UserInfo& inf_accounts();

/// The numbers of the connection that the session uses: the shared one's in shared-connection mode.
NameNumbers& inf_names_of(inf_session& session);

/// The connection number of the next session. Number 1 is the group's connection, so sessions count from 2.
int32_t inf_next_session_number();

}  // namespace tarv::driver
