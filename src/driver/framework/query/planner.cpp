#include "driver/framework/query/planner.h"

#include <algorithm>
#include <limits>

#include "driver/common/server_property.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/costs.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/table_set.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/query/total_set.h"

namespace tarv::driver {
namespace {

using Tables = std::vector<qps_table*>;

bool qs_dexpr_build_block(qps_block& block);

/// An outer join needs the referencing table in the same statement, and a database that can compare the two.
bool can_be_joined(const qps_table& table) {
    if (!table.is_reference_target()) return table.company_conditions.size() <= 1;
    return !table.has(kTableByCompany) && std::ranges::all_of(table.references, [](const qp_oper* reference) {
        const qps_table* referencing = qs_operand_table(reference->second);
        return referencing && referencing->has(kTableInSet) && qs_database_evaluates(*reference);
    });
}

/// Whether a use of the block's other tables is not yet known to the table: not placed, nor in the set when
/// `ready` counts that.
bool awaits_other_table(const qps_table& table, const ColumnUses& uses, uint32_t ready) {
    return std::ranges::any_of(uses, [&](const qps_column* use) {
        return use->table != &table && use->table->block == table.block && !use->table->has(ready);
    });
}

/// A reference target is read with its referencing table or after it. A table whose companies come from another
/// table is read after that one: its companies are generated before its statement runs.
bool awaits_other_tables(const qps_table& table) {
    ColumnUses referencing;
    for (const qp_oper* reference : table.references) referencing.add(reference->second);
    ColumnUses companies;
    for (qp_oper* condition : table.company_conditions) companies.add(condition->second);
    return awaits_other_table(table, referencing, kTablePlaced | kTableInSet) ||
           awaits_other_table(table, companies, kTablePlaced);
}

size_t table_limit() {
    const int32_t limit = dbs_properties().joined_tables_limit;
    return limit > 0 ? static_cast<size_t>(limit) : std::numeric_limits<size_t>::max();
}

/// The first of the pending tables that can be read together with those in the set. Once a table has to wait for a
/// later statement, so do those of later steps. A table whose companies are worked out joins only the tables of its
/// own step.
Tables::iterator next_table(Tables& pending, const Tables& set) {
    std::optional<uint8_t> last_step;
    return std::ranges::find_if(pending, [&](const qps_table* table) {
        if ((last_step && table->step > *last_step) || awaits_other_tables(*table)) return false;
        if (set.empty()) return true;
        if (can_be_joined(*table) && (!table->has(kTableCompanyComputed) || table->step == set.front()->step)) {
            return true;
        }
        last_step = table->step;
        return false;
    });
}

/// Moves the tables of the next statement out of `pending`, which is in the order of the steps.
Tables qs_dexpr_pick_tables(Tables& pending) {
    Tables set;
    while (!pending.empty() && set.size() < table_limit()) {
        auto next = next_table(pending, set);
        if (next == pending.end() && !set.empty()) break;
        if (next == pending.end()) next = pending.begin();  // the tables wait for each other
        qps_table& table = *set.emplace_back(*next);
        pending.erase(next);
        table.flags |= can_be_joined(table) ? kTableInSet : kTableInSet | kTableAlone;
        if (table.has(kTableAlone)) break;
    }
    return set;
}

bool open_value_set(qps_block& block) {
    const qps_column& output = *block.outputs.front();
    const size_t size = output.function <= QpFunction::kMax ? dbs_col_value_size(*output.column) : output.layout.size;
    block.value_set = block.query.arena.adopt(rds_open_single(output.layout.type, size, kRdsSorted));
    return block.value_set != nullptr;
}

bool qs_prepare_output(qps_block& block) {
    if (block.result == BlockResult::kValue || block.result == BlockResult::kExistence) block.row_limit = 1;
    if (block.result == BlockResult::kSet && !open_value_set(block)) return false;
    const bool prepared = !block.outer && block.query.has(kQueryPrepared);
    if (!block.driver_groups && !block.driver_sorts && !prepared) return true;
    block.total_set = TotalSet::make(block);
    return block.total_set != nullptr;
}

bool plan_subqueries(const Conditions& conditions, Evaluator evaluator) {
    return std::ranges::all_of(conditions, [=](qp_node* node) { return qs_dexpr_build_view(*node, evaluator); });
}

bool qs_dexpr_build_block(qps_block& block) {
    qp_arena& arena = block.query.arena;
    block.correlated = !ColumnUses::outer_columns(block).list().empty();
    BlockPlan plan{block, block.tables, qs_conjuncts(arena, block.where)};
    for (const qps_table* table : block.tables) {
        if (qs_selects_company(plan.remaining, *table) == QpResult::kError) return false;
    }
    std::ranges::stable_sort(plan.pending, {}, &qps_table::step);
    while (!plan.pending.empty()) {
        if (!qs_dexpr_build(plan, qs_dexpr_pick_tables(plan.pending))) return false;
    }
    for (Conditions* list : {&plan.steps, &plan.in_driver}) {
        list->insert(list->end(), plan.remaining.begin(), plan.remaining.end());
    }
    block.top = &qp_new_view(arena, nullptr, plan.steps);
    return plan_subqueries(plan.in_driver, Evaluator::kDriver) &&
           plan_subqueries(plan.in_database, Evaluator::kDatabase) &&
           plan_subqueries(qs_conjuncts(arena, block.having),
                           block.driver_groups ? Evaluator::kDriver : Evaluator::kDatabase) &&
           qs_prepare_output(block);
}

}  // namespace

bool qs_dexpr_build_view(qp_node& condition, Evaluator evaluator) {
    bool built = true;
    const OperandVisitor in_driver = [&](const qp_operand& operand) {
        if (operand.type != QpCode::kServerSubquery) return true;
        auto& block = operand.as<qps_block>();
        built = built && (block.top || qs_dexpr_build_block(block));
        return false;
    };
    const OperandVisitor in_database = [&](qp_operand& operand) {
        if (operand.type != QpCode::kBindVar) return true;
        do_on_operand(&operand, in_driver);
        return false;
    };
    do_on_node(condition, evaluator == Evaluator::kDriver ? in_driver : in_database);
    return built;
}

bool qs_complete_sql(qps_query& query) {
    if (!qs_dexpr_build_block(*query.main)) {
        if (query.error_text.empty()) qp_error("Complete sql failed");
        return false;
    }
    if (qp_tracing(kQpTraceChain)) {
        qp_log(0, "Generated Query Execution Tree:\n");
        qp_dump_query_header(query);
    }
    return true;
}

}  // namespace tarv::driver
