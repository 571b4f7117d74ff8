// Conditions on the pseudo column _compnr, which choose the companies whose copies of a table are read.
#pragma once

#include "db/classic/query_tree.h"

namespace tarv::classic {

/// Makes a condition on a table's _compnr a kCompnr condition of that table; any other stays as it is.
/// False after an error.
bool qpc_compnr_condition(qp_arena& pool, qp_oper& condition);

/// Checks that whichever way the block's WHERE holds, it names the companies of a table exactly once.
bool qp_tree_check_compnr(const qp_select& block);

}  // namespace tarv::classic
