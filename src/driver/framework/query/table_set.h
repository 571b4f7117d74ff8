// The part of a plan that reads one set of tables: its statement, and the conditions before and after it.
#pragma once

#include <vector>

#include "driver/framework/query/tree_walk.h"

namespace tarv::driver {

/// A block whose plan is being built.
struct BlockPlan {
    qps_block& block;
    std::vector<qps_table*> pending;
    Conditions remaining;  // they need a pending table
    Conditions steps = {};

    // Who evaluates the conditions that have found their place.
    Conditions in_driver = {};
    Conditions in_database = {};
};

/// Adds the steps that read the tables, which are no longer pending, and places them. The block's first set also
/// settles who groups and who sorts. False after a query error.
[[nodiscard]] bool qs_dexpr_build(BlockPlan& plan, std::vector<qps_table*> tables);

}  // namespace tarv::driver
