#pragma once

#include <string>

#include "db/classic/query_tree.h"

namespace tarv::classic {

qp_selpart& qc_new_selpart(qp_query& query, qp_selpart::Kind kind, std::string name);

/// Also marks the part resolved and works out the shape of its values, from its column if it has one.
void qc_set_part_type(qp_selpart& part, ColumnType type, uint16_t length);

/// Resolves the select list of a block whose FROM list is known. "*", "t.*" and combined columns get parts for
/// their columns. The columns come to stand first, then the t.* parts, the delayed-lock parts and "*".
void complete_select1(qp_select& block);

}  // namespace tarv::classic
