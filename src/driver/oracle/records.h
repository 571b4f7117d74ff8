#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "driver/framework/layer_data.h"
#include "driver/oracle/library.h"

// The layer's own records: one environment for the process, one `ora_session` for each session of the framework and
// for the administration session, and one `ora_statement` for each OCI statement that a cursor or a native statement
// holds.

namespace tarv::driver {

struct dbs_sql_cursor;
struct ora_statement;

/// Bits of `ora_session::flags`.
enum OraSessionFlag : uint8_t {
    kOraReadOnly = 0x01,     // a read-only transaction is open
    kOraAdminLock = 0x02,    // it holds an exclusive table lock through the administration session
    kOraAdminWorked = 0x04,  // of the administration session: a statement ran on it
};

/// Bits of `ora_statement::flags`.
enum OraStatementFlag : uint8_t {
    kOraOnBreakList = 0x04,
    kOraHasResult = 0x08,  // executed, with a result set open
};

struct ora_session final : LayerData {
    ~ora_session() override;

    oci::OCISvcCtx* service = nullptr;  // none while not logged on
    oci::OCISession* user = nullptr;
    uint8_t flags = 0;

    int32_t cursors = 0;                   // the cursors open on it
    int32_t statements = 0;                // the OCI statements open on it
    std::list<ora_statement> owned;        // every statement of the session
    std::list<ora_statement*> break_list;  // newest first
};

struct ora_statement {
    oci::OCIStmt* handle = nullptr;
    uint8_t flags = 0;
    dbs_sql_cursor* owner = nullptr;
    std::list<ora_statement*>::iterator on_list;  // valid with kOraOnBreakList
    std::list<ora_statement>::iterator self;      // in `ora_session::owned`
    bool is_query = false;                        // of the statement prepared last
};

struct ora_environment {
    oci::OCIEnv* env = nullptr;
    oci::OCIError* error = nullptr;
    oci::OCIServer* server = nullptr;  // shared by all sessions; none until the first logon links it
    int32_t links = 0;
    int32_t pid = 0;
    std::unique_ptr<ora_session> admin;  // made at its first use
};

/// Null while the server is not attached.
std::unique_ptr<ora_environment>& ora_env_slot();
inline ora_environment& ora_env() {
    return *ora_env_slot();
}

/// The server's version, known from the first logon on.
inline OraVersion ora_server_version{};

/// The service context of the last successful execute, commit, rollback or read-only start; null when its session
/// has logged off.
inline oci::OCISvcCtx* ora_current_service = nullptr;

}  // namespace tarv::driver
