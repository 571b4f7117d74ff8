/*
 * Turns comparisons with a table's company column into kCompnr conditions and records at the table
 * which values were asked for. This happens condition by condition while the tree is built. Once
 * the WHERE is complete, qp_tree_check_compnr walks it for each table so marked and refuses ANDs
 * and ORs that leave the choice of companies ambiguous.
 */
#include "db/classic/parser/compnr_conditions.h"

#include <optional>

#include "db/query/diagnostics.h"

namespace tarv::classic {
namespace {

bool is_compnr_column(const qp_operand* operand) {
    return operand->type == QpCode::kColumn && operand->as<qp_colref>().is_compnr();
}

qp_operand* qpc_compnr_operand(qp_arena& pool, qp_table& table, qp_oper& condition) {
    auto* specification = pool.make<qpc_compnr_spec>();
    // Saved here because the caller then replaces the second operand. The specification also keeps
    // the condition's address, so the condition must already lie in its leaf.
    specification->value = condition.second;
    specification->condition = &condition;
    // Tested before the insertion: the first specification sets kTableCompnrSpec, and a further
    // one adds kTableSeveralCompnrSpecs.
    table.flags |= table.compnr_specs.empty() ? kTableCompnrSpec : kTableSeveralCompnrSpecs;
    table.compnr_specs.insert(table.compnr_specs.begin(), specification);
    return qp_new_operand(pool, QpCode::kCompnrOper, *specification);
}

/// Whether a chain names the table's companies; nothing after an error.
std::optional<bool> names_companies(qp_node* chain, const qp_table& table) {
    bool named = false;
    for (const qp_node& node : QpChain(chain)) {
        // The operator is tested first, as an EXISTS leaf has no first operand.
        const auto member = node.is_leaf() ? node.oper->op == QpCode::kCompnr && node.oper->first->referent == &table
                                           : names_companies(node.chain, table);
        if (!member) return std::nullopt;
        if (node.connective == QpConnective::kAnd && named && *member) {
            qp_error("Multiple AND's for %s.%s not allowed", table.name.c_str(), kCompnrColumn.data());
            return std::nullopt;
        }
        // The first node has nothing to its left, so its connective is ignored. `_compnr = 1 OR
        // _compnr = 2` passes, `_compnr = 1 OR a = 2` does not, as only one side names companies.
        if (node.connective == QpConnective::kOr && &node != chain && named != *member) {
            qp_error("Incorrect usage of OR for %s.%s", table.name.c_str(), kCompnrColumn.data());
            return std::nullopt;
        }
        named = named || *member;
    }
    return named;
}

}  // namespace

bool qpc_compnr_condition(qp_arena& pool, qp_oper& condition) {
    if (is_compnr_column(condition.second)) {
        if (is_compnr_column(condition.first)) {
            qp_error("Illegal usage of companynr specification");
            return false;
        }
        // `1 = _compnr` becomes `_compnr = 1`. The operator needs no mirroring, since one like <
        // is refused below.
        std::swap(condition.first, condition.second);
    }
    if (!is_compnr_column(condition.first)) return true;
    if (condition.op != QpCode::kEqual && condition.op != QpCode::kIn) {
        qp_error("Illegal operator %s for companynr specification", qp_oper_name(condition.op));
        return false;
    }
    if (is_combined(condition.second->type)) {
        qp_error("Illegal operand %s for companynr specification", "'combined'");
        return false;
    }
    // Taken before the first operand is replaced, as the table is reached through it.
    qp_table& table = condition.first->as<qp_colref>().table;
    condition.first = qp_new_operand(pool, QpCode::kCompnrTable, table);
    condition.second = qpc_compnr_operand(pool, table, condition);
    condition.op = QpCode::kCompnr;
    return true;
}

bool qp_tree_check_compnr(const qp_select& block) {
    for (const qp_table* table : block.tables) {
        if (table->has(kTableCompnrSpec) && !names_companies(block.where, *table).has_value()) return false;
    }
    return true;
}

}  // namespace tarv::classic
