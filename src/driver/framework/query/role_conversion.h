// From the conditions of roles to those of a query.
#pragma once

#include "driver/framework/query/tree_walk.h"
#include "driver/framework/rows/roles.h"

namespace tarv::driver {

/// The entry's condition on a table, or its opposite. Null and logged when it is no condition or names a column that
/// the table lacks: a faulty condition only costs its role, and fails nothing.
qp_node* qs_perm_convert_condition(qps_table& table, const al_role_perm& entry, bool negated);

/// A condition that no row of the table satisfies.
qp_node* qs_perm_false_condition(qps_table& table);

}  // namespace tarv::driver
