/*
 * Splits a query block into views, each read by one driver, and a chain of steps that the client
 * evaluates between them. BlockPlanner alternates: conditions whose tables already have a view go
 * to the client's chain, then the next tables are picked, the new view takes what its driver can
 * evaluate, and the view is appended as a step itself. Subqueries that the driver cannot take
 * along are planned by recursion through qp_build_plan before the step that uses them is finished.
 * Placements are recorded in query.plan, so a condition that is placed once is passed over later.
 * UPDATE and DELETE get one view, which must take every condition.
 */
#include "db/classic/plan/planner.h"

#include <algorithm>
#include <ranges>

#include "db/classic/dump.h"
#include "db/classic/plan/condition_walk.h"
#include "db/classic/plan/drivers.h"
#include "db/classic/plan/view_columns.h"
#include "db/classic/sql_id.h"
#include "db/common/errors.h"

namespace tarv::classic {
namespace {

using enum QpCode;

// Declared ahead because the planning is recursive: BlockPlanner prepares subqueries, and
// qp_prepare_subquery plans each of them with a BlockPlanner of its own.
bool qp_build_plan(SqlId& query, qp_select& block, QpCode use);

bool holds(const db_view& view, const qp_table& table) {
    return std::ranges::find(view.tables, &table) != view.tables.end();
}

/// Whether a node names the table's companies in a way that needs more than the table's own view.
bool names_companies_with_others(const qp_node& node, const qp_table& table) {
    bool names_them = false;
    for_each_condition(node, [&](const qp_oper& condition) {
        names_them = names_them || (condition.op == kCompnr && condition.first->referent == &table);
    });
    if (!names_them) return false;
    // A single condition counts only through its subquery. A chain of several also counts when any
    // part of it mentions a different table, because its members cannot be split between two
    // evaluators.
    if (node.is_leaf()) return subquery_of(*node.oper) != nullptr;
    bool has_subquery = false;
    for_each_condition(node, [&](const qp_oper& condition) { has_subquery = has_subquery || subquery_of(condition); });
    return has_subquery || mentions_table(node, [&](const qp_table& other) { return &other != &table; });
}

/// Whether the client must work out the table's companies, and have it read alone for each driver that holds some.
bool needs_company_list(const qp_table& table) {
    if (qp_is_any_driver(table.driver)) return true;
    if (!table.has(kTableCompnrSpec)) return false;
    for (const qp_node& node : QpChain(table.block.where)) {
        if (names_companies_with_others(node, table)) return true;
    }
    return false;
}

/// An input row has room for one plain value of each column.
bool can_be_input(const qpd_column& column) {
    return column.dept == 1 && column.type != QDM_RAW;
}

// The use decides how the subquery's plan may be simplified: kExists turns grouping off and lets a
// view merely test for a row. Negated forms share the use of the positive ones, so the caller has
// to apply the negation itself.
QpCode subquery_use(const qp_oper& condition) {
    if (condition.op == kExists || condition.op == kNotExists) return kExists;
    return condition.op == kIn || condition.op == kNotIn || condition.op == kCompnr ? kIn : kEqual;
}

/// Gives the condition's subquery a plan of its own, unless it has none or that is done.
bool qp_prepare_subquery(SqlId& query, const qp_oper& condition) {
    qp_select* subquery = subquery_of(condition);
    // Three cases give true: no subquery, a subquery that already has a view, and one planned
    // successfully now. The order of the tests keeps a subquery from being planned twice.
    return !subquery || query.plan.view_of(*subquery) || qp_build_plan(query, *subquery, subquery_use(condition));
}

bool qp_subquery_same_driver(const db_view& view, const qp_select& subquery) {
    const qp_driver* const driver = view.tables.front()->driver;
    const auto fits = [&](const qp_table* table) { return table->driver == driver && !needs_company_list(*table); };
    // A restricted view never takes a subquery along, and neither does one whose subquery already
    // has its own plan. Otherwise each table within the subquery, at any depth that tables_within
    // gives, must have the driver of the view's first table and need no company list.
    const bool same =
        !view.restricted && !view.query.plan.view_of(subquery) && std::ranges::all_of(tables_within(subquery), fits);
    if (qp_tracing(kQpTracePlanner)) {
        qp_log(0, "Check if subquery operates on same driver .. .. %s\n", same ? "ok" : "not ok");
    }
    return same;
}

/// Whether every table that the node needs, apart from those of its own subqueries, has a row by the time that
/// `view` is read. Without a view: after the views so far.
bool is_available(const QueryPlan& plan, const qp_node& node, const qp_select& block, const db_view* view) {
    return !mentions_table(node, [&](const qp_table& table) {
        // Only tables of this block or of an enclosing one are waited for. A table of a subquery
        // inside the node lies in a deeper block, so it does not hold the node back.
        return is_within(block, table.block) && !plan.view_of(table) && !(view && holds(*view, table));
    });
}

bool inputs_can_be_sent(const QueryPlan& plan, const qp_node& node) {
    bool can = true;
    do_on_node(node, [&](const qp_operand& operand) {
        if (operand.type != kColumn) return true;
        const auto& use = operand.as<qp_colref>();
        // Only columns of tables that already have a view are tested, since those values must be
        // sent to the driver as inputs. The tables of the view being built are not placed yet, so
        // their columns pass here whatever their type.
        return can = can && (!plan.view_of(use.table) || can_be_input(*use.column));
    });
    return can;
}

/// The conditions under a node that hold a subquery, by who evaluates it.
struct Subqueries {
    std::vector<const qp_oper*> by_driver;
    std::vector<const qp_oper*> by_client;
};

/// Nothing when the view cannot evaluate the node: the client can send the result of a subquery only when that is the
/// same for all rows of the view.
std::optional<Subqueries> qp_tree_view_evaluable(const qp_node& node, const db_view& view) {
    const QueryPlan& plan = view.query.plan;
    if (!is_available(plan, node, view.block, &view) || !inputs_can_be_sent(plan, node)) return std::nullopt;
    Subqueries subqueries;
    bool evaluable = true;
    for_each_condition(node, [&](const qp_oper& condition) {
        const qp_select* subquery = subquery_of(condition);
        if (!subquery) return;
        if (qp_subquery_same_driver(view, *subquery)) return subqueries.by_driver.push_back(&condition);
        subqueries.by_client.push_back(&condition);
        // A subquery that the client runs gives one result for the whole view, so it may not
        // mention a table of the view. With table a in the view and b at another driver, a
        // condition on a.x whose subquery filters b by a.y is refused here, and the client
        // evaluates it after the view has delivered a row. An existence test is refused even when
        // it is independent of the view.
        evaluable = evaluable && subquery_use(condition) != kExists &&
                    !mentions_table(condition.second, [&](const qp_table& table) { return holds(view, table); });
    });
    return evaluable ? std::optional(subqueries) : std::nullopt;
}

/// Gives a view whose own tables are chosen the conditions that its driver can evaluate, with their subqueries.
bool qp_tree_take_conditions(db_view& view) {
    SqlId& query = view.query;
    // The company subqueries of a restricted view are planned first, whether or not the conditions
    // that hold them are taken by the view below.
    if (view.restricted) {
        for (const qpc_compnr_spec* spec : view.tables.front()->compnr_specs) {
            if (!qp_prepare_subquery(query, *spec->condition)) return false;
        }
    }
    for (qp_node& node : QpChain(query.conditions_of(view.block))) {
        // A node that an earlier view or the client has taken is skipped, so a condition is
        // evaluated in one place. Nodes refused here stay unplaced and are offered again to the
        // client after this view.
        const auto subqueries = query.plan.is_placed(node) ? std::nullopt : qp_tree_view_evaluable(node, view);
        if (!subqueries) continue;
        query.plan.place(node);
        view.conditions.push_back(&node);
        for (const qp_oper* condition : subqueries->by_client) {
            if (!qp_prepare_subquery(query, *condition)) return false;
        }
        for (const qp_oper* condition : subqueries->by_driver) {
            // The tables of a subquery that the driver evaluates join the view, so that place()
            // marks them as read by it too. They are added at the end, which leaves the first
            // table, and with it the view's driver, as it was.
            std::ranges::copy(tables_within(*subquery_of(*condition)), std::back_inserter(view.tables));
        }
    }
    return true;
}

bool all_conditions_placed(const db_view& view) {
    for (const qp_node& node : QpChain(view.query.conditions_of(view.block))) {
        if (!view.query.plan.is_placed(node)) return false;
    }
    return true;
}

// Must run after the view has taken its conditions, because inputs_can_be_sent treats any placed
// table as a source of inputs. The position in `views` follows from when this is called: views of
// subqueries prepared earlier come first.
void place(db_view& view) {
    for (const qp_table* table : view.tables) view.query.plan.place(*table, view);
    view.query.plan.views.push_back(&view);
}

bool traced_decision(bool by_view, const char* clause, const char* client_text) {
    if (qp_tracing(kQpTracePlanner)) {
        qp_log(0, "Try to eliminatie %s:\n-> %s %s\n", clause, clause, by_view ? "done by db_view" : client_text);
    }
    return by_view;
}

class BlockPlanner {
public:
    BlockPlanner(SqlId& query, qp_select& block, QpCode use)
        : query_(query), block_(block), plan_(*query.plan.pool.make<eval_view>(query.plan, block)) {
        plan_.use = use;
        // The block is correlated when its conditions mention a table that lies outside it. The
        // walk looks only until the first such table is found.
        do_on_conditions(block.where, [&](const qp_operand& operand) {
            const qp_table* table = qp_operand_table(operand);
            plan_.correlated = plan_.correlated || (table && !is_within(table->block, block));
            return !plan_.correlated;
        });
    }

    bool build() {
        // The block is registered before anything is planned under it. As a result eval_views
        // lists an outer block before its subqueries, whereas `views` lists the views of a
        // prepared subquery before the view that needed them.
        query_.plan.set_view(block_, plan_);
        query_.plan.eval_views.push_back(&plan_);
        // A count of no rows is still a row, so nothing may keep the driver from being asked for it.
        if (!(is_grouped() && block_.group_by.empty()) && !place_client_conditions()) return false;
        while (db_view* view = qp_view_tables()) {
            // Each round may make more client conditions available, so they are placed directly
            // behind the view that supplied the last table they need. Checking them there saves
            // reading later views for rows that fail.
            if (!complete(*view) || !place_client_conditions()) return false;
        }
        // An empty leaf ends the chain, and only then are the next_eval links set, since they
        // depend on the complete chain.
        append(qp_new_leaf(query_.plan.pool));
        qp_set_next_eval(plan_.root, nullptr);

        // The client does just what the first view did not take over. Both flags rest on
        // decide_on_first, which has run by now because the block's first table led to a view.
        plan_.groups = is_grouped() && !first_view_->takes_grouping;
        plan_.sorts = !block_.order_by.empty() && !first_view_->takes_order;
        if (!qp_eval_outputs(query_, plan_, *first_view_)) return false;
        // A row limit is passed on only for the top block, and only when no row can be dropped,
        // combined or multiplied after the first view.
        first_view_->takes_row_limit = !block_.parent && !plan_.result && first_view_is_last_;
        trace_chain();
        return true;
    }

private:
    bool is_grouped() const { return block_.has(kSelectGrouped) && plan_.use != kExists; }

    void trace_chain() const {
        if (!qp_tracing(kQpTraceChain)) return;
        qp_log(0, "Expression Tree (QID : %u):\n", query_.qid);
        qp_dump_oper_chain(plan_.root, 0, &query_.plan);
        qp_log(0, "-- End of Tree --\n");
    }

    void append(qp_node* node) {
        *(last_ ? &last_->next : &plan_.root) = node;
        last_ = node;
    }

    bool place_client_conditions() {
        bool prepared = true;
        for (qp_node& node : QpChain(query_.conditions_of(block_))) {
            if (query_.plan.is_placed(node) || !is_available(query_.plan, node, block_, nullptr)) continue;
            query_.plan.place(node);
            for_each_condition(
                node, [&](const qp_oper& condition) { prepared = prepared && qp_prepare_subquery(query_, condition); });
            // The condition is copied because append() rewrites `next`, and the parse tree must
            // stay as it was for a later plan. The wrapper takes the copied chain under the node,
            // and the node's own condition is set separately for a leaf.
            qp_node* copy = qp_wrap_node(query_.plan.pool, query_.plan.copy_chain(node.chain));
            copy->oper = node.oper;
            append(copy);
        }
        return prepared;
    }

    /// A view of the tables that come next and that one driver reads: it goes on to a further step only when it has
    /// all of those before. Null when no table is left.
    db_view* qp_view_tables() {
        std::vector<qp_table*> left;
        std::ranges::copy_if(block_.tables, std::back_inserter(left),
                             [&](const qp_table* t) { return !query_.plan.view_of(*t); });
        if (left.empty()) return nullptr;
        // The sort is stable, so tables that share a step keep the order they have in the block.
        std::ranges::stable_sort(left, {}, &qp_table::step);

        auto* view = query_.plan.pool.make<db_view>(query_, block_);
        view->tables = {left.front()};
        view->restricted = needs_company_list(*left.front());
        if (view->restricted) return view;
        std::optional<int16_t> last_step;
        for (qp_table* table : left | std::views::drop(1)) {
            // Once a table is left out, later steps may depend on it, so only tables of its own
            // step can still join. Take A (step 1, driver X), B (1, Y), C (1, X) and D (2, X): B
            // sets last_step to 1, C joins A, and D ends the loop. Without B, all of A, C and D
            // would share one view.
            if (last_step && table->step > *last_step) break;
            if (table->driver == left.front()->driver && !needs_company_list(*table)) {
                view->tables.push_back(table);
            } else {
                last_step = table->step;
            }
        }
        return view;
    }

    bool complete(db_view& view) {
        // Taking the conditions, placing the view and deciding on the first view build on each
        // other: the first needs the view's tables unplaced, and the last needs to see them and
        // their conditions placed.
        if (!qp_tree_take_conditions(view)) return false;
        place(view);
        if (!first_view_) decide_on_first(view);
        qp_view_inputs(view);
        if (!qp_view_set_outputs(view)) return false;
        qp_arena& pool = query_.plan.pool;
        append(qp_new_leaf(pool, {qp_new_operand(pool, kDbViewOperand, view), nullptr, kDbView}));
        return true;
    }

    void decide_on_first(db_view& view) {
        first_view_ = &view;
        first_view_is_last_ =
            all_conditions_placed(view) &&
            std::ranges::all_of(block_.tables, [&](const qp_table* table) { return query_.plan.view_of(*table); });
        // The driver can group or test existence only over the final set of rows. A further view,
        // a condition left to the client or a company list that makes the view run several times
        // would each change that set.
        const bool has_all_rows = first_view_is_last_ && !view.restricted;
        view.tests_existence = has_all_rows && plan_.use == kExists;
        if (is_grouped()) {
            view.takes_grouping =
                traced_decision(has_all_rows && driver_can_group(), "GroupBy", "done at client level");
        }
        // When the client does the grouping, is_grouped() is true and takes_grouping false, so the
        // view is not asked for an order. An ungrouped block passes with both false. The view need
        // not be the last one, as long as it has all the columns to order by.
        if (!block_.order_by.empty() && !view.restricted && is_grouped() == view.takes_grouping) {
            view.takes_order = traced_decision(has_order_columns(view), "OrderBy", "at client level");
        }
    }

    bool driver_can_group() const {
        // A count needs no column value, while the other aggregates need a column that is stored,
        // and so known to the driver.
        const auto known_to_driver = [](const qp_aggr* entry) {
            return entry->kind == Aggregate::kCount || entry->column.column->stored();
        };
        return std::ranges::all_of(block_.tables, [&](const qp_table* table) {
            return std::ranges::all_of(table->aggregates, known_to_driver);
        });
    }

    bool has_order_columns(const db_view& view) const {
        return std::ranges::all_of(block_.order_by, [&](const qpc_order_entry& item) {
            // An item without a column does not stand in the way of the view taking the order.
            return !item.part->column || query_.plan.view_of(item.part->column->table) == &view;
        });
    }

    SqlId& query_;
    qp_select& block_;
    eval_view& plan_;
    qp_node* last_ = nullptr;  // of the chain
    db_view* first_view_ = nullptr;
    bool first_view_is_last_ = false;  // it has all the tables, and the client checks nothing behind it
};

bool qp_build_plan(SqlId& query, qp_select& block, QpCode use) {
    return BlockPlanner(query, block, use).build();
}

bool qpc_build_update_view(SqlId& query) {
    qp_select& block = query.top();
    auto& view = *query.plan.pool.make<db_view>(query, block);
    // The tables are taken in reverse, so the last one of the block becomes the front table, whose
    // driver the others must match.
    view.tables.assign(block.tables.rbegin(), block.tables.rend());
    const qp_driver* const driver = view.tables.front()->driver;
    const bool one_driver = !qp_is_any_driver(driver) &&
                            std::ranges::all_of(view.tables, [&](const qp_table* t) { return t->driver == driver; });
    // A failure here returns without a message of its own, because the failed subquery plan has
    // reported it. Having several drivers and having a condition that the view could not take end
    // in the same error below.
    if (one_driver && !qp_tree_take_conditions(view)) return false;
    if (!one_driver || !all_conditions_placed(view)) {
        qp_set_errno(E_QDM_ILLEGAL_STATE);
        qp_error("UPDATE/DELETE statements over more than one database are not supported.");
        return false;
    }
    // Views of subqueries were added while the conditions were taken, so placing this one now
    // makes it the last in `views`.
    place(view);
    qp_view_inputs(view);
    return true;
}

template <class Build>
bool plan_unless_planned(SqlId& query, Build build) {
    // The order comes first, and a query without a matrix has nothing to order. Both calls are
    // made even when a plan exists, before it is decided that the plan can be kept.
    if ((query.matrix && !qp_order_tables(query)) || !qp_choose_drivers(query)) return false;
    if (!query.plan.views.empty() || build()) return true;
    // A build that fails halfway has already placed conditions and views. Without the release, the
    // next call would find views and take the partial plan for a finished one.
    query.plan.release();
    return false;
}

}  // namespace

bool qp_plan_query(SqlId& query) {
    return plan_unless_planned(query, [&] { return qp_build_plan(query, query.top(), kNone); });
}

bool qpc_prepare_update_view(SqlId& query) {
    return plan_unless_planned(query, [&] { return qpc_build_update_view(query); });
}

}  // namespace tarv::classic
