// The plan of a block, and how it is walked.
//
// A view is a chain of steps. Some generate: a search its rows, a company condition its companies, a view within the
// view whatever that delivers. The others only test. When a step fails, the last generator before it is asked for its
// next; one that has no more starts anew when it is reached again.
#pragma once

#include <string>
#include <vector>

#include "driver/framework/query/tree_walk.h"

namespace tarv::driver {

/// The referent of a kTableView operand.
struct qp_table_view : qp_referent {
    qp_node* expression = nullptr;
    qps_table* table = nullptr;  // the first that it reads; none for the top view of a block
    std::vector<qp_node*> steps;
    bool running = false;

    /// When it finds no row of `table`, it delivers one that stands in for it.
    bool optional = false;
    bool matched = false;
    bool stood_in = false;

    /// In a union the steps are alternatives, and a row that an earlier one delivered is passed over.
    std::vector<qps_column*> key;
    qp_rds* keys_seen = nullptr;
    std::string key_row;
    size_t branch = 0;
};

qp_table_view& qp_new_view(qp_arena& arena, qps_table* table, const Conditions& steps);

/// `key` tells the rows of the branches apart. Null after a query error.
qp_table_view* qp_new_union(qp_arena& arena, qps_table& table, const Conditions& branches,
                            std::vector<qps_column*> key);

/// The step that is the view.
qp_node* qp_view_leaf(qp_arena& arena, qp_table_view& view);

/// Loads the next row into the column uses.
QpResult qp_eval_next(qp_table_view& view);

/// The next of what a generating step's operator makes: a search its rows, a company condition its companies, a view
/// whatever that delivers.
QpResult qp_eval_generator(qp_oper& generator);

/// The same for a block, grouped, sorted and within its row limit. After kNo it stays at its end until it is reset.
QpResult qp_eval_next(qps_block& block);

// These go on after a failure, which leaves `dbs_errno`.
bool qp_reset_view(qp_table_view& view);
bool qp_reset_top_view(qps_block& block);
bool qs_reset_evaluation(qps_query& query);

}  // namespace tarv::driver
