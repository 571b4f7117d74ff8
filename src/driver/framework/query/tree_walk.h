// Walks over conditions, and the chains that the planner takes apart and puts together.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "driver/framework/query/query.h"

namespace tarv::driver {

/// Is shown each operand before the operands within it, and says whether it wants to see those. They are the parts
/// of a list or an expression, the source of a variable, a company specification and the conditions of a subquery.
using OperandVisitor = std::function<bool(qp_operand&)>;

void do_on_operand(qp_operand* operand, const OperandVisitor& visit);

/// One member of a chain, with what is nested in it.
void do_on_node(qp_node& node, const OperandVisitor& visit);
void do_on_chain(qp_node* chain, const OperandVisitor& visit);

/// Column uses without repetition, in the order of their coming.
class ColumnUses {
public:
    void add(qps_column& use);

    /// Every use that the operand or the condition reads; a company number counts as its table's use of it.
    void add(qp_operand* operand);
    void add(qp_node& node);
    void add_chain(qp_node* chain);

    /// What a block reads, without the use of its own tables and of those of its subqueries.
    static ColumnUses outer_columns(const qps_block& block);

    size_t position_of(const qps_column& use) const;
    const std::vector<qps_column*>& list() const { return uses_; }
    auto begin() const { return uses_.begin(); }
    auto end() const { return uses_.end(); }

private:
    void add_block(const qps_block& block);
    bool visit(qp_operand& operand);

    std::vector<qps_column*> uses_;
};

/// Conditions that must all hold. Their `next` links do not count.
using Conditions = std::vector<qp_node*>;

/// The members of an AND chain, and of the AND chains within it. An OR chain is one condition.
Conditions qs_conjuncts(qp_arena& arena, qp_node* chain);

/// An AND chain of copies of the nodes, which share their operands with them. Null for none.
qp_node* qs_chain_of(qp_arena& arena, std::span<qp_node* const> conditions);

/// A missing side gives the other one.
qp_node* qs_join(qp_arena& arena, qp_node* first, qp_node* second, QpConnective connective);

}  // namespace tarv::driver
