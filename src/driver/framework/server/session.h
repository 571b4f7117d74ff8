#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/common/result.h"
#include "db/protocol/server_messages.h"
#include "db/protocol/table_messages.h"
#include "db/query/rds_transfer.h"
#include "driver/framework/layer_data.h"
#include "driver/framework/server/table.h"

namespace tarv::driver {

enum SessionFlag : uint32_t {
    kSessionAttached = 0x1,
    kSessionOpened = 0x2,  // the layer has its database connection
    kSessionInTransaction = 0x4,
    kSessionReadOnly = 0x8,
    kSessionChangedData = 0x10,
    kSessionLockedTable = 0x20,
    kSessionHalfDone = 0x40,  // an action failed in the middle of a cascade: the transaction can only be aborted

    kSessionHasWork = kSessionInTransaction | kSessionLockedTable,  // there is something to commit or abort
    kSessionTransactionState = kSessionHasWork | kSessionReadOnly | kSessionChangedData | kSessionHalfDone,
};

/// The actions that an EXE_UPDATE brought for a table whose dictionary was missing, packed as they were sent.
struct ReceivedActions {
    UpdateTable table;
    rds_block rows;
};

/// When and where a transaction took its first lock.
struct FirstLock {
    int64_t milliseconds = 0;
    std::string object;
};

/// One connection to the database, with the tables that were used on it.
struct dbs_session {
    int32_t id = 0;
    std::string name;
    uint32_t flags = 0;

    SessionTables tables;                         // by name
    std::vector<int32_t> query_ids;               // its queries, which are freed when it closes
    std::vector<ReceivedActions> missing_tables;  // newest first, until their dictionaries have come
    std::optional<FirstLock> first_lock;          // only while locks are profiled

    // For an audit server: the sequence number of the table action in progress, the stamp that a commit receives and
    // hands back, and the tables that the commit wrote.
    int32_t action_sequence = 0;
    CommitStamp stamp;
    std::vector<ChangedTable> changed_tables;

    std::unique_ptr<LayerData> layer_data;

    /// Whether any of `bits` is set.
    bool has(uint32_t bits) const { return (flags & bits) != 0; }
};

/// The attached session of an id that the client sent; when there is none, logged, and the failure 505. The two differ
/// only in the wording of the message.
DbResult<dbs_session*> dbs_lookup_session(int32_t id);
DbResult<dbs_session*> dbs_lookup_table_session(int32_t id);

/// The same for the SQL agent: null, with `dbs_errno` 505, when there is none.
dbs_session* dbs_find_session(int32_t id);
dbs_session* dbs_find_table_session(int32_t id);

/// Forgets the rows that the session holds for an EXE_UPDATE: those of its tables' update buffers, which stay, and
/// the missing tables.
void dbs_discard_updates(dbs_session& session);

/// Rolls back, and keeps the session with its connection for the next attach.
DbStatus dbs_detach_session(dbs_session& session);

/// Closes and destroys a detached session. A failing step does not stop the others.
DbStatus dbs_close_session(dbs_session& session);

// The executors of the requests.
int dbs_att_session(const AttSessionRequest& request, AttSessionAnswer& answer);
int dbs_det_session(const DetSessionRequest& request);
int dbs_exec_session_name(const ExeSessionRequest& request, TextAnswer& answer);

}  // namespace tarv::driver
