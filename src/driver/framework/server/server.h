#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/common/company_map.h"
#include "db/protocol/server_messages.h"
#include "db/protocol/table_messages.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/server/id_table.h"
#include "driver/framework/server/session.h"
#include "env/formats/foreign_floats.h"

namespace tarv::driver {

/// The SQL engine's end in a driver, which the program plugs in.
class SqlAgent {
public:
    virtual ~SqlAgent() = default;

    /// Runs the packets of one SQL_MESSAGE, and replaces them by the answer.
    virtual void handle_packets(std::string& packets) = 0;

    /// Drops whatever it holds for a session that is being detached.
    virtual void release_session(int32_t session_id) = 0;

    /// Drops everything it holds of the server, whose dictionaries are about to go.
    virtual void release_server() = 0;
};

/// What a driver process knows between requests. It serves one client, on one thread.
struct dbs_server {
    std::unique_ptr<dbs_driver_ops> layer;
    SqlAgent* sql_agent = nullptr;
    uint32_t level = 0;  // ServerLevel bits

    std::string name = "local_server";  // the first argument of a driver program; a library keeps this one
    bool attached = false;
    bool has_shared_memory = false;
    AttServerRequest client;                   // what it said of itself at the attach
    std::optional<CompanySpecs> company_maps;  // the client's; none until they are found or sent
    AuditColsRequest audit_columns;            // only an audit server is sent them

    dbs_id_table ids;
    std::vector<std::unique_ptr<dbs_session>> active_sessions;  // both oldest first
    std::vector<std::unique_ptr<dbs_session>> detached_sessions;

    /// Why the current EXE_UPDATE failed; its error is 0 while nothing is recorded.
    UpdateError detail_error;
};

dbs_server& dbs_get_server();

/// Gives the server its database layer; the first thing that a driver does.
void dbs_set_layer(std::unique_ptr<dbs_driver_ops> layer);

inline const std::string& dbs_server_name() {
    return dbs_get_server().name;
}

inline bool dbs_is_audit_server() {
    return (dbs_get_server().level & kLevelAuditServer) != 0;
}

/// Whether the floating-point values in the client's rows have a foreign format.
inline bool dbs_client_needs_conversion() {
    return dbs_get_server().client.fformat != kRowFormat;
}

inline constexpr FloatFormat kDriverFloatFormat = FloatFormat::kIeeeLittleEndian;

/// The protocol numbers the formats from 1.
inline FloatFormat dbs_client_float_format() {
    return static_cast<FloatFormat>(dbs_get_server().client.fformat - 1);
}

/// The company map of the client's environment for a table, in either of its versions.
const compnr_map& dbs_company_map(std::string_view table);

// The executors of the requests. Each returns 0, or -1 with `dbs_errno` set.

/// With `dbs_errno` 519 the server is attached all the same, and waits for SEND_COMPNR.
int dbs_attach_server(const AttServerRequest& request, AttServerAnswer& answer);

/// Rolls back and closes every session, and detaches the layer. A failing step does not stop the others.
int dbs_detach_server();

int dbs_store_company_maps(const SendCompnrRequest& request);

}  // namespace tarv::driver
