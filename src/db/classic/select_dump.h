// Select lists in the trace.
#pragma once

#include "db/classic/plan/query_plan.h"

namespace tarv::classic {

/// With a plan, each part shows where the plan finds its value.
void qp_dump_select_list(const qp_select& block, int level, const QueryPlan* plan = nullptr);
void qp_dump_select_item(const qp_selpart& part, int level, const QueryPlan* plan = nullptr);

}  // namespace tarv::classic
