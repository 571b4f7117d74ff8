/*
 * Keeps the plan's copies of condition chains, its row buffers and the flags for dumps, and ends
 * them with the views. Views are detached from their drivers before the pool that holds them is
 * reset, in release() as in the destructor.
 */
#include "db/classic/plan/query_plan.h"

#include "db/classic/eval/view_sessions.h"
#include "db/classic/plan/views.h"

namespace tarv::classic {

QueryPlan::~QueryPlan() {
    for (db_view* view : views) qc_dbv_view_detach(*view);
}

qp_node* QueryPlan::copy_chain(const qp_node* chain) {
    qp_node* first = nullptr;
    // `link` points at the place where the next copy belongs, so `first` and each `next` are
    // filled alike and the copied siblings never point back into the tree.
    for (qp_node** link = &first; chain; chain = chain->next, link = &(*link)->next) {
        *link = pool.make<qp_node>(*chain);
        (*link)->chain = copy_chain(chain->chain);
        state_.copies[chain] = *link;
    }
    return first;
}

const qp_node* QueryPlan::next_eval_of(const qp_node& node) const {
    const auto copy = state_.copies.find(&node);
    return copy != state_.copies.end() ? copy->second->next_eval : node.next_eval;
}

std::vector<char>& QueryPlan::row_of(const qp_table& table) {
    std::vector<char>& row = state_.table_rows.entry(table.number);
    if (row.empty()) row.resize(table.dd.int_len);
    return row;
}

uint32_t QueryPlan::table_flags(const qp_table& table) const {
    return table.flags | (view_of(table) ? uint32_t{kTablePlaced} : 0);
}

uint32_t QueryPlan::block_flags(const qp_select& block) const {
    return block.flags | (view_of(block) ? uint32_t{kSelectViewBuilt} : 0);
}

void QueryPlan::release() {
    for (db_view* view : views) qc_dbv_view_detach(*view);
    views.clear();
    eval_views.clear();
    has_row = false;
    state_ = {};
    pool.reset();
}

}  // namespace tarv::classic
