// The walk over the operands of conditions, and the questions that it answers.
#pragma once

#include <functional>
#include <vector>

#include "db/classic/query_tree.h"

namespace tarv::classic {

/// Answers whether the walk goes on inside the operand: to its parts, its operands, or a subquery's conditions.
using OperandVisitor = std::function<bool(const qp_operand&)>;

void do_on_operand(const qp_operand* operand, const OperandVisitor& visit);
/// One node with all that it holds.
void do_on_node(const qp_node& node, const OperandVisitor& visit);
void do_on_conditions(const qp_node* chain, const OperandVisitor& visit);

/// Calls `visit` for each condition under a node, without going into subqueries.
void for_each_condition(const qp_node& node, const std::function<void(const qp_oper&)>& visit);

/// The table that an operand itself names: as a column's, as a company number's, or as a whole.
qp_table* qp_operand_table(const qp_operand& operand);

/// Whether a table that passes the test is named anywhere inside.
using TableTest = std::function<bool(const qp_table&)>;
bool mentions_table(const qp_operand* operand, const TableTest& test);
bool mentions_table(const qp_node& node, const TableTest& test);

/// Whether `inner` is `outer` or one of its subqueries, at any depth.
bool is_within(const qp_select& inner, const qp_select& outer);

/// The tables of a block and of all its subqueries.
std::vector<qp_table*> tables_within(const qp_select& block);

/// The subquery that is the second operand of a condition, or that names its companies. There is no other place for
/// one.
qp_select* subquery_of(const qp_oper& condition);

}  // namespace tarv::classic
