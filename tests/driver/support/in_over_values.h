#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/framework/driver_ops.h"
#include "driver/framework/sql/cursor_calls.h"
#include "driver/support/descriptions.h"
#include "driver/support/layer_fixture.h"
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

/// The case of a layer that takes an IN over bound values as it stands, on the layer's own fixture.
template <class LayerTest>
class InOverValuesCase : public LayerTest {
protected:
    /// Over the keys 1 to 5, `key IN (4, 2, 9)` goes to the database as the condition `where` of the statement's text,
    /// and finds the keys 2 and 4.
    void expect_the_database_to_take_it_as(std::string_view where) {
        this->connect();
        dbs_table& table = this->create(keys_one_to_five());
        for (int32_t key = 1; key <= 5; ++key) {
            ASSERT_EQ(this->insert(table, this->row_of(table.dd, {key})), 0) << this->environment.logs();
        }
        ASSERT_EQ(this->end(D_COMMIT), 0);
        const FoundInSet found = in_over_values(this->session(), table.dd, {4, 2, 9});
        EXPECT_EQ(found.support, OperatorSupport::kInDatabase);
        EXPECT_THAT(found.sql, testing::HasSubstr(std::string(where))) << this->environment.logs();
        EXPECT_EQ(found.keys, (std::vector<int32_t>{2, 4}));
    }
};

}  // namespace tarv::driver::test
