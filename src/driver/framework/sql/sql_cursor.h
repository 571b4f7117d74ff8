#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/framework/layer_data.h"
#include "driver/framework/sql/sql_request.h"

namespace tarv::driver {

/// One prepared statement. The SQL text generator makes it and the database layer runs it; everybody else uses it
/// through cursor_calls.h.
struct dbs_sql_cursor {
    explicit dbs_sql_cursor(dbs_sql_request& request) : request(request) {}

    StatementKind kind() const { return request.kind; }
    dbs_session& session() const { return *request.session; }

    dbs_sql_request& request;
    std::string sql;
    bool skipping = false;   // fetched rows are not delivered
    int64_t deadline = 0;    // in seconds since 1970, after which the statement times out; 0 for none
    int32_t monitor_id = 0;  // 0 when the query monitor does not follow it
    std::unique_ptr<LayerData> layer_data;
};

}  // namespace tarv::driver
