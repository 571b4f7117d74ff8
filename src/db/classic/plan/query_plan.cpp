#include "db/classic/plan/query_plan.h"

#include "db/classic/eval/view_sessions.h"
#include "db/classic/plan/views.h"

namespace tarv::classic {

QueryPlan::~QueryPlan() {
    for (db_view* view : views) qc_dbv_view_detach(*view);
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
