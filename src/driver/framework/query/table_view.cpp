/*
 * Walks a plan and delivers its rows one at a time. A block asks its total set or its top view; a
 * view goes through its steps as a chain with backtracking or, if it has `keys_seen`, as a union
 * without duplicates. A step can be a view again, which makes the walk recursive. The position is
 * kept in the views, searches and company specifications themselves, so a plan supports one walk
 * at a time and has to be reset to start over before its end.
 */
#include "driver/framework/query/table_view.h"

#include "db/query/rds_sorted.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/evaluation.h"
#include "driver/framework/query/references.h"
#include "driver/framework/query/search.h"
#include "driver/framework/query/total_set.h"

namespace tarv::driver {
namespace {

using enum QpResult;

// A step that is not recognised here is tested once and not asked for more. An operator added here
// also needs its case in `qp_eval_generator` and `reset_step`.
bool generates(const qp_node& step) {
    if (!step.is_leaf()) return false;
    return step.oper->op == QpCode::kSearch || step.oper->op == QpCode::kDbView || step.oper->op == QpCode::kCompnr;
}

/// A generating step is asked for its next straight, each time a row is sought, unless the evaluation trace is to
/// show it: the evaluator would only hand it back.
QpResult evaluate(const qp_node& step) {
    if (generates(step) && !qp_tracing(kQpTraceEvaluation)) return qp_eval_generator(*step.oper);
    return step.is_leaf() ? eval_expression(qs_eval_source(), *step.oper)
                          : qp_eval_and_or(qs_eval_source(), *step.chain);
}

// `passed` counts the steps that hold. With search A, test t and search B, where t fails on A's
// first row, the walk goes A, t, A, t, B and delivers. The next call starts behind B and asks B
// again; once B and A have no more, `running` is cleared and a further call begins at the front.
QpResult next_in_chain(qp_table_view& view) {
    const std::vector<qp_node*>& steps = view.steps;
    // One generating step, as a block's view and the view of one table have: its next row is the view's.
    if (steps.size() == 1 && generates(*steps.front())) {
        const QpResult result = evaluate(*steps.front());
        view.running = result != kNo;
        return result;
    }
    size_t passed = view.running ? steps.size() : 0;
    bool backwards = view.running;
    view.running = true;
    for (;;) {
        if (backwards) {
            do {
                // No generator is left to go back to. A chain of mere tests ends here on its
                // second call, so it delivers once.
                if (passed == 0) {
                    view.running = false;
                    return kNo;
                }
            } while (!generates(*steps[--passed]));
        } else if (passed == steps.size()) {
            return kYes;
        }
        const QpResult result = evaluate(*steps[passed]);
        if (result == kError) return kError;
        backwards = result == kNo;
        if (!backwards) ++passed;
    }
}

/// Whether the row was delivered before; otherwise it is remembered.
QpResult qs_dup_seen(qp_table_view& view) {
    qp_rds& seen = *view.keys_seen;
    for (size_t i = 0; i < view.key.size(); ++i) qs_copy_value(*view.key[i], seen.columns[i], view.key_row);
    // A known key leaves the number of entries as it was: from 3 entries, a new key leads to 4 and
    // kNo, a known one stays at 3 and gives kYes.
    const int32_t known = seen.tot_entry;
    return rds_insert_distinct(seen, view.key_row) ? yes_if(seen.tot_entry == known) : kError;
}

// The keys have to go as well, or the next run would take its rows for duplicates of this one's.
void end_union(qp_table_view& view) {
    view.branch = 0;
    rds_clear_one(*view.keys_seen);
}

QpResult next_in_union(qp_table_view& view) {
    while (view.branch < view.steps.size()) {
        // After a duplicate the same branch is asked again; `branch` moves on when it has no more.
        const QpResult next = evaluate(*view.steps[view.branch]);
        if (next == kError) return kError;
        if (next == kNo) {
            ++view.branch;
        } else if (const QpResult seen = qs_dup_seen(view); seen != kYes) {
            return seen == kNo ? kYes : kError;
        }
    }
    end_union(view);
    return kNo;
}

QpResult next_found(qp_table_view& view) {
    return view.keys_seen ? next_in_union(view) : next_in_chain(view);
}

// Tests hold no position. An inner view resets its own steps in turn, and a company specification
// starts over once it is not running.
bool reset_step(const qp_node& step) {
    if (!generates(step)) return true;
    const qp_oper& generator = *step.oper;
    if (generator.op == QpCode::kSearch) return qs_dexpr_break(generator.first->as<qps_search>());
    if (generator.op == QpCode::kDbView) return qp_reset_view(generator.first->as<qp_table_view>());
    generator.second->as<qps_compnr_spec>().running = false;
    return true;
}

}  // namespace

qp_table_view& qp_new_view(qp_arena& arena, qps_table* table, const Conditions& steps) {
    auto& view = *arena.make<qp_table_view>();
    view.table = table;
    view.expression = qs_chain_of(arena, steps);
    for (qp_node& step : QpChain(view.expression)) view.steps.push_back(&step);
    // Added after `steps` was filled, so this leaf belongs to the expression but not to the steps
    // that are walked. A view without a table needs at least one step.
    if (!table) view.steps.back()->next = qp_new_leaf(arena);
    qp_set_next_eval(view.expression, nullptr);
    return view;
}

qp_table_view* qp_new_union(qp_arena& arena, qps_table& table, const Conditions& branches,
                            std::vector<qps_column*> key) {
    qp_table_view& view = qp_new_view(arena, &table, branches);
    for (qp_node* branch : view.steps) branch->connective = QpConnective::kUnion;
    // `qp_new_view` did this while the branches were still connected by AND, so it is repeated for
    // the new connective.
    qp_set_next_eval(view.expression, nullptr);

    // Compared as bytes: keys that the collation takes for equal are still different rows.
    std::vector<rds_column> columns;
    for (const qps_column* use : key) {
        columns.push_back(use->layout);
        if (columns.back().type >= RdsType::kText) columns.back().type = RdsType::kRaw;
    }
    view.key = std::move(key);
    view.keys_seen = arena.adopt(rds_open(std::move(columns), kRdsSorted));
    if (!view.keys_seen) return nullptr;
    view.key_row.resize(view.keys_seen->row_size);
    return &view;
}

qp_node* qp_view_leaf(qp_arena& arena, qp_table_view& view) {
    return qp_new_leaf(arena, {qp_new_operand(arena, QpCode::kTableView, view), nullptr, QpCode::kDbView});
}

QpResult qp_eval_next(qp_table_view& view) {
    if (!view.optional) return next_found(view);
    if (std::exchange(view.stood_in, false)) return kNo;
    const QpResult next = next_found(view);
    if (std::exchange(view.matched, next == kYes) || next != kNo) return next;
    view.stood_in = true;
    return qs_perm_unref_columns(*view.table) ? kYes : kError;
}

QpResult qp_eval_generator(qp_oper& generator) {
    switch (generator.op) {
        case QpCode::kDbView: return qp_eval_next(generator.first->as<qp_table_view>());
        case QpCode::kSearch: return qs_dexpr_execute(generator.first->as<qps_search>());
        default: return qp_eval_compnr_spec(generator);
    }
}

QpResult qp_eval_next(qps_block& block) {
    if (block.finished) return kNo;
    const QpResult next = block.total_set ? block.total_set->next() : qp_eval_next(*block.top);
    // With a limit of 2 the second row still returns kYes, and the next call kNo without touching
    // the plan. A limit of 0 does not stop the first row, as the count is raised before the
    // comparison. An error finishes the block too, so a half-filled total set is not asked again
    // before a reset.
    block.finished = next != kYes || ++block.rows_delivered == block.row_limit;
    return next;
}

bool qp_reset_view(qp_table_view& view) {
    view.running = view.matched = view.stood_in = false;
    if (view.keys_seen) end_union(view);
    bool all_well = true;
    // `&=` does not short-circuit, so the remaining steps are reset even after one has failed.
    for (const qp_node* step : view.steps) all_well &= reset_step(*step);
    return all_well;
}

bool qp_reset_top_view(qps_block& block) {
    block.finished = false;
    block.rows_delivered = 0;
    if (block.total_set) block.total_set->reset();
    return !block.top || qp_reset_view(*block.top);
}

bool qs_reset_evaluation(qps_query& query) {
    bool all_well = true;
    for (qps_block* block : query.blocks) {
        block->evaluated = false;
        all_well &= qp_reset_top_view(*block);
    }
    return all_well;
}

}  // namespace tarv::driver
