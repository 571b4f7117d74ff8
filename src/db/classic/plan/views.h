// The records of a plan. They live in the query's plan pool.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/classic/plan/query_plan.h"
#include "db/classic/query_tree.h"
#include "db/query/view_message.h"
#include "db/query/view_sets.h"

namespace tarv {
struct dbc_session;
}

namespace tarv::classic {

struct SqlId;

/// A column of a view's rows.
struct qp_output {
    qp_colref* column = nullptr;  // none for a count or a row number
    QpFunction function = QpFunction::kNone;

    bool operator==(const qp_output&) const = default;
};

/// What a view takes from the current row of one view that is read before it.
struct qp_input_record {
    db_view* source = nullptr;
    std::vector<qp_colref*> columns;
    uint16_t rds_in = 0;   // in the input rows: a row number, which the columns follow
    uint16_t rds_out = 0;  // the output to which the driver hands that number on
};

/// What a driver has been told of a view.
struct DriverCopy {
    dbc_session* session = nullptr;
    const qp_driver* driver = nullptr;
    int32_t id = 0;  // 0 until the driver has the statement
    Compnr compnr = kNoCompnr;
    int32_t row_limit = 0;
    std::vector<uint32_t> hostvar_versions;
    bool started = false;  // it must be broken off before it can run again
};

/// Tables that one driver reads together, with the conditions that it evaluates; or an UPDATE or a DELETE.
struct db_view : qp_referent {
    enum class FetchState { kRestart = 2, kMoreRows = 3, kLastRows = 7, kFailed = 8 };

    db_view(SqlId& owner, qp_select& of) : query(owner), block(of) {}

    SqlId& query;
    qp_select& block;
    std::vector<qp_table*> tables;  // the block's own, and then those of the subqueries that the driver evaluates
    std::vector<qp_node*> conditions;
    std::vector<qpc_hostvar*> hostvars;
    std::vector<qp_select*> subqueries;  // those whose results the client sends
    std::vector<qp_input_record> inputs;
    std::vector<qp_output> outputs;
    bool restricted = false;  // it has one table, and is told for which companies to read it
    bool takes_grouping = false;
    bool takes_order = false;
    bool tests_existence = false;
    bool takes_row_limit = false;
    ViewSets sets;

    FetchState fetch_state = FetchState::kRestart;
    std::vector<int32_t> companies_left;  // of a restricted view, in this run
    DriverCopy remote;
    ViewRequest request;  // each request for the view is built in it, and its lists keep their room
};

/// A column of the rows that the client gathers.
struct qp_eval_output {
    qp_output output;
    qp_slot source;  // none for a count
};

/// How a block's rows are found: a chain of conditions and database views, and what the client does with its rows.
struct eval_view {
    enum class State { kReady, kRunning, kExhausted, kFailed };

    eval_view(QueryPlan& whole, qp_select& of) : query_plan(whole), block(of) {}

    QueryPlan& query_plan;  // that it is part of
    qp_select& block;
    qp_node* root = nullptr;  // an AND chain that ends with a kEndQuery leaf
    bool sorts = false;
    bool groups = false;
    std::vector<qp_eval_output> outputs;
    qp_rds* result = nullptr;  // without one, the rows are delivered as they are found
    std::vector<char> row;
    int32_t row_limit = 0;

    State state = State::kReady;
    int32_t delivered = 0;
    std::vector<const qp_node*> stack;  // the database views that have a current row

    // Of a subquery.
    QpCode use = QpCode::kNone;  // kIn, kExists, or kEqual for one value
    bool correlated = false;
    bool has_value = false;     // `value` holds for this execution
    qp_variable value;          // one value, a set, or 1 or 0
    qp_rds* members = nullptr;  // that set
};

}  // namespace tarv::classic
