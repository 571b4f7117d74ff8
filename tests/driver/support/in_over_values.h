#pragma once

#include <string>
#include <vector>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/cursor_calls.h"
#include "driver/support/descriptions.h"
#include "driver/support/query_builder.h"
#include "util/bytes.h"

namespace tarv::driver::test {

/// A table whose first column, "key", is an integer, and its rows of the keys 1 to 5.
inline TableDescription keys_one_to_five() {
    return describe("tcins001", {{"key", QDM_LONG}});
}

/// What `key IN (values)` over a fixed set of bound values gives through the layer's own cursor: the layer's answer
/// for the condition, the statement's text and the keys found.
struct FoundInSet {
    OperatorSupport support = OperatorSupport::kError;
    std::string sql;
    std::vector<int32_t> keys;
};

inline FoundInSet in_over_values(dbs_session& session, dbs_dd& dd, std::vector<int32_t> values) {
    QueryBuilder builder;
    builder.request.session = &session;
    qps_table& a = builder.table(dd, "a");
    builder.select(a, "key");
    std::vector<qp_operand*> members;
    for (const int32_t value : values) members.push_back(builder.value(value));
    qp_operand* key = builder.column(a, "key");
    qp_operand* set = builder.fix_set(std::move(members));
    FoundInSet found;
    found.support = dbs_layer().supports_operator(to_int(QpCode::kIn), key, set);
    builder.where(key, QpCode::kIn, set);
    SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
    if (!cursor) return found;
    found.sql = cursor->sql;
    if (dbs_sql_exec_cursor(*cursor) == 0) {
        while (dbs_sql_fetch_cursor(*cursor) == 0) {
            found.keys.push_back(load_big_endian<int32_t>(builder.results[0].data()));
        }
    }
    dbs_sql_close_cursor(cursor);
    return found;
}

}  // namespace tarv::driver::test
