/*
 * Keeps the register of open statements and the timing of their fetches. A statement enters the
 * register at the end of its constructor and leaves it in its destructor, so the order is that of
 * creation.
 */
#include "db/classic/sql_id.h"

#include <algorithm>

#include "util/strings.h"

namespace tarv::classic {
namespace {

/// Never destroyed, for exit handlers end sessions.
std::vector<SqlId*>& open_queries() {
    static auto& queries = *new std::vector<SqlId*>;
    return queries;
}

}  // namespace

void FetchTimes::add(int32_t time, bool found_row) {
    total += time;
    longest = std::max(longest, time);
    // Fetches of 40 ms without a row and 30 ms with one give a first_row of 30, a longest of 40
    // and a total of 70.
    if (found_row && rows++ == 0) first_row = time;
}

SqlId::SqlId(SqlBinder& caller, int32_t transaction, std::string_view source)
    : qp_query(caller, qp_next_query_id(), source),
      trans_id(transaction),
      stmt_id(qid),
      plan(formatted("free_query: eval() linked to %d", pool.id())) {
    open_queries().push_back(this);
}

SqlId::~SqlId() {
    plan.release();
    std::erase(open_queries(), this);
}

qp_node* SqlId::conditions_of(const qp_select& block) const {
    return at_retry_point && block.retry ? block.retry->condition : block.where;
}

const std::vector<SqlId*>& qp_open_queries() {
    return open_queries();
}

}  // namespace tarv::classic
