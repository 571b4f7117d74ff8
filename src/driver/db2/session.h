#pragma once

#include "driver/db2/handle_pool.h"
#include "driver/framework/server/session.h"

namespace tarv::driver {

struct db2_session final : LayerData {
    /// A session ends while connected only when the process does, and then the library may be gone already.
    ~db2_session() override { connection = {}; }

    db2_connection connection;
    HandlePool handles{connection};
};

/// Of a session that has been opened.
inline db2_session& db2_session_of(const dbs_session& session) {
    return static_cast<db2_session&>(*session.layer_data);
}

bool db2_is_connected(const dbs_session& session);

int db2_open_session(dbs_session& session);
int db2_close_session(dbs_session& session);
int db2_exec_session(dbs_session& session, uint32_t word);

/// The connection for the statements of the tables' owner; null when it cannot be made.
db2_connection* db2_group_connection(const dbs_session& session);

}  // namespace tarv::driver
