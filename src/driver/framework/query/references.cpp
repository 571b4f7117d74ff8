/*
 * Tells whether an optional reference has a value to look a row up by, and sets the column states
 * of a row that is missing. Both questions about the value go through `all_parts`, which applies
 * one test to each part of the referencing operand. The target must have at least one reference
 * condition, as the operand is taken from the last of them.
 */
#include "driver/framework/query/references.h"

#include <algorithm>

#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/bind_variable.h"
#include "driver/framework/query/evaluation.h"

namespace tarv::driver {
namespace {

using enum QpResult;

// The first part that fails the test or cannot be evaluated decides the result, and later parts
// are not evaluated. For the parts 5 and null, a test for null stops at the second.
QpResult all_parts(const qp_operand& operand, bool (*holds)(const qp_operand&, const qp_value&)) {
    if (!is_combined(operand.type)) {
        qp_value value;
        return qs_operand_value(operand, value) ? yes_if(holds(operand, value)) : kError;
    }
    for (const qp_operand* part : operand.parts) {
        if (const QpResult result = all_parts(*part, holds); result != kYes) return result;
    }
    return kYes;
}

/// The referencing value is a column, or the variable that holds it for a later statement.
bool is_raw(const qp_operand& operand) {
    if (operand.type == QpCode::kBindVar) return operand.as<qps_bind_var>().type() == ValueType::kRaw;
    if (operand.type != QpCode::kServerColumn) return false;
    const dbs_column* column = operand.as<qps_column>().column;
    return column && dbs_col_value_type(*column) == ValueType::kRaw;
}

/// Blanks are the empty text, zero bytes the empty raw value: a raw value of blanks is filled.
bool is_filled(const qp_operand& operand, const qp_value& value) {
    if (value.kind == QpCode::kString) {
        const char empty = is_raw(operand) ? '\0' : ' ';
        // A text of length zero has no such character and so is not filled, whether raw or not.
        // For numbers, 0 is the empty value.
        return std::ranges::any_of(value.text, [empty](char c) { return c != empty; });
    }
    return value.is_number() && get_dbl_value(value).value != 0;
}

QpResult qs_ref_value_is_filled(const qps_table& target) {
    return all_parts(*qs_referencing_operand(target), is_filled);
}

}  // namespace

// Only null counts as absent here: a 0 or a blank text passes, though `is_filled` refuses both.
QpResult qs_fill_check_eval(const qps_table& target) {
    return all_parts(*qs_referencing_operand(target),
                     [](const qp_operand&, const qp_value& value) { return !value.is_null(); });
}

bool qs_perm_unref_columns(qps_table& target) {
    // Under kRefClearUnref the value decides: filled gives kUnreferenced, empty gives kCleared.
    // Under kRefSetUnref it is kUnreferenced without a look at the value, and in other modes
    // kCleared.
    const QpResult unreferenced = target.reference_mode == QpCode::kRefClearUnref
                                      ? qs_ref_value_is_filled(target)
                                      : yes_if(target.reference_mode == QpCode::kRefSetUnref);
    target.row_missing = true;
    for (qps_column* use : target.columns) {
        // Counts and constants have no column and keep their state. The company number changes
        // only where a condition generates it.
        if (use->column || (use->is_company() && target.has(kTableByCompany))) {
            use->state = unreferenced == kYes ? ValueState::kUnreferenced : ValueState::kCleared;
        }
    }
    // After an evaluation error the row is still marked as missing and its columns as cleared, so
    // the caller has to heed the result.
    return unreferenced != kError;
}

}  // namespace tarv::driver
