#include "driver/framework/sql/key_plans.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/common/resources.h"
#include "driver/framework/dictionary/index_match.h"
#include "driver/framework/sql/operands.h"
#include "env/settings/variables.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

const char* plan_name(KeyPlan plan) {
    constexpr const char* kNames[] = {"None", "Nested", "Iterative", "Filter", "", "KeyStart"};
    return kNames[static_cast<int>(plan)];
}

void take_plan(KeyPlan& plan, std::string_view word, std::initializer_list<KeyPlan> allowed) {
    for (const KeyPlan candidate : allowed) {
        if (equal_ignoring_case(word, plan_name(candidate))) plan = candidate;
    }
}

PlanSettings read_settings() {
    using enum KeyPlan;
    PlanSettings settings;
    std::string_view words = dbs_settings().concat_expr;
    take_plan(settings.concat, take_field(words, '/'), {kNested, kIterative, kFilter, kKeyStart});
    take_plan(settings.fallback, words, {kNested, kFilter, kKeyStart});
    take_plan(settings.between, al_getenv("BETWEEN_EXPR").value_or(""), {kNested, kFilter, kIterative});
    dbs_log_trace("\nConcat expr = [%s][%s][%s] ", plan_name(settings.concat), plan_name(settings.fallback),
                  plan_name(settings.between));
    return settings;
}

KeyOrder order_of_hint(const qps_select& select) {
    if (!select.hints || select.hints->index_hints.size() != 1) return {};
    const auto& [table, indexes, direction] = select.hints->index_hints.front();
    if (indexes.size() != 1) return {};
    return {table, dbs_dd_find_index(*table->dd, indexes.front()), direction == HintDirection::kDescending};
}

bool hints_allow(const qps_select& select, const KeyOrder& order) {
    const auto is_order_index = [&](uint8_t number) { return number == order.index->number; };
    return !select.hints || std::ranges::all_of(select.hints->index_hints, [&](const auto& hint) {
        return hint.table != order.table || std::ranges::all_of(hint.indexes, is_order_index);
    });
}

KeyOrder order_of_items(const qps_select& select) {
    KeyOrder order{select.items[select.order_by.front().position].table, nullptr, select.order_by.front().descending};
    std::vector<const dbs_column*> columns;
    for (const auto& [position, descending] : select.order_by) {
        const qps_select_item& item = select.items[position];
        const bool plain = item.column && item.function == QpFunction::kNone && item.language == 0;
        if (!plain || item.table != order.table || descending != order.descending) return {};
        columns.push_back(item.column);
    }
    const IndexMatch match = dbs_dd_match_index(*order.table->dd, columns);
    order.index = match.index;
    return match.match_class <= IndexMatchClass::kLeadingKey && hints_allow(select, order) ? order : KeyOrder{};
}

bool is_ordering(QpCode op) {
    return op >= QpCode::kGreater && op <= QpCode::kLessEqual;
}

/// NOT BETWEEN is left out: the half of it that does not iterate would deliver its rows at every step.
bool compares_composite_key(const qp_oper& condition) {
    if (qdb_operand_list(condition.first).size() < 2) return false;
    if (!is_ordering(condition.op)) return condition.op == QpCode::kBetween;
    const OperandList values = qdb_operand_list(condition.second);
    return values.size() >= 2 && qdb_variable_of(*values.front());
}

/// As far as the index has key parts.
bool leads_index(OperandList columns, const KeyOrder& order) {
    const ColumnList key = order.index->parts;
    const auto is_part = [&](const qp_operand* operand, const dbs_column* part) {
        const qps_column* use = qdb_column_of(*operand);
        return use && use->table == order.table && use->column->name == part->name;
    };
    const size_t compared = std::min(columns.size(), key.size());
    return std::ranges::equal(columns.first(compared), key.first(compared), is_part);
}

bool runs_with_order(QpCode op, const KeyOrder& order) {
    return op == QpCode::kBetween || (op == QpCode::kLess || op == QpCode::kLessEqual) == order.descending;
}

/// False when the chain rules iteration out.
bool find_candidate(qp_node* chain, const KeyOrder& order, const qp_oper*& found) {
    for (const qp_node& node : QpChain(chain)) {
        if (node.next && node.connective != QpConnective::kAnd) return false;
        if (!node.is_leaf()) {
            if (!find_candidate(node.chain, order, found)) return false;
            continue;
        }
        const qp_oper& condition = *node.oper;
        if (!compares_composite_key(condition)) continue;
        if (!leads_index(qdb_operand_list(condition.first), order)) return false;
        const bool counts = runs_with_order(condition.op, order);
        dbs_log_trace("\nCheck iter expr %p op %d: %d ", static_cast<const void*>(&condition), to_int(condition.op),
                      counts);
        if (counts && std::exchange(found, &condition)) return false;
    }
    return true;
}

/// A group, or a set of equal rows, could be spread over several steps.
bool combines_rows(const qps_select& select) {
    return select.distinct || !select.group_by.empty() ||
           std::ranges::any_of(select.items, [](const auto& item) { return item.function != QpFunction::kNone; });
}

KeyPlan configured_plan(KeyPlan start, const dbs_index* index) {
    if (!index) return start;
    if (index->opt & kIndexIterative) return KeyPlan::kIterative;
    if (index->opt & kIndexNested) return KeyPlan::kNested;
    return index->opt & kIndexFilter ? KeyPlan::kFilter : start;
}

}  // namespace

PlanSettings& qdb_plan_settings() {
    static std::optional<PlanSettings>& settings = forgettable(*new std::optional<PlanSettings>);
    if (!settings) settings = read_settings();
    return *settings;
}

KeyOrder qdb_order_index(const qps_select& select) {
    return select.order_by.empty() ? order_of_hint(select) : order_of_items(select);
}

const qp_oper* qdb_iterative_condition(const qps_select& select, const KeyOrder& order) {
    const bool wanted = qdb_plan_settings().concat == KeyPlan::kIterative;
    if (!order.index || !(wanted || (order.index->opt & kIndexIterative))) return nullptr;
    const qp_oper* found = nullptr;
    if (combines_rows(select) || !find_candidate(select.where, order, found)) found = nullptr;
    dbs_log_trace(found ? "\nIteration applied." : "\nNo iteration applied.");
    return found;
}

KeyPlan qdb_choose_plan(const qp_oper& condition, bool is_lower_bound, const KeyOrder& order,
                        const Iteration& iteration, size_t equal_columns) {
    const PlanSettings& settings = qdb_plan_settings();
    const bool between = condition.op == QpCode::kBetween || condition.op == QpCode::kNotBetween;
    if (between) dbs_log_trace("\nBetween expr : plan %d", static_cast<int>(settings.between));
    KeyPlan plan = configured_plan(between ? settings.between : settings.concat, order.index);
    const bool with_order = is_lower_bound != order.descending;
    if (plan == KeyPlan::kIterative && !(with_order && iteration.condition == &condition)) {
        plan = settings.fallback;
        dbs_log_trace("\nDefault plan taken %d ([%d] [%d] [%d] [%p] [%p])", static_cast<int>(plan),
                      iteration.condition ? iteration.step : 0, with_order, order.descending,
                      static_cast<const void*>(iteration.condition), static_cast<const void*>(&condition));
    }
    dbs_log_trace("\nFinal plan: %s, equal_optim: %zu ", plan_name(plan), equal_columns);
    return plan;
}

}  // namespace tarv::driver
