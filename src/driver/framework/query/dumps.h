// Pictures of queries and their plans, for the driver log. The callers test their trace bits.
#pragma once

#include "driver/framework/query/tree_walk.h"

namespace tarv::driver {

struct qps_search;

void qp_dump_query_header(qps_query& query);
void qp_dump_query(const qps_block& block, int level);

/// Which statements the main block runs.
void qp_dump_eval_plan(const qps_query& query);

/// How a chain is walked: along its next links, in the order of evaluation, or one node alone.
enum QpDumpMode : int { kDumpChain = 0, kDumpEvaluation = 1, kDumpOneNode = 2 };

/// Dumps the nodes from `chain` on, up to `stop`, which is not dumped, or to the end. In the order of evaluation, the
/// alternatives of an OR each show what is evaluated after them.
void qp_dump_plan(const qp_node* chain, const qp_node* stop, QpDumpMode mode, int level);
void qp_dump_condition(const qp_oper& condition, int level);
void qp_dump_value(const qp_value& value, int level);
void qp_dump_binding(const qps_column& use, int level);

/// The conditions before, in and after a statement.
void qp_dump_split(qp_arena& arena, const Conditions& before, const Conditions& inside, const Conditions& after);

/// What a statement selects: first for the block's result, and then for the driver's own conditions.
void qp_dump_outcols(const qps_search& search, size_t external_count);

}  // namespace tarv::driver
