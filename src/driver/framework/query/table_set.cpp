/*
 * Turns one set of tables into plan steps. The conditions that can be decided here are divided
 * into those that the driver tests before the search, those that the database evaluates and those
 * that the driver tests afterwards. `TableSet::build` claims the conditions, splits them into
 * branches, collects the columns that the driver itself needs, and then makes the view with its
 * searches. That order matters: the choice of who groups and sorts reads the branches and the
 * internal columns, and the statements read that choice. `BlockPlan` carries the state from one
 * set to the next.
 */
#include "driver/framework/query/table_set.h"

#include <algorithm>

#include "driver/framework/query/companies.h"
#include "driver/framework/query/costs.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/permission_conditions.h"
#include "driver/framework/query/references.h"
#include "driver/framework/query/search.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/query/total_set.h"

namespace tarv::driver {
namespace {

/// The conditions around one statement.
struct Branch {
    // Holds the company generators too, which have to run ahead of the search that is repeated for
    // them.
    Conditions before;
    Conditions in_database;
    Conditions after;
};

void append(Conditions& to, const Conditions& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Both halves keep their order: from a1 b1 a2 b2, with the a's wanted, it returns a1 a2 and leaves
// b1 b2. Steps are tested in list order, so an unstable partition could change which condition
// comes first.
template <class Predicate>
Conditions take_if(Conditions& conditions, Predicate wanted) {
    const auto rest = std::ranges::stable_partition(conditions, wanted).begin();
    Conditions taken(conditions.begin(), rest);
    conditions.erase(conditions.begin(), rest);
    return taken;
}

bool is_generator(const qp_node* node) {
    return node->is_leaf() && node->oper->op == QpCode::kCompnr;
}

// An aggregate among the outputs groups even without GROUP BY: `count(*)` alone makes one row of
// the whole result.
bool is_grouping(const qps_block& block) {
    return !block.group_columns.empty() || std::ranges::any_of(block.outputs, &qps_column::is_aggregate);
}

// Good for one call of `build`, which moves conditions out of the plan, fills the members and
// marks the tables as placed.
class TableSet {
public:
    // `tables` must not be empty, as its first entry becomes `first_`. Members are initialized in
    // the order of their declaration, so `tables_` has to stay declared before `first_`, and
    // `first_` before `optional_`.
    TableSet(BlockPlan& plan, std::vector<qps_table*> tables)
        : plan_(plan),
          block_(plan.block),
          arena_(block_.query.arena),
          tables_(std::move(tables)),
          first_(*tables_.front()),
          optional_(first_.has(kTableAlone) && first_.is_reference_target()),
          leads_(plan.steps.empty()) {}

    bool build() {
        Conditions conditions;
        if (!take_conditions(conditions)) return false;
        // A count must come out as 0 when a condition on no table fails, so there the database has to know of it.
        if (optional_ || !is_grouping(block_)) {
            before_view_ = take_if(conditions, [](const qp_node* node) { return node->cost == kCostKnown; });
        }
        if (optional_) after_view_ = take_if(conditions, [this](const qp_node* node) { return !finds_row(*node); });
        add_branches(std::move(conditions));
        collect_internal_columns();
        // Later sets leave `driver_groups` and `driver_sorts` of the block as the first set left
        // them.
        if (leads_) qs_dexpr_order_group();

        qp_table_view* view = make_view();
        if (!view) return false;
        // A failing step sends the walk back to the last generator before it, so `before_view_`
        // can reject a row of an earlier set without this view being started.
        append(plan_.steps, before_view_);
        plan_.steps.push_back(qp_view_leaf(arena_, *view));
        append(plan_.steps, after_view_);
        append(plan_.in_driver, before_view_);
        append(plan_.in_driver, after_view_);
        // Has to come after the view is made, since `is_fetched` and `qs_dexpr_split_hints`
        // recognise the tables of the set by `kTableInSet`.
        for (qps_table* table : tables_) table->flags = (table->flags & ~kTableInSet) | kTablePlaced;
        return true;
    }

private:
    // Moves what can be decided with this set from `plan_.remaining` into `conditions`. A cost is
    // relative to a table, so the remaining conditions are classified anew for each table; those
    // at `kCostLater` or above stay for a later set.
    bool take_conditions(Conditions& conditions) {
        if (optional_) {
            // From here on the view's `optional` flag stands for the missing row, so inside the
            // view the reference can be a plain equality.
            for (qp_oper* reference : first_.references) reference->op = QpCode::kEqual;
        }
        for (qps_table* table : tables_) {
            qs_classify_chain(plan_.remaining, *table);
            append(conditions, take_if(plan_.remaining, [](const qp_node* node) { return node->cost < kCostLater; }));
            if (!table->has(kTableByCompany)) continue;
            for (const qp_oper* condition : table->company_conditions) {
                // The companies have to be settled before the table is read, so a specification
                // that is not yet known at that point is refused.
                if (qs_operand_cost(condition->second, *table) == kCostKnown) continue;
                qp_error("Illegal usage of companynr specification");
                return false;
            }
            make_fts_srch_with_compnr(arena_, conditions, *table);
        }
        return true;
    }

    /// Whether a condition says which row is referred to. The others apply to a missing row as well.
    bool finds_row(const qp_node& node) const {
        // References are matched by the address of their operator, so an equal copy of one would
        // not be recognised here.
        return std::ranges::count(first_.references, node.oper) != 0 ||
               qs_selects_company(node, first_) == QpResult::kYes;
    }

    /// Each alternative of an OR that selects the company gets a statement of its own.
    void add_branches(Conditions conditions) {
        const Conditions choice = take_if(conditions, [this](const qp_node* node) {
            return !node->is_leaf() && qs_selects_company(*node, first_) == QpResult::kYes;
        });
        if (choice.empty()) return branches_.push_back(qs_dexpr_split(conditions));
        for (qp_node& alternative : QpChain(choice.front()->chain)) {
            // A nested AND is taken apart, so that its conditions can be divided between driver
            // and database one by one.
            Conditions branch =
                alternative.is_leaf() ? Conditions{&alternative} : qs_conjuncts(arena_, alternative.chain);
            // `qs_conjuncts` can wrap an inner OR in a new node, and `qs_dexpr_split` goes by the
            // cost, so the branch's own conditions are classified first. The common ones, appended
            // next, keep the cost that they have.
            qs_classify_chain(branch, first_);
            append(branch, conditions);
            // An alternative can itself contain an OR that selects the company, hence the
            // recursion.
            add_branches(std::move(branch));
        }
    }

    // Also records in the plan who evaluates each condition. One that is common to two branches
    // passes through here twice, and is then in the plan's lists twice.
    Branch qs_dexpr_split(Conditions conditions) {
        Branch branch{take_if(conditions, is_generator), {}, {}};
        for (qp_node* condition : conditions) {
            // Tested ahead of the search, these save the statement when they fail. In a grouping
            // block they are offered to the database like the others, and follow the search if it
            // refuses them.
            if (condition->cost <= kCostCompany && !is_grouping(block_)) {
                branch.before.push_back(condition);
            } else if (condition->cost != kCostAfterFetch && qs_hand_to_database(arena_, *condition)) {
                branch.in_database.push_back(condition);
            } else {
                branch.after.push_back(condition);
            }
        }
        append(plan_.in_driver, branch.before);
        append(plan_.in_database, branch.in_database);
        append(plan_.in_driver, branch.after);
        return branch;
    }

    // A use without a column, such as a count of rows, needs nothing fetched.
    bool is_fetched(const qps_column* use) const { return use->table->has(kTableInSet) && use->column; }

    /// What the driver needs for its own conditions, and to tell rows apart.
    void collect_internal_columns() {
        ColumnUses uses;
        // A condition still in `plan_.remaining` waits for another table, but may compare it with
        // a column of this set, which therefore has to be fetched now.
        for (const Conditions* conditions : {&plan_.remaining, &after_view_}) {
            for (qp_node* condition : *conditions) uses.add(*condition);
        }
        for (const Branch& branch : branches_) {
            for (qp_node* condition : branch.after) uses.add(*condition);
        }
        for (qps_table* table : tables_) {
            if (table->permission) qs_perm_collect_columns(*table, uses);
            if (table->reference_mode == QpCode::kRefClearUnref) uses.add(qs_referencing_operand(*table));
        }
        if (branches_.size() > 1) {
            for (qps_column* use : row_key()) uses.add(*use);
        }
        // A column in `internal_` keeps `is_whole_block` from being true, even if the block
        // delivers the same column anyway.
        std::ranges::copy_if(uses, std::back_inserter(internal_), [this](auto* use) { return is_fetched(use); });
    }

    std::vector<qps_column*> row_key() {
        std::vector<qps_column*> key{first_.company};
        for (const dbs_column* column : qs_primary_key(*first_.dd)) {
            key.push_back(&qs_table_use_column(arena_, first_, column));
        }
        return key;
    }

    /// Whether the statement runs once, and every row of the block comes from one of its rows, in their order.
    bool runs_once() const {
        return leads_ && !optional_ &&
               std::ranges::none_of(tables_, [](auto* table) { return table->has(kTableByCompany); });
    }

    // False as long as the driver has something to add, drop or compare. The answer holds only
    // once `branches_` and `internal_` are complete.
    bool is_whole_block() const {
        return leads_ && !optional_ && plan_.pending.empty() && plan_.remaining.empty() && internal_.empty() &&
               branches_.size() == 1 && branches_.front().after.empty();
    }

    // A condition left in `branch.after` is enough to prevent it: a `sum(x)` from the database
    // would already contain the rows that the driver drops later.
    bool database_can_group() {
        const auto is_computed = [](const qps_column* use) {
            return !use->is_aggregate() || qs_database_computes(*use);
        };
        const auto is_handed_over = [this](qp_node* node) { return qs_hand_to_database(arena_, *node); };
        // `add_grouping` hands over the HAVING as a whole, so a single conjunct that the database
        // refuses leaves the grouping to the driver.
        return runs_once() && is_whole_block() &&
               std::ranges::all_of(block_.group_columns, [this](auto* use) { return is_fetched(use); }) &&
               std::ranges::all_of(qs_group_uses(block_), is_computed) &&
               std::ranges::all_of(qs_conjuncts(arena_, block_.having), is_handed_over);
    }

    // Grouping is settled first, because an order in the statement is lost when the driver still
    // has to group its rows. If the ORDER BY names a column of a pending table, `is_fetched` fails
    // and the driver sorts.
    void qs_dexpr_order_group() {
        database_groups_ = is_grouping(block_) && database_can_group();
        block_.driver_groups = is_grouping(block_) && !database_groups_;
        // An empty ORDER BY passes `all_of`, so this can be true with nothing to sort; `add_order`
        // then adds nothing.
        database_sorts_ = runs_once() && !block_.driver_groups &&
                          std::ranges::all_of(block_.order_by, [this](const qps_order_item& item) {
                              const qps_column* use = block_.outputs[item.position];
                              return is_fetched(use) || use->is_aggregate();
                          });
        block_.driver_sorts = !block_.order_by.empty() && !database_sorts_;
    }

    /// What the statement has to deliver for the block's result.
    ColumnUses qp_collect_table_columns() {
        ColumnUses columns;
        for (qps_column* use : qs_group_uses(block_)) {
            // If the database groups, the aggregate itself is a column of the statement. If the
            // driver does, it needs the raw values: for `sum(x)` the plain column x is fetched.
            if (database_groups_ && use->is_aggregate()) {
                columns.add(*use);
            } else if (is_fetched(use)) {
                columns.add(qs_table_use_column(arena_, *use->table, use->column));
            }
        }
        return columns;
    }

    void add_grouping(qps_search& search) const {
        qps_dbexpr& expression = search.statement.expression;
        std::ranges::copy_if(expression.items, std::back_inserter(expression.group_by),
                             [](const qps_select_item& item) { return item.function == QpFunction::kNone; });
        expression.having = block_.having;
        // Without GROUP BY the database returns a row even if it found none, with null for a
        // function such as `max`.
        for (qdb_output& entry : search.output.entries) entry.null_ends_set = expression.group_by.empty();
    }

    // The order names items by their index, counted from 0, so the third item gives 2. The
    // subtraction requires `qs_items_of` to return references into `expression.items` itself.
    void add_order(qps_search& search) const {
        qps_dbexpr& expression = search.statement.expression;
        for (const auto& [position, descending] : block_.order_by) {
            for (const qps_select_item& item : qs_items_of(search, *block_.outputs[position])) {
                // An output can have several items. The first one with a language or with
                // `kColTrin` ends the loop for that output, and the next ORDER BY entry follows.
                if (item.language != 0 || (item.column && item.column->has(kColTrin))) break;
                expression.order_by.push_back({static_cast<size_t>(&item - expression.items.data()), descending});
            }
        }
    }

    // Works on a copy, so that the block's hints stay complete for the sets that follow.
    std::optional<qps_hints> qs_dexpr_split_hints() const {
        std::optional<qps_hints> hints = block_.hints;
        if (hints) std::erase_if(hints->index_hints, [](const auto& hint) { return !hint.table->has(kTableInSet); });
        return hints;
    }

    qp_node* qs_dexpr_make(const Branch& branch) {
        ColumnUses columns = qp_collect_table_columns();
        // Taken before the internal columns are added, so that the dump can tell the two kinds
        // apart.
        const size_t external_count = columns.list().size();
        for (qps_column* use : internal_) columns.add(*use);
        // For a `count(*)` that the driver computes no column is needed, but a statement has to
        // select something.
        if (columns.list().empty()) columns.add(qs_table_key_column(arena_, first_));

        auto& search = *arena_.make<qps_search>(block_, tables_, qs_chain_of(arena_, branch.in_database));
        // Has to precede `add_grouping` and `add_order`, which read the items made from these
        // columns.
        qp_make_bindings(search, columns.list());
        if (database_groups_) add_grouping(search);
        if (database_sorts_) add_order(search);
        search.statement.expression.hints = qs_dexpr_split_hints();
        search.delivers_block = is_whole_block() && !block_.driver_groups && !block_.driver_sorts;
        if (qp_tracing(kQpTraceDriverTree)) {
            qp_dump_split(arena_, branch.before, branch.in_database, branch.after);
            qp_dump_outcols(search, external_count);
        }
        return qp_new_leaf(arena_, {qp_new_operand(arena_, QpCode::kDbSearch, search), nullptr, QpCode::kSearch});
    }

    /// Permissions come first after the search: a row that is hidden must not decide a condition.
    qp_table_view& branch_view(const Branch& branch) {
        Conditions steps;
        // The check comes before the search and can save the statement, which requires the
        // referencing value to be known by then.
        if (optional_ && first_.reference_mode == QpCode::kRefClearUnref &&
            qs_operand_cost(qs_referencing_operand(first_), first_) == kCostKnown) {
            steps.push_back(qp_new_leaf(
                arena_, {qp_new_operand(arena_, QpCode::kFillCheck, first_), nullptr, QpCode::kCheckFilled}));
        }
        append(steps, branch.before);
        steps.push_back(qs_dexpr_make(branch));
        for (const qps_table* table : tables_) {
            if (table->permission) steps.push_back(qs_perm_check_leaf(arena_, *table->permission));
        }
        append(steps, branch.after);
        // `qp_new_view` copies the nodes, so one condition can stand in the views of several
        // branches.
        return qp_new_view(arena_, &first_, steps);
    }

    qp_table_view* make_view() {
        qp_table_view* view = nullptr;
        if (branches_.size() == 1) {
            view = &branch_view(branches_.front());
        } else {
            Conditions alternatives;
            for (const Branch& branch : branches_) alternatives.push_back(qp_view_leaf(arena_, branch_view(branch)));
            view = qp_new_union(arena_, first_, alternatives, row_key());
        }
        if (view) view->optional = optional_;
        return view;
    }

    BlockPlan& plan_;
    qps_block& block_;
    qp_arena& arena_;
    const std::vector<qps_table*> tables_;
    qps_table& first_;
    const bool optional_;  // the one table is the optional end of a reference
    const bool leads_;     // the set is the block's first

    Conditions before_view_;
    Conditions after_view_;
    std::vector<Branch> branches_;
    std::vector<qps_column*> internal_;
    // This and `database_sorts_` stay false in a set that is not the block's first.
    bool database_groups_ = false;
    bool database_sorts_ = false;
};

}  // namespace

bool qs_dexpr_build(BlockPlan& plan, std::vector<qps_table*> tables) {
    return TableSet(plan, std::move(tables)).build();
}

}  // namespace tarv::driver
