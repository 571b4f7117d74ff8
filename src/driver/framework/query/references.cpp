#include "driver/framework/query/references.h"

#include <algorithm>

#include "driver/framework/query/evaluation.h"

namespace tarv::driver {
namespace {

using enum QpResult;

QpResult all_parts(const qp_operand& operand, bool (*holds)(const qp_value&)) {
    if (!is_combined(operand.type)) {
        qp_value value;
        return qs_operand_value(operand, value) ? yes_if(holds(value)) : kError;
    }
    for (const qp_operand* part : operand.parts) {
        if (const QpResult result = all_parts(*part, holds); result != kYes) return result;
    }
    return kYes;
}

bool is_filled(const qp_value& value) {
    if (value.kind == QpCode::kString)
        return std::ranges::any_of(value.text, [](char c) { return c != ' ' && c != 0; });
    return value.is_number() && get_dbl_value(value).value != 0;
}

QpResult qs_ref_value_is_filled(const qps_table& target) {
    return all_parts(*qs_referencing_operand(target), is_filled);
}

}  // namespace

QpResult qs_fill_check_eval(const qps_table& target) {
    return all_parts(*qs_referencing_operand(target), [](const qp_value& value) { return !value.is_null(); });
}

bool qs_perm_unref_columns(qps_table& target) {
    const QpResult unreferenced = target.reference_mode == QpCode::kRefClearUnref
                                      ? qs_ref_value_is_filled(target)
                                      : yes_if(target.reference_mode == QpCode::kRefSetUnref);
    target.row_missing = true;
    for (qps_column* use : target.columns) {
        if (use->column || (use->is_company() && target.has(kTableByCompany))) {
            use->state = unreferenced == kYes ? ValueState::kUnreferenced : ValueState::kCleared;
        }
    }
    return unreferenced != kError;
}

}  // namespace tarv::driver
