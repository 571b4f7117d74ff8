// Queries and their plans in the trace.
#pragma once

#include "db/classic/plan/views.h"

namespace tarv::classic {

/// With a plan, the records are shown as it has used them; without one, as the parse left them.
void qp_dump_query(const SqlId& query);
void qp_dump_query_body(const qp_select& block, int level, const QueryPlan* plan = nullptr);
void qp_dump_oper_chain(const qp_node* chain, int level, const QueryPlan* plan = nullptr);
void qp_dump_oper_body(const qp_oper& condition, int level, const QueryPlan* plan = nullptr);
void qp_dump_value(const qp_value& value);

/// "[STRING]" or "[NUMBER]" for a constant, the name proper of a column, and "??" for any other operand.
std::string qp_operand_kind_name(const qp_operand& operand);

/// The views, the newest first, each with its driver and its tables.
void qp_dump_distribution_plan(const SqlId& query);

/// What a view takes from the views before it.
void qp_dbv_dump_tables(const db_view& view);

}  // namespace tarv::classic
