/*
 * Finds the rows of a block by backtracking. Following the condition chain pushes each database
 * view it meets on a stack; backtracking fetches the next row of the innermost view and pops those
 * that have run out. qp_view_step hands rows out directly if the plan has no result set; otherwise
 * its first call gathers, groups and sorts them all, and later calls read the set. Position, state
 * and row count live in the eval_view, so a plan serves one pass at a time and qp_view_restart
 * must come before another. Subqueries draw on the same steps.
 */
#include "db/classic/eval/block_rows.h"

#include <algorithm>

#include "db/classic/eval/client_source.h"
#include "db/classic/eval/view_rows.h"
#include "db/query/rds_grouping.h"
#include "db/query/rds_sorted.h"

namespace tarv::classic {
namespace {

using enum QpResult;
using State = eval_view::State;

// Valid just for a leaf whose operator is kDbView; follow_chain pushes no other nodes.
db_view& view_at(const qp_node& leaf) {
    return leaf.oper->first->as<db_view>();
}

/// Moves the innermost view that has another row on to it.
QpResult qp_view_backtrack(eval_view& plan) {
    // A view is popped only when it has no more rows; an error returns with it still on the stack.
    // With A and B stacked and B at its end, B goes, A moves on, and following the chain from A
    // pushes B again.
    for (; !plan.stack.empty(); plan.stack.pop_back()) {
        if (const QpResult fetched = qp_dbv_fetch(view_at(*plan.stack.back())); fetched != kNo) return fetched;
    }
    return kNo;
}

/// Follows the chain to its end. It stops with kNo at a condition that does not hold, and at a view, which it pushes.
QpResult follow_chain(eval_view& plan, const qp_node* node) {
    ClientSource source(plan.query_plan);
    // There is no test for null, so the chain must end in a kEndQuery leaf unless a condition
    // stops the walk earlier.
    for (;; node = node->next) {
        const QpCode op = node->is_leaf() ? node->oper->op : QpCode::kNone;
        if (op == QpCode::kEndQuery) return kYes;
        if (op == QpCode::kDbView) {
            // The view starts afresh for the current rows of the views before it. Returning kNo
            // then makes the backtracking fetch its first row.
            qc_dbv_reset_view(view_at(*node));
            plan.stack.push_back(node);
            return kNo;
        }
        const QpResult holds =
            node->is_leaf() ? eval_expression(source, *node->oper) : qp_eval_and_or(source, *node->chain);
        if (holds != kYes) return holds;
    }
}

/// Finds the next combination of the views' rows for which all conditions hold.
QpResult qp_view_next(eval_view& plan) {
    // The first call starts at the root; later ones start with kNo and so move on from the last
    // match. A plan without views therefore yields at most one row: the stack is empty on the
    // second call.
    QpResult result = std::exchange(plan.state, State::kRunning) == State::kReady ? follow_chain(plan, plan.root) : kNo;
    while (result == kNo) {
        result = qp_view_backtrack(plan);
        if (result != kYes) break;
        result = follow_chain(plan, plan.stack.back()->next);
    }
    return result;
}

/// A sum is wider than what it adds.
void copy_value(const qp_slot& source, const rds_column& column, Row row) {
    // Equal lengths are copied byte for byte; otherwise the value is read by its source type and
    // written anew in the column's form.
    if (source.bytes.size() == column.length()) {
        copy_bytes(source.bytes, column.bytes(row));
    } else if (is_real_type(source.type)) {
        rds_put_double(column, row, get_real(source.type, source.bytes));
    } else {
        rds_put_long(column, row, get_integer(source.type, source.bytes));
    }
}

void qp_view_build_row(eval_view& plan) {
    for (size_t i = 0; i < plan.outputs.size(); ++i) {
        const qp_slot& source = plan.outputs[i].source;
        rds_column& column = plan.result->columns[i];
        // A source without a state counts as a value, but its bytes in the row are left as they
        // were.
        column.state = source.state ? *source.state : RdsState::kValue;
        if (source.state && source.has_value()) copy_value(source, column, plan.row);
    }
}

bool store_row(eval_view& plan) {
    qp_view_build_row(plan);
    // Grouping goes before sorting: sums change until the last row is in, so groups are sorted
    // afterwards in qp_view_finish_group.
    if (plan.groups) return rds_insert_index(*plan.result, plan.row);
    return plan.sorts ? rds_insert_sorted(*plan.result, plan.row) : rds_put_row(*plan.result, plan.row);
}

std::vector<uint16_t> columns_with(const eval_view& plan, std::initializer_list<QpFunction> functions) {
    std::vector<uint16_t> columns;
    for (uint16_t column = 0; column < plan.outputs.size(); ++column) {
        if (std::ranges::count(functions, plan.outputs[column].output.function) > 0) columns.push_back(column);
    }
    return columns;
}

/// Turns sums into averages, and drops the groups that HAVING rejects.
bool finish_group_rows(eval_view& plan, std::span<const uint16_t> counts) {
    const std::vector<uint16_t> averages = columns_with(plan, {QpFunction::kAvgLong, QpFunction::kAvgDouble});
    const qp_node* const having = plan.block.having;
    if (averages.empty() && !having) return true;

    qp_rds& groups = *plan.result;
    ClientSource source(plan.query_plan);
    QpResult fetched;
    for (rds_rewind(groups); (fetched = rds_fetch_next(groups)) == kYes;) {
        // Averages are written back before HAVING is evaluated. They need a count column, since
        // counts.front() is read without a test.
        if (!averages.empty() && !(qp_rds_finish_avg(groups, averages, counts.front(), groups.row_buffer) &&
                                   rds_rewrite_current(groups, groups.row_buffer))) {
            return false;
        }
        const QpResult kept = having ? qp_eval_and_or(source, *having) : kYes;
        if (kept == kError) return false;
        // Rejected groups are marked during the walk and removed together by the compaction after
        // it.
        if (kept == kNo) rds_mark_current_deleted(groups);
    }
    rds_compact_index(groups);
    // The loop also ends on a failed fetch, which must not pass for the end of the set.
    return fetched == kNo;
}

bool qp_view_finish_group(eval_view& plan) {
    qp_rds& groups = *plan.result;
    const std::vector<uint16_t> counts = columns_with(plan, {QpFunction::kCount});
    // A count over no rows still has to give a row, so one that starts as zeros is inserted. If
    // any output is not a count, the set stays empty.
    if (groups.tot_entry == 0 && counts.size() == plan.outputs.size()) {
        std::ranges::fill(plan.row, 0);
        qp_view_build_row(plan);
        return rds_insert_at(groups, plan.row, 0);
    }
    return finish_group_rows(plan, counts) && (!plan.sorts || rds_sort_index(groups));
}

/// Gathers all rows in the result set.
bool qp_view_eval(eval_view& plan) {
    qp_rds& result = *plan.result;
    rds_clear_one(result);
    // A limit can stop the gathering early only if rows arrive in final form. With a limit of 10
    // and a sort, all rows are gathered and qp_view_step hands out the first 10; 0 means no limit.
    const int32_t wanted = plan.sorts || plan.groups ? 0 : plan.row_limit;
    while (wanted == 0 || result.tot_entry < wanted) {
        const QpResult found = qp_view_next(plan);
        if (found == kNo) break;
        if (found == kError || !store_row(plan)) return false;
    }
    if (plan.groups && !qp_view_finish_group(plan)) return false;
    rds_rewind(result);
    return true;
}

QpResult next_row(eval_view& plan) {
    if (!plan.result) return qp_view_next(plan);
    // Gathering sets the state to running through qp_view_next, so it happens once between
    // restarts.
    if (plan.state == State::kReady && !qp_view_eval(plan)) return kError;
    return rds_fetch_next(*plan.result);
}

qp_value selected_value(const eval_view& plan) {
    const qp_selpart& part = *plan.block.parts.front();
    return qp_slot_value(plan.query_plan.slot_of(part), part.column ? part.column->column : nullptr);
}

bool find_one_value(eval_view& plan) {
    QpResult found = qp_view_step(plan);
    // The value is taken before the second step, because that step moves the slots on. No row
    // gives null, and a second row is an error.
    plan.value.assign(found == kYes ? selected_value(plan) : qp_value::null());
    if (found == kYes) found = qp_view_step(plan);
    if (found == kYes) qp_error("Subquery should return just 1 result");
    return found == kNo;
}

bool find_members(eval_view& plan) {
    qp_rds& members = *plan.members;
    const rds_column& column = members.columns.front();
    std::vector<char> row(members.row_size);
    rds_clear_one(members);
    plan.value.assign(qp_value::of(members));
    QpResult found;
    while ((found = qp_view_step(plan)) == kYes) {
        const qp_value member = selected_value(plan);
        // Nulls are left out of the set. Numbers are all stored as doubles, so an integer 3 and a
        // real 3.0 are entered alike.
        if (member.is_null()) continue;
        if (member.kind == QpCode::kString) {
            put_text(row, member.text);
        } else {
            rds_put_double(column, row, get_dbl_value(member).value);
        }
        if (!rds_insert_distinct(members, row)) return false;
    }
    return found == kNo;
}

/// A driver that is asked whether there are rows may answer with a row that says no.
bool find_existence(eval_view& plan) {
    const QpResult found = qp_view_step(plan);
    const qp_slot& answer = plan.query_plan.slot_of(*plan.block.parts.front());
    // If the slot has no state, a row by itself means yes; otherwise its integer must also be
    // nonzero.
    const bool exists = found == kYes && (!answer.state || qp_slot_value(answer, nullptr).integer != 0);
    plan.value.assign(qp_value::of(exists ? 1 : 0));
    return found != kError;
}

}  // namespace

QpResult qp_view_step(eval_view& plan) {
    if (plan.state == State::kFailed) return kError;
    // The end and a failure both persist until a restart. Once the limit is reached, no further
    // row is looked for.
    if (plan.state == State::kExhausted || (plan.row_limit > 0 && plan.delivered == plan.row_limit)) return kNo;
    const QpResult result = next_row(plan);
    if (result == kYes) {
        ++plan.delivered;
    } else {
        plan.state = result == kNo ? State::kExhausted : State::kFailed;
    }
    return result;
}

void qp_view_restart(eval_view& plan) {
    plan.state = State::kReady;
    plan.delivered = 0;
    // The views themselves need no reset here, as follow_chain resets each one when it reaches it.
    plan.stack.clear();
    plan.has_value = false;
}

bool qp_subquery_evaluate(eval_view& plan) {
    if (plan.has_value) return true;
    qp_view_restart(plan);
    const auto find = plan.use == QpCode::kExists ? find_existence : plan.members ? find_members : find_one_value;
    if (!find(plan)) return false;
    // A correlated subquery is not marked as evaluated, so the next call runs it again for the new
    // outer rows.
    plan.has_value = !plan.correlated;
    return true;
}

}  // namespace tarv::classic
