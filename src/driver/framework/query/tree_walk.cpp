/*
 * Walks condition trees and collects the columns that they use. `do_on_chain`, `do_on_node` and
 * `do_on_operand` call each other down to the operands, and `ColumnUses` visits these to build a
 * list without duplicates. `qs_conjuncts` takes a tree apart into conditions that must all hold,
 * and `qs_chain_of` makes a chain of such a list again.
 */
#include "driver/framework/query/tree_walk.h"

#include <algorithm>

#include "driver/framework/query/companies.h"

namespace tarv::driver {
namespace {

using enum QpCode;

// The search outwards starts at `inner` itself, so a block lies within itself. Null gives false.
bool lies_within(const qps_block* inner, const qps_block& block) {
    while (inner && inner != &block) inner = inner->outer;
    return inner != nullptr;
}

// `a AND (b OR c) AND (d AND e)` gives a, (b OR c), d and e. The connective of the first node
// decides for its whole chain, and is ignored if the chain has one node.
void add_conjuncts(qp_arena& arena, qp_node* chain, Conditions& conditions) {
    if (chain && chain->next && chain->connective != QpConnective::kAnd) {
        conditions.push_back(qp_wrap_node(arena, chain));
        return;
    }
    for (qp_node& node : QpChain(chain)) {
        if (node.is_leaf()) {
            conditions.push_back(&node);
        } else {
            add_conjuncts(arena, node.chain, conditions);
        }
    }
}

}  // namespace

// When the visitor returns false, the parts of the operand are skipped. Null is accepted, so an
// operator with one operand needs no check by the caller.
void do_on_operand(qp_operand* operand, const OperandVisitor& visit) {
    if (!operand || !visit(*operand)) return;
    switch (operand->type) {
        case kSubexpr:
            for (qp_operand* part : operand->subexpr->operands) do_on_operand(part, visit);
            break;
        case kBindVar: do_on_operand(operand->as<qps_bind_var>().source, visit); break;
        case kCompnrOper:
            for (qp_operand* part : operand->as<qps_compnr_spec>().specifications) do_on_operand(part, visit);
            break;
        case kServerSubquery:
            // The outputs of a subquery are not walked here. `ColumnUses::visit` needs them, so it
            // handles a subquery itself and returns false.
            do_on_chain(operand->as<qps_block>().where, visit);
            do_on_chain(operand->as<qps_block>().having, visit);
            break;
        default:
            for (qp_operand* part : operand->parts) do_on_operand(part, visit);
    }
}

void do_on_node(qp_node& node, const OperandVisitor& visit) {
    if (!node.is_leaf()) return do_on_chain(node.chain, visit);
    do_on_operand(node.oper->first, visit);
    do_on_operand(node.oper->second, visit);
}

void do_on_chain(qp_node* chain, const OperandVisitor& visit) {
    for (qp_node& node : QpChain(chain)) do_on_node(node, visit);
}

void ColumnUses::add(qps_column& use) {
    // Uses are compared by address and appended at the end, so a position stays valid while more
    // are added. `TotalSet` relies on this for its column numbers.
    if (position_of(use) == uses_.size()) uses_.push_back(&use);
}

void ColumnUses::add(qp_operand* operand) {
    do_on_operand(operand, [this](qp_operand& part) { return visit(part); });
}

void ColumnUses::add(qp_node& node) {
    do_on_node(node, [this](qp_operand& part) { return visit(part); });
}

void ColumnUses::add_chain(qp_node* chain) {
    for (qp_node& node : QpChain(chain)) add(node);
}

ColumnUses ColumnUses::outer_columns(const qps_block& block) {
    ColumnUses uses;
    uses.add_block(block);
    // The block's own columns and those of its subqueries go; what remains belongs to the blocks
    // around it.
    std::erase_if(uses.uses_, [&](const qps_column* use) { return lies_within(use->table->block, block); });
    return uses;
}

size_t ColumnUses::position_of(const qps_column& use) const {
    return static_cast<size_t>(std::ranges::find(uses_, &use) - uses_.begin());
}

void ColumnUses::add_block(const qps_block& block) {
    for (qps_column* use : block.outputs) add(*use);
    for (qps_column* use : block.group_columns) add(*use);
    add_chain(block.where);
    add_chain(block.having);
}

bool ColumnUses::visit(qp_operand& operand) {
    switch (operand.type) {
        case kServerColumn:
        case kServerHaving: add(operand.as<qps_column>()); return false;
        case kServerCompnrTable: add(*operand.as<qps_table>().company); return false;
        case kServerSubquery: add_block(operand.as<qps_block>()); return false;
        default: return true;
    }
}

Conditions qs_conjuncts(qp_arena& arena, qp_node* chain) {
    Conditions conditions;
    add_conjuncts(arena, chain, conditions);
    return conditions;
}

// Links copies, because a condition can be part of another chain, which setting `connective` and
// `next` on the original would break. An empty list gives null.
qp_node* qs_chain_of(qp_arena& arena, std::span<qp_node* const> conditions) {
    qp_node* first = nullptr;
    qp_node** link = &first;
    for (const qp_node* condition : conditions) {
        qp_node* copy = arena.make<qp_node>(*condition);
        copy->connective = QpConnective::kAnd;
        copy->next = nullptr;
        *link = copy;
        link = &copy->next;
    }
    return first;
}

qp_node* qs_join(qp_arena& arena, qp_node* first, qp_node* second, QpConnective connective) {
    // If one side is null the other is returned as it is, so a condition can be built up starting
    // from null.
    if (!first || !second) return first ? first : second;
    return qc_connect(arena, second, first, connective);
}

}  // namespace tarv::driver
