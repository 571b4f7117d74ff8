/*
 * Rates the indexes of a table by how well a set of conditions constrains their leading columns.
 * Conditions come as a tree or as a plain list of columns compared for equality; both are reduced
 * to the columns compared with a single value and those compared with a range. best_index then
 * weighs each index against these two lists and takes the heaviest. The weights come from the
 * driver settings, and the steps of the choice can be followed in the trace.
 */
#include "driver/framework/sql/index_choice.h"

#include <algorithm>

#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/sql/operands.h"
#include "driver/framework/sql/sql_request.h"

namespace tarv::driver {
namespace {

using Columns = std::vector<const dbs_column*>;

// A column stands here once for each comparison it takes part in. The duplicates matter, because
// weight_of multiplies by the number of occurrences.
struct ComparedColumns {
    Columns equal;
    Columns range;
};

// A null operand, or one that is not a column, adds nothing, so callers may pass constants and
// missing places.
void add_column(Columns& columns, const qp_operand* operand) {
    if (const qps_column* use = operand ? qdb_column_of(*operand) : nullptr) columns.push_back(use->column);
}

/// Each operand of the first list, and after it those of the others at its place.
void add_columns(Columns& columns, std::initializer_list<OperandList> lists) {
    const OperandList first = *lists.begin();
    for (size_t i = 0; i < first.size(); ++i) {
        for (const OperandList list : lists) add_column(columns, i < list.size() ? list[i] : nullptr);
    }
}

// Columns are taken from both sides, so `5 < a` counts for a just as `a > 5` does. Lists of
// unequal length are cut to the shorter one, and kNotEqual is left out because it excludes a value
// without narrowing the search to a range.
void add_condition(ComparedColumns& compared, const qp_oper& condition) {
    const QpCode op = condition.op;
    const OperandList left = qdb_operand_list(condition.first);
    if ((op == QpCode::kBetween || op == QpCode::kInRange) && condition.second->subexpr) {
        const auto& bounds = condition.second->subexpr->operands;
        add_columns(compared.range, {left, qdb_operand_list(bounds[0]), qdb_operand_list(bounds[1])});
    } else if ((is_comparison(op) && op != QpCode::kNotEqual) || is_reference_operator(op)) {
        const OperandList right = qdb_operand_list(condition.second);
        const size_t pairs = std::min(left.size(), right.size());
        add_columns(op == QpCode::kEqual ? compared.equal : compared.range, {left.first(pairs), right.first(pairs)});
    }
}

// An OR chain is skipped whole, since no single condition in it has to hold for a row. From `a = 1
// AND (b = 2 OR c = 3)` only a is collected.
void collect(ComparedColumns& compared, qp_node* chain) {
    if (!chain || chain->connective == QpConnective::kOr) return;
    for (const qp_node& node : QpChain(chain)) {
        node.is_leaf() ? add_condition(compared, *node.oper) : collect(compared, node.chain);
    }
}

std::string names_of(const Columns& columns) {
    std::string names;
    for (const dbs_column* column : columns) names.append(" ").append(column->name.view());
    return names;
}

// Take weights of 10 for equality and 5 for a range, a factor of 0.5, and an index on (a, b, c)
// with a equal, b in a range and c equal. Column a gives 10 and the weights become 5 and 2.5; b
// has no equality, so both are 2.5 and it gives 2.5; c gives 1.25, in all 13.75.
double weight_of(const dbs_index& index, const ComparedColumns& compared) {
    const DriverSettings& settings = dbs_settings();
    double equal = settings.hint_idx_weight_equal, range = settings.hint_idx_weight_range, sum = 0;
    for (const dbs_column* part : index.parts) {
        double total = equal * static_cast<double>(std::ranges::count(compared.equal, part));
        if (total == 0) equal = std::min(equal, range);  // behind a range, equality narrows the search no more
        total += range * static_cast<double>(std::ranges::count(compared.range, part));
        // The first column without a condition ends the sum: what follows it in the index does not
        // count, even if it is compared.
        if (total == 0) {
            dbs_log_trace("[%s] ", part->name.c_str());
            break;
        }
        dbs_log_trace("%s(%f) ", part->name.c_str(), total);
        sum += total;
        equal *= settings.hint_idx_weight_factor;
        range *= settings.hint_idx_weight_factor;
    }
    return sum;
}

const dbs_index* best_index(const dbs_dd& dd, const ComparedColumns& compared) {
    if (compared.equal.empty() && compared.range.empty()) return nullptr;
    // The test of the log level also spares building the lists of names when nothing is traced.
    if (const DriverSettings& settings = dbs_settings(); dbs_logging(kDbsLogDebug)) {
        dbs_log_printf("\nIndex selection:\n  columns used in single-value expr (weight %d):%s",
                       settings.hint_idx_weight_equal, names_of(compared.equal).c_str());
        dbs_log_printf(
            "\n  columns used in range expr (weight %d): %s\n  factor (%f): ", settings.hint_idx_weight_range,
            names_of(compared.range).c_str(), settings.hint_idx_weight_factor);
    }
    const dbs_index* best = nullptr;
    double best_weight = 0;
    for (const dbs_index& index : dd.indexes) {
        dbs_log_trace("\n  _index%d: ", index.number);
        const double weight = weight_of(index, compared);
        dbs_log_trace(": weight %f", weight);
        // Starting from 0, this keeps an index of no weight from being chosen, and among equal
        // weights the first in the dictionary's order stays.
        if (weight <= best_weight) continue;
        best = &index;
        best_weight = weight;
    }
    dbs_log_trace("\n  Best index: %d", best ? best->number : 0);
    return best;
}

}  // namespace

const dbs_index* qdb_choose_index(const dbs_dd& dd, qp_node* where) {
    ComparedColumns compared;
    collect(compared, where);
    return best_index(dd, compared);
}

const dbs_index* qdb_choose_index(const dbs_dd& dd, ColumnList equal_columns) {
    return best_index(dd, {.equal = {equal_columns.begin(), equal_columns.end()}});
}

// Entries without a column are passed over, and the rest count as equalities. If none has a
// column, the list is empty and the result is null.
const dbs_index* qdb_request_index(const dbs_sql_request& request) {
    if (!request.dd || !request.where || request.where->entries.empty()) return nullptr;
    Columns columns;
    for (const qdb_var& part : request.where->entries) {
        if (part.column) columns.push_back(part.column);
    }
    return qdb_choose_index(*request.dd, columns);
}

}  // namespace tarv::driver
