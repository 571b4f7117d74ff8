// How the user's roles restrict the rows that a query sees. Where they say the same for every company, their condition
// becomes part of the WHERE clause. Any other table is checked row by row, and so is the optional end of a reference,
// where a hidden row is a missing one.
#pragma once

#include <map>

#include "driver/framework/query/tree_walk.h"

namespace tarv::driver {

/// The check of one table; the referent of both operands of a kPermissionOper condition.
struct qps_permission : qp_referent {
    /// What the roles allow in one logical company.
    struct Grant {
        bool access = false;
        qp_node* condition = nullptr;     // none: every row
        qp_node* for_database = nullptr;  // an AND node that keeps the other rows out of the statement
    };

    explicit qps_permission(qps_table& table) : table(table) {}

    qps_table& table;
    std::map<int, Grant> grants;
    const Grant* current = nullptr;
    const dbs_dd* current_for = nullptr;
};

/// Adds the conditions that hold for every company, and gives the other tables their checks.
void qs_perm_add_static_expressions(qps_query& query);

/// Makes the check that of the table's present company.
const qps_permission::Grant& qs_perm_table_expression(qps_permission& permission);

/// The step that checks each row.
qp_node* qs_perm_check_leaf(qp_arena& arena, qps_permission& permission);
QpResult qs_perm_check_eval(qps_permission& permission);

/// Adds every column that a condition of any role on the table names.
void qs_perm_collect_columns(qps_table& table, ColumnUses& uses);

enum class UpdatePermission { kNone = 0, kRestricted = 1, kGranted = 2 };

/// Whether an UPDATE or DELETE may be left to the database: kRestricted when each role that allows it also has rows
/// that it only lets be read.
UpdatePermission qs_update_permission(const qps_query& query);

}  // namespace tarv::driver
