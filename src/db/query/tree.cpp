/*
 * Builds the nodes and operands of a condition tree in an arena and links them. Nodes form chains
 * through next, and a node that is no leaf holds a chain of its own. qc_connect() joins two
 * chains, wrapping one whose connective differs, so that the members of a chain agree. When the
 * tree stands, qp_set_next_eval() walks it and gives each leaf the node to go on with.
 */
#include "db/query/tree.h"

#include <utility>

namespace tarv {
namespace {

constexpr unsigned kLeafFlag = 0x08;
constexpr unsigned kPlacedFlag = 0x10;
constexpr unsigned kHintedFlag = 0x20;

/// The chain as members of a chain of the given connective.
qp_node* as_members(qp_arena& arena, qp_node* chain, QpConnective connective) {
    // A lone node is not joined to anything yet, so it can take on the connective. Connecting a
    // AND b with c by OR puts a and b under a new node, while c joins directly.
    if (!chain->next) chain->connective = connective;
    return chain->connective == connective ? chain : qp_wrap_node(arena, chain, connective);
}

}  // namespace

unsigned qp_node::flags(bool placed) const {
    return static_cast<unsigned>(connective) | (is_leaf() ? kLeafFlag : 0) | (placed ? kPlacedFlag : 0) |
           (hinted ? kHintedFlag : 0);
}

qp_operand* qp_new_constant(qp_arena& arena, const qp_value& value) {
    auto* operand = arena.make<qp_operand>();
    operand->type = value.kind;
    operand->value = value;
    if (value.kind == QpCode::kString) operand->value.text = arena.save(value.text);
    return operand;
}

// The operand keeps the referent's address, so the referent must outlive it.
qp_operand* qp_new_operand(qp_arena& arena, QpCode type, qp_referent& referent) {
    auto* operand = arena.make<qp_operand>();
    operand->type = type;
    operand->referent = &referent;
    return operand;
}

qp_operand* qp_new_combined(qp_arena& arena, QpCode type, std::vector<qp_operand*> parts) {
    auto* operand = arena.make<qp_operand>();
    operand->type = type;
    operand->parts = std::move(parts);
    return operand;
}

qp_operand* qp_new_subexpr(qp_arena& arena, QpCode op, std::array<qp_operand*, 4> operands, QpType type) {
    auto* operand = arena.make<qp_operand>();
    operand->type = QpCode::kSubexpr;
    operand->subexpr = arena.make<qp_subexpr>();
    operand->subexpr->op = op;
    operand->subexpr->operands = operands;
    operand->subexpr->type = type;
    return operand;
}

qp_node* qp_new_node(qp_arena& arena) {
    static uint16_t next_id = 0;
    auto* node = arena.make<qp_node>();
    // The counter serves the whole process and wraps after 65536 nodes. As a signed number, the id
    // after 32767 is -32768.
    node->id = static_cast<int16_t>(next_id++);
    return node;
}

qp_node* qp_new_leaf(qp_arena& arena, qp_oper oper) {
    qp_node* node = qp_new_node(arena);
    node->oper = arena.make<qp_oper>(std::move(oper));
    return node;
}

qp_node* qp_wrap_node(qp_arena& arena, qp_node* chain, QpConnective connective) {
    qp_node* node = qp_new_node(arena);
    node->chain = chain;
    node->connective = connective;
    return node;
}

void qp_wrap_node_in_place(qp_arena& arena, qp_node& node) {
    qp_node* moved = qp_new_node(arena);
    // The swap moves everything, next and id included, so the node at the old address becomes a
    // wrapper around its former self and all that followed it. Pointers to the node then reach the
    // wrapper.
    std::swap(node, *moved);
    node.chain = moved;
}

qp_node* qc_connect(qp_arena& arena, qp_node* first, qp_node* second, QpConnective connective) {
    if (!first || !second) return nullptr;
    first = as_members(arena, first, connective);
    second = as_members(arena, second, connective);
    // The second chain comes first in the result: connecting a with b gives b, then a. The two
    // must be separate chains, or the link would close a ring.
    qp_last_node(*second).next = first;
    return second;
}

qp_node& qp_last_node(qp_node& chain) {
    qp_node* node = &chain;
    while (node->next) node = node->next;
    return *node;
}

void qp_set_next_eval(qp_node* chain, qp_node* continuation) {
    for (qp_node& node : QpChain(chain)) {
        // An AND member goes on to its neighbour; an OR member, or the last one, goes on to what
        // follows the whole chain. In a AND (b OR c) AND d, a leads to the group's node, b and c
        // both lead to d, and d to the continuation.
        qp_node* const follower = node.connective == QpConnective::kAnd && node.next ? node.next : continuation;
        if (node.is_leaf()) {
            node.next_eval = follower;
        } else {
            qp_set_next_eval(node.chain, follower);
        }
    }
}

}  // namespace tarv
