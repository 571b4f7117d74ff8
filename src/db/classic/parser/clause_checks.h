// ORDER BY, GROUP BY and HAVING against the select list. An item that is refused is reported and left out.
#pragma once

#include <string>

#include "db/classic/query_tree.h"

namespace tarv::classic {

/// Adds an ORDER BY item: the name of a selected column, or the number of a written select part.
void qpc_order_item(qp_select& block, const std::string& item, bool descending);

void qpc_group_item(qp_select& block, const std::string& name);

/// Checks a block that has GROUP BY, or an aggregate in its select list.
void qpc_check_grouping(const qp_select& block);

/// The entry for an aggregate in a condition; null after an error. A count needs no column name.
qp_aggr* qpc_having_aggregate(qp_select& block, Aggregate kind, const std::string& column_name);

/// Checks a block's company-number conditions, and gives its averages the count that they need.
void qpc_finish_select(qp_select& block);

}  // namespace tarv::classic
