// The evaluation of conditions and expressions. Nothing is allocated once each record has been
// evaluated for the first time.
#pragma once

#include "db/query/diagnostics.h"
#include "db/query/tree.h"

namespace tarv {

/// What evaluation needs of the engine whose tree it walks.
class EvalSource {
public:
    /// The current value of an operand of one of the engine's kinds. kNo is a subquery without result.
    /// For a kind that it does not know the engine answers with qp_unknown_operand().
    virtual QpResult operand_value(const qp_operand& operand, qp_value& value) = 0;

    /// Whether an operand is an array column, whose first index selects an element.
    virtual bool is_array(const qp_operand& operand) const = 0;

    /// The element (from 1) of an operand for which is_array() holds.
    virtual QpResult element_value(const qp_operand& array, int32_t index, qp_value& value) = 0;

    /// The company numbers that a kCompnrOper operand names.
    virtual const qp_operand* compnr_specification(const qp_operand& operand) const = 0;

    /// Evaluates a condition of one of the engine's own operators: a view, a search, a company generator.
    /// For an operator that it does not know the engine answers with qp_unknown_operator().
    virtual QpResult engine_condition(qp_oper& condition) = 0;

    /// Writes a condition to the trace before it is evaluated.
    virtual void dump_condition(const qp_oper& condition) const = 0;

protected:
    ~EvalSource() = default;
};

/// Evaluates a chain, stopping at the first member that decides it.
QpResult qp_eval_and_or(EvalSource& source, const qp_node& chain);

/// Evaluates one condition. A condition on NULL never holds.
QpResult eval_expression(EvalSource& source, qp_oper& condition);

/// The value of an operand. Its text is valid until the operand is evaluated again or its row changes.
QpResult qp_expr_convert_operand(EvalSource& source, const qp_operand& operand, qp_value& value);

/// The value of an operand as kLong, or NULL.
QpResult qp_eval_int_operand(EvalSource& source, const qp_operand& operand, qp_value& value);

QpResult qp_eval_subexpr(EvalSource& source, qp_subexpr& expression, qp_value& value);

/// Whether `op` relates the two operands; `reversed` exchanges greater and less.
QpResult qp_compare_operands(EvalSource& source, const qp_operand& first, const qp_operand& second, QpCode op,
                             bool reversed = false);

/// Whether an operand is absent, a text or a number.
bool qp_operand_is_constant(const qp_operand* operand);
bool qp_subexpr_is_constant(const qp_subexpr& expression);

/// Report a kind or an operator that nobody evaluates, and give kError.
QpResult qp_unknown_operand(QpCode type);
QpResult qp_unknown_operator(QpCode op);

}  // namespace tarv
