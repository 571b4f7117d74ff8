// The rule-based cost model: where a condition belongs in the plan, and whether the database can evaluate it.
#pragma once

#include <cstdint>

#include "driver/framework/query/tree_walk.h"

namespace tarv::driver {

/// What a condition means for one table of the statement that is being planned.
enum CostClass : uint8_t {
    kCostKnown = 0,  // it needs no table that is still to be read
    kCostCompany = 1,
    kCostReference = 2,
    kCostUniqueKey = 3,  // also: it concerns another table of the statement
    kCostWholeKey = 4,
    kCostLeadingKey = 5,
    kCostScan = 6,
    kCostAfterFetch = 7,
    kCostLater = 8,  // it needs a table of a later statement
};

CostClass qs_operand_cost(const qp_operand* operand, const qps_table& table);

/// Sets the cost of every node, and sorts the conditions and their nested chains by it.
void qs_classify_chain(Conditions& conditions, const qps_table& table);

/// Whether the database can evaluate all of a condition, given the values that the driver can bind.
bool qs_database_evaluates(const qp_node& condition);
bool qs_database_evaluates(const qp_oper& condition);

/// Makes a condition fit for the database: the columns of placed tables, and the subqueries that the driver evaluates,
/// become variables. False when the database cannot evaluate it; it is still good for the driver then.
bool qs_hand_to_database(qp_arena& arena, qp_node& condition);

/// Whether the database can select a use as one value.
bool qs_database_computes(const qps_column& use);

}  // namespace tarv::driver
