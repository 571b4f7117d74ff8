// Select lists in the trace.
#pragma once

#include "db/classic/query_tree.h"

namespace tarv::classic {

void qp_dump_select_list(const qp_select& block, int level);
void qp_dump_select_item(const qp_selpart& part, int level);

}  // namespace tarv::classic
