/*
 * Supplies the values and driver operators that the general evaluator of conditions asks for. The
 * evaluator calls one shared EvalSource, which goes by the code of an operand or operator and
 * passes the work on to columns, variables, generators or checks. A subquery runs its own block
 * here and leaves the answer in that block, where later calls find it unless the block is
 * correlated. The source itself holds no state.
 */
#include "driver/framework/query/evaluation.h"

#include "db/query/rds_sorted.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/permission_conditions.h"
#include "driver/framework/query/references.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/query/type_mapping.h"

namespace tarv::driver {
namespace {

using enum QpCode;
using enum QpResult;

// Only rows whose output is kLoaded add a member, so the set can be empty although the block has
// rows. The reset keeps out the members of an earlier run, such as that for the previous outer row
// of a correlated block.
QpResult gather_set(qps_block& block) {
    const qps_column& output = *block.outputs.front();
    qp_rds& set = *block.value_set;
    rds_reset(set);
    QpResult next;
    while ((next = qp_eval_next(block)) == kYes) {
        const ConstRow member = ConstRow(output.value).first(set.row_size);
        if (output.state == ValueState::kLoaded && !rds_insert_distinct(set, member)) return kError;
    }
    if (next == kError) return kError;
    // The set is made once; a later evaluation fills it anew.
    qp_value made = qp_value::of(set);
    if (block.value.value().kind == kSet ? !qs_alloc_column_types(set) : !qs_make_fix_set(made, set)) return kError;
    block.value.assign(made);
    return next;
}

// Gives an existence test 1 or 0, and another block the output of its first row, or NULL without
// rows. Further rows are not looked at and raise no error.
QpResult take_first_row(qps_block& block) {
    const QpResult found = qp_eval_next(block);
    qp_value value = qp_value::null();
    if (block.result == BlockResult::kExistence) {
        value = qp_value::of(int32_t{found == kYes});
    } else if (found == kYes && qp_load_column_use(*block.outputs.front(), value) == kError) {
        return kError;
    }
    block.value.assign(value);
    return found;
}

/// One that does not look at the rows around it is evaluated once in each execution.
QpResult qp_eval_subquery(qps_block& block, qp_value& value) {
    // For a correlated block evaluated stays false, so each call runs it again. The view is reset
    // after the run, as take_first_row can stop before the last row. A block without rows still
    // answers kYes; value tells the rest.
    if (!block.evaluated) {
        const QpResult result = block.result == BlockResult::kSet ? gather_set(block) : take_first_row(block);
        if (result == kError || !qp_reset_top_view(block)) return kError;
        block.evaluated = !block.correlated;
    }
    value = block.value.value();
    return kYes;
}

class DriverSource final : public EvalSource {
public:
    QpResult operand_value(const qp_operand& operand, qp_value& value) override {
        switch (operand.type) {
            case kServerColumn:
            case kServerHaving: return qp_load_column_use(operand.as<qps_column>(), value);
            case kServerCompnrTable: return qp_load_column_use(*operand.as<qps_table>().company, value);
            case kServerSubquery: return qp_eval_subquery(operand.as<qps_block>(), value);
            case kBindVar: return variable_value(operand.as<qps_bind_var>(), value);
            default: return qp_unknown_operand(operand.type);
        }
    }

    bool is_array(const qp_operand& operand) const override {
        if (operand.type != kBindVar) {
            return operand.type == kServerColumn && operand.as<qps_column>().column->has(kColArray);
        }
        const qp_operand* source = operand.as<qps_bind_var>().source;
        return source && is_array(*source);
    }

    QpResult element_value(const qp_operand& array, int32_t index, qp_value& value) override {
        // Expects an operand for which is_array holds, so that a variable here has a source to
        // follow.
        if (array.type == kBindVar) return element_value(*array.as<qps_bind_var>().source, index, value);
        return qp_array_index(array.as<qps_column>(), index, value);
    }

    const qp_operand* compnr_specification(const qp_operand& operand) const override {
        return operand.as<qps_compnr_spec>().specifications.front();
    }

    QpResult engine_condition(qp_oper& condition) override {
        switch (condition.op) {
            case kDbView:
            case kSearch:
            case kCompnr: return qp_eval_generator(condition);
            case kCheckFilled: return qs_fill_check_eval(condition.first->as<qps_table>());
            case kPermissionOper: return qs_perm_check_eval(condition.first->as<qps_permission>());
            default: return qp_unknown_operator(condition.op);
        }
    }

    void dump_condition(const qp_oper& condition) const override { qp_dump_condition(condition, 0); }

private:
    // A variable with a source takes that operand's value and ignores its holder. Otherwise NULL
    // answers kNo if the variable is marked is_set, and is passed on with kYes if not.
    QpResult variable_value(const qps_bind_var& variable, qp_value& value) {
        if (variable.source) return qp_expr_convert_operand(*this, *variable.source, value);
        value = variable.holder->value();
        return variable.is_set && value.is_null() ? kNo : kYes;
    }
};

}  // namespace

EvalSource& qs_eval_source() {
    static DriverSource source;
    return source;
}

bool qs_operand_value(const qp_operand& operand, qp_value& value) {
    const QpResult result = qp_expr_convert_operand(qs_eval_source(), operand, value);
    if (result == kNo) value = qp_value::null();
    return result != kError;
}

}  // namespace tarv::driver
