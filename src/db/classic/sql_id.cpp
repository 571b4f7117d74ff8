#include "db/classic/sql_id.h"

#include <algorithm>

#include "db/classic/eval/view_sessions.h"
#include "db/classic/plan/views.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

/// Never destroyed, for exit handlers end sessions.
std::vector<SqlId*>& open_queries() {
    static auto& queries = *new std::vector<SqlId*>;
    return queries;
}

void forget_plan(qp_select& block) {
    block.view = nullptr;
    block.flags &= ~uint32_t{kSelectViewBuilt};
    for (qp_node& node : QpChain(block.retry ? block.retry->condition : block.where)) node.placed = false;
    for (qp_selpart* part : block.parts) part->slot = {};
    for (qp_table* table : block.tables) {
        table->view = nullptr;
        table->flags &= ~uint32_t{kTablePlaced};
        for (qp_colref* use : table->columns) use->slot = {};
        for (qp_aggr* entry : table->aggregates) entry->slot = {};
    }
}

}  // namespace

void FetchTimes::add(int32_t time, bool found_row) {
    total += time;
    longest = std::max(longest, time);
    if (found_row && rows++ == 0) first_row = time;
}

SqlId::SqlId(SqlBinder& caller, int32_t transaction, std::string_view source)
    : qp_query(caller, qp_next_query_id(), source),
      trans_id(transaction),
      stmt_id(qid),
      plan_pool(formatted("free_query: eval() linked to %d", pool.id())) {
    open_queries().push_back(this);
}

SqlId::~SqlId() {
    for (db_view* view : views) qc_dbv_view_detach(*view);
    std::erase(open_queries(), this);
}

qp_node* SqlId::conditions_of(const qp_select& block) const {
    return at_retry_point && block.retry ? block.retry->condition : block.where;
}

const std::vector<SqlId*>& qp_open_queries() {
    return open_queries();
}

uint32_t qp_next_query_id() {
    static uint32_t counter = 0;
    return ++counter;
}

void qp_release_plan(SqlId& query) {
    for (db_view* view : query.views) qc_dbv_view_detach(*view);
    query.views.clear();
    query.eval_views.clear();
    query.has_row = false;
    for (qp_select* block : query.blocks) forget_plan(*block);
    query.plan_pool.reset();
}

}  // namespace tarv::classic
