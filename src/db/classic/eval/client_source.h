#pragma once

#include "db/classic/plan/query_plan.h"
#include "db/query/evaluation.h"

namespace tarv::classic {

/// The value in a slot, of an array its first element; NULL when there is none. `column` is what the slot holds, if
/// any.
qp_value qp_slot_value(const qp_slot& slot, const qpd_column* column);

/// Gives conditions that the client evaluates the values of the current rows, of host variables and of subqueries.
class ClientSource final : public EvalSource {
public:
    /// The plan by whose slots and subqueries the values are found.
    explicit ClientSource(QueryPlan& plan) : plan_(plan) {}

    QpResult operand_value(const qp_operand& operand, qp_value& value) override;
    bool is_array(const qp_operand& operand) const override;
    QpResult element_value(const qp_operand& array, int32_t index, qp_value& value) override;
    const qp_operand* compnr_specification(const qp_operand& operand) const override;
    QpResult engine_condition(qp_oper& condition) override;
    void dump_condition(const qp_oper& condition) const override;

private:
    QueryPlan& plan_;
};

}  // namespace tarv::classic
