// The database client's records. A transaction has a session on each server that it uses, and a session a session
// table for each table and company. An open table is one dbc_cursor_state with a dbc_cursor on each server that holds
// the table. Servers own their sessions, sessions their tables, and transactions their handles and cursors; every
// other pointer is a link. All lists are newest first.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

#include "db/client/bound_fields.h"
#include "db/client/dlock_store.h"
#include "db/client/position.h"
#include "db/client/references/state.h"
#include "db/client/tabledef.h"
#include "db/dictionary/table.h"
#include "db/protocol/table_messages.h"
#include "db/query/rds.h"
#include "ipc/connection.h"
#include "util/strings.h"

namespace tarv {

struct dbc_cursor;
struct dbc_cursor_state;
struct dbc_server;
struct dbc_session;
struct dbc_table_handle;
struct dbc_transaction;

/// The changes to one table in one company that have not been sent yet. A transaction's cursors on it share them.
struct dbc_update_buffer {
    const qpd_table* table = nullptr;
    std::unique_ptr<qp_rds> actions;  // both made at first need
    std::unique_ptr<qp_rds> refcnt;   // by primary key: changes of the reference counters that are no actions yet
    bool filled = false;              // whether it is among its transaction's filled_buffers
};

struct dbc_table_company {
    const qpd_table* table = nullptr;
    Compnr compnr = 0;  // the logical one
    bool operator==(const dbc_table_company&) const = default;
};

struct dbc_session_table {
    dbc_session* session = nullptr;
    dbc_table_company entry;
    std::vector<dbc_cursor*> active;
    std::vector<dbc_cursor*> pending;  // closed, but kept until their buffered rows are flushed
    bool modified = false;             // whether it is among its transaction's changed_tables
    bool locked = false;               // by lock_table, until the transaction ends
    dlock_header* locks = nullptr;     // from the first put on
    TableLockLog lock_log;
    std::optional<ReferencePlacement> placement;  // worked out at first need

    dbc_session_table() = default;
    dbc_session_table(const dbc_session_table&) = delete;
    dbc_session_table& operator=(const dbc_session_table&) = delete;
    ~dbc_session_table() { dlock_header_free(locks); }
};

struct dbc_cursor {
    dbc_session_table* session_table = nullptr;
    dbc_cursor_state* state = nullptr;

    dbc_session& session() const { return *session_table->session; }
    const qpd_table& table() const { return *session_table->entry.table; }
};

struct dbc_cursor_state {
    dbc_transaction* transaction = nullptr;
    dbc_table_handle* handle = nullptr;  // none for the client's own cursors, and while it is pending
    // Neither list changes while the cursor is open.
    std::vector<dbc_cursor> cursors;  // the one that callers hold, and then its copies on the mirror servers
    std::vector<dbc_cursor> audit_cursors;
    dbc_cursor* read_cursor = nullptr;
    std::shared_ptr<dbc_update_buffer> update;

    Compnr compnr = 0;  // as asked for
    Compnr phys_compnr = 0;
    int16_t key_number = kPrimaryIndex;
    // The index of key_number in the table that a find last used it on, which each step of a scan asks for again.
    const qpd_index* key_index = nullptr;
    const qpd_table* key_index_table = nullptr;
    bool pending = false;
    dbc_position position;
    CursorReferences references;
};

/// What a caller opens: a table in all companies.
struct dbc_table_handle {
    const qpd_table* table = nullptr;
    dbc_transaction* transaction = nullptr;
    std::vector<dbc_cursor*> cursors;  // one for each company used so far
    Compnr compnr = kNoCompnr;         // the default company
    Row row;                           // the caller's, or else own_row
    std::string own_row;
    std::vector<dbc_field_desc> fields;
};

struct dbc_session {
    dbc_transaction* transaction = nullptr;
    dbc_server* server = nullptr;
    std::vector<std::unique_ptr<dbc_session_table>> tables;
    int32_t s_id = 0;   // the server's number for it
    int32_t seqnr = 0;  // counts the sessions of the process
    uint8_t idle_count = 0;
};

struct dbc_server {
    const qpd_server* definition = nullptr;  // the one of `definitions` that could be attached
    tabledef_slot definitions;
    std::vector<std::unique_ptr<dbc_session>> sessions;
    StreamPair streams;        // none while the driver is not activated
    bool out_of_step = false;  // a message was cut short: nothing more can be asked of this driver
    int32_t server_id = 0;
    uint8_t idle_count = 0;

    // What the driver said when it was attached.
    uint32_t max_sessions = 0;
    int32_t driver_pid = 0;
    uint32_t host_addr = 0;     // of a driver on another host
    bool on_this_host = false;  // whose address the binary trace looks up where it needs it
    uint32_t level = 0;
    uint8_t session_idle_limit = 0;

    bool connected() const { return streams.input != nullptr; }
    bool in_process() const { return connected() && (streams.output->flags() & kStreamInProcess) != 0; }
    bool is_audit() const { return definition->is_audit(); }
};

/// The database session of a 4GL process. It outlives that process, so that the next one finds its servers attached.
struct dbc_transaction {
    int32_t trans_id = 0;
    std::string name;
    bool started = false;
    bool lock_logging = false;
    int32_t dlock_pool = 0;  // of the delayed locks put since the last commit or abort; 0 for none
    int32_t timeout = 0;     // of its SQL statements, in seconds; 0 for none
    int32_t transaction_count = 0;

    std::vector<dbc_session*> sessions;
    std::vector<std::unique_ptr<dbc_table_handle>> handles;
    std::vector<std::unique_ptr<dbc_cursor_state>> cursors;
    std::vector<ReferenceCursor> reference_cursors;

    // Of the work since the last commit or abort.
    int32_t start_time = 0;  // see c_transaction_start_time
    std::vector<dbc_session_table*> changed_tables;
    std::vector<std::shared_ptr<dbc_update_buffer>> filled_buffers;
    int32_t action_seqnr = 1;
    int32_t unsent_changes = 0;
    std::string action_row;     // where the next action is put together
    bool lost_changes = false;  // a flush dropped some: the work can only be aborted
    UpdateError update_error;   // the driver's last; its `error` is 0 for none

    // What the audit servers answered to the commit.
    CommitStamp commit_stamp;
    std::vector<ChangedTable> notifications;
};

}  // namespace tarv
