#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/classic/plan/query_plan.h"
#include "db/classic/plan/table_order.h"
#include "db/classic/query.h"
#include "db/query/query_ids.h"

namespace tarv::classic {

/// In milliseconds.
struct FetchTimes {
    int32_t first_row = 0;
    int32_t longest = 0;
    int32_t total = 0;
    int32_t rows = 0;

    void add(int32_t time, bool found_row);
};

/// A select part that delivers a value or a record for each row, as it was when the parts were bound.
struct qp_delivery {
    const qp_selpart* part;
    SqlOutput output;       // a column part's shape; each row gives the bytes
    bool into_row = false;  // the column's bytes also go into its table's row, for a record that takes the whole row
    SqlBytesPlace place;    // where the variable takes a column's bytes as they are, if it has such a place
};

/// A statement from its parse to its close. Destroying it gives up its views at the drivers.
struct SqlId : qp_query {
    enum class Status { kParsing = 0, kParsed = 2, kExecuted = 3, kFetching = 4, kBrokenOff = 7 };

    SqlId(SqlBinder& caller, int32_t transaction, std::string_view source);
    ~SqlId() override;

    /// The conditions that a block is planned by: while the query goes on from its retry point, that one's too.
    qp_node* conditions_of(const qp_select& block) const;

    int32_t trans_id;
    uint32_t stmt_id;
    std::string text;  // empty when it is not kept
    Status status = Status::kParsing;
    int32_t rds_full = 0;  // the rows of one answer; 0 for the driver's default
    int32_t timeout = 0;   // in seconds; 0 for none
    std::optional<qp_matrix> matrix;
    bool parts_bound = false;  // every select part has its variable or record, until SqlSelectBind gives one anew
    std::vector<qp_delivery> deliveries;  // in the order of the select list, while the parts are bound

    QueryPlan plan;

    // The execution.
    Compnr compnr = kNoCompnr;
    std::array<char, sizeof(Compnr)> compnr_bytes{};  // as in a row
    int64_t deadline = 0;
    bool retry_point_saved = false;  // since the last execution or retry
    bool at_retry_point = false;     // the plan is that of the retry condition
    std::optional<FetchTimes> times;
    std::string filler;  // stands in for a column without value
};

/// The statements that exist, oldest first.
const std::vector<SqlId*>& qp_open_queries();

}  // namespace tarv::classic
