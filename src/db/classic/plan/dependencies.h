#pragma once

#include "db/classic/plan/table_order.h"

namespace tarv::classic {

/// Enters in the matrix on which tables the conditions of its block make a table depend, and which subqueries depend on
/// it.
void qp_tree_dependencies(qp_matrix& matrix, const qp_node* conditions, qp_table& table);

}  // namespace tarv::classic
