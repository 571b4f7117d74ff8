#pragma once

#include "db/classic/query_tree.h"

namespace tarv::classic {

/// Gives a block with ORDER BY its retry description. For "a, b desc" the condition is
/// (a > A or {a} = {A} and b < B) and the block's WHERE; when inclusive, b <= B.
void qc_generate_retry_cond(qp_select& block, bool inclusive);

}  // namespace tarv::classic
