#include "db/classic/plan/condition_walk.h"

#include "db/classic/query.h"

namespace tarv::classic {
namespace {

OperandVisitor table_search(const TableTest& test, bool& found) {
    return [&test, &found](const qp_operand& operand) {
        const qp_table* table = qp_operand_table(operand);
        found = found || (table && test(*table));
        return !found;
    };
}

}  // namespace

void do_on_operand(const qp_operand* operand, const OperandVisitor& visit) {
    if (!operand) return;
    if (operand->type == QpCode::kRefTable) qp_log(0, "********************* Found REF_TABLE ******************\n");
    if (!visit(*operand)) return;
    for (const qp_operand* part : operand->parts) do_on_operand(part, visit);
    if (operand->type == QpCode::kSubexpr) {
        for (const qp_operand* inner : operand->subexpr->operands) do_on_operand(inner, visit);
    } else if (operand->type == QpCode::kCompnrOper) {
        do_on_operand(operand->as<qpc_compnr_spec>().value, visit);
    } else if (operand->type == QpCode::kSubquery) {
        do_on_conditions(operand->as<qp_select>().where, visit);
    }
}

void do_on_node(const qp_node& node, const OperandVisitor& visit) {
    if (!node.is_leaf()) return do_on_conditions(node.chain, visit);
    do_on_operand(node.oper->first, visit);
    do_on_operand(node.oper->second, visit);
}

void do_on_conditions(const qp_node* chain, const OperandVisitor& visit) {
    for (const qp_node* node = chain; node; node = node->next) do_on_node(*node, visit);
}

void for_each_condition(const qp_node& node, const std::function<void(const qp_oper&)>& visit) {
    if (node.is_leaf()) return visit(*node.oper);
    for (const qp_node& member : QpChain(node.chain)) for_each_condition(member, visit);
}

qp_table* qp_operand_table(const qp_operand& operand) {
    switch (operand.type) {
        case QpCode::kColumn: return &operand.as<qp_colref>().table;
        case QpCode::kCompnrTable:
        case QpCode::kRefTable: return &operand.as<qp_table>();
        default: return nullptr;
    }
}

bool mentions_table(const qp_operand* operand, const TableTest& test) {
    bool found = false;
    do_on_operand(operand, table_search(test, found));
    return found;
}

bool mentions_table(const qp_node& node, const TableTest& test) {
    bool found = false;
    do_on_node(node, table_search(test, found));
    return found;
}

bool is_within(const qp_select& inner, const qp_select& outer) {
    const qp_select* block = &inner;
    while (block && block != &outer) block = block->parent;
    return block != nullptr;
}

std::vector<qp_table*> tables_within(const qp_select& block) {
    std::vector<qp_table*> tables;
    for (const qp_select* inner : block.query.blocks) {
        if (is_within(*inner, block)) tables.insert(tables.end(), inner->tables.begin(), inner->tables.end());
    }
    return tables;
}

qp_select* subquery_of(const qp_oper& condition) {
    const qp_operand* operand = condition.second;
    if (operand && operand->type == QpCode::kCompnrOper) operand = operand->as<qpc_compnr_spec>().value;
    return operand && operand->type == QpCode::kSubquery ? &operand->as<qp_select>() : nullptr;
}

}  // namespace tarv::classic
