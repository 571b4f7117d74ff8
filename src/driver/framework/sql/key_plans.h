#pragma once

#include "driver/framework/query/db_expression.h"

// SQL has no portable way to compare a composite key with a list of values. There are four ways to spell it out, which
// suit different optimisers; for (a, b) > (1, 2):
//
//   Nested      a > 1 OR a = 1 AND (b > 2)
//   Filter      a >= 1 AND NOT(a = 1 AND (b <= 2))
//   KeyStart    a >= 1 AND (a > 1 OR (b >= 2)) AND (a <> 1 OR b <> 2)
//   Iterative   one statement for a = 1 AND b > 2, and then another for a > 1

namespace tarv::driver {

enum class KeyPlan { kNone = 0, kNested = 1, kIterative = 2, kFilter = 3, kKeyStart = 5 };

/// From the resource `concat_expr` and the variable BETWEEN_EXPR.
struct PlanSettings {
    KeyPlan concat = KeyPlan::kFilter;
    KeyPlan fallback = KeyPlan::kFilter;  // where the iterative plan is wanted but does not apply
    KeyPlan between = KeyPlan::kFilter;
};

/// Read at the first call, and again after the process's state is forgotten.
PlanSettings& qdb_plan_settings();

/// The index in whose order a SELECT asks for its rows.
struct KeyOrder {
    qps_table* table = nullptr;
    const dbs_index* index = nullptr;  // null when there is none
    bool descending = false;
};

/// From the ORDER BY, or without one from a hint that names a single index.
KeyOrder qdb_order_index(const qps_select& select);

struct Iteration {
    const qp_oper* condition = nullptr;  // null when the statement does not iterate
    int32_t step = 1;
    int32_t steps = 0;  // known once the condition is written
};

/// The one condition over which the SELECT may iterate, or null.
const qp_oper* qdb_iterative_condition(const qps_select& select, const KeyOrder& order);

/// The plan for one bound of `condition`: a lower one is met by ascending rows.
KeyPlan qdb_choose_plan(const qp_oper& condition, bool is_lower_bound, const KeyOrder& order,
                        const Iteration& iteration, size_t equal_columns);

}  // namespace tarv::driver
