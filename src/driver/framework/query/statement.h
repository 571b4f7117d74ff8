// The SQL statement of a database expression, kept prepared from one execution to the next.
#pragma once

#include <cstdint>
#include <forward_list>
#include <vector>

#include "driver/framework/query/query.h"
#include "driver/framework/sql/cursor_calls.h"

namespace tarv::driver {

/// Failures leave `dbs_errno`, or a query error.
class qps_statement {
public:
    /// The query closes it when it is freed.
    qps_statement(qps_query& query, StatementKind kind, std::vector<qps_table*> tables, qp_node* where);

    /// Works out the variables. The statement is prepared again only when its text has to change: for another
    /// physical table, other permissions, or a variable of another type.
    [[nodiscard]] bool prepare();

    /// Whether the next prepare() will find that a table is in another company.
    bool has_moved() const;

    dbs_sql_cursor* cursor() const { return cursor_.get(); }
    bool close();

    qps_dbexpr expression;
    dbs_sql_request request;

private:
    void qs_dexpr_refresh_permissions();
    void qs_dexpr_touched_tables();
    bool compute_variables(uint32_t& shape);

    qps_query& query_;
    qp_node* conditions_;                          // without those of the permissions
    std::forward_list<qp_node> permission_nodes_;  // copies: several statements may read one table
    SqlCursorPtr cursor_;
    std::vector<const dbs_dd*> prepared_for_;  // one for each touched table
    std::vector<qps_bind_var*> computed_;
    uint32_t shape_ = 0;  // of those together, when the cursor was opened
};

}  // namespace tarv::driver
