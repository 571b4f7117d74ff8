// The result data sets of views and of query results.
#pragma once

#include <memory>
#include <span>

#include "db/query/rds.h"
#include "db/query/view_statement.h"

namespace tarv {

struct ViewSets {
    std::unique_ptr<qp_rds> outputs;  // column i holds output i
    std::unique_ptr<qp_rds> inputs;   // by the positions of the inputs and mappings; null without any
};

/// The packed sets in which a statement's rows travel, the same for client and driver. Nothing when a row
/// would be too long.
std::optional<ViewSets> rds_open_view_sets(const ViewStatement& statement);

/// A column of a result that a query processor gathers itself.
struct QueryOutput {
    QpFunction function;
    rds_column layout;
};

/// A set for such a result. When `grouped`, it is to be filled by rds_insert_index(): the outputs without a
/// function are the group's key.
std::unique_ptr<qp_rds> rds_open_query_output(std::span<const QueryOutput> outputs, uint32_t flags, bool grouped,
                                              RdsKeys sort_keys);

}  // namespace tarv
