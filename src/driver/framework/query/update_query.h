// UPDATE and DELETE queries. The database carries one out as a single statement, or it is refused.
#pragma once

#include <string>

#include "driver/framework/query/statement.h"

namespace tarv::driver {

struct qps_update_dbexpr {
    qps_update_dbexpr(qps_query& query, StatementKind kind, qp_node* where)
        : statement(query, kind, query.main->tables, where) {}

    qps_statement statement;
    qdb_var_list values;
    std::string row;  // the new values, one after the other
};

/// Executes a query that has its tree, and leaves it ready or failed. No row changed is error 111.
void qs_exec_update(qps_query& query);

[[nodiscard]] bool break_update_query(qps_query& query);
void close_update_query(qps_query& query);

}  // namespace tarv::driver
