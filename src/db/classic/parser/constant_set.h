#pragma once

#include <vector>

#include "db/classic/parser/scanner.h"
#include "db/classic/query_tree.h"

namespace tarv::classic {

/// The kSet operand of an IN list, in the type of the column or constant that is tested; null when that is
/// anything else, which is an error. An element that no value of that type can equal is left out, so the set may be
/// empty.
qp_operand* qc_constant_set(qp_arena& pool, const qp_operand& tested, const std::vector<const qpc_token*>& elements);

}  // namespace tarv::classic
