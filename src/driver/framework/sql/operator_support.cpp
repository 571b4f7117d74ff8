#include "driver/framework/sql/operator_support.h"

#include "driver/common/errors.h"

namespace tarv::driver {

OperatorSupport dbs_pairwise_operator(QpCode op, qp_operand* left, qp_operand* right, PairCheck check_pairs) {
    using enum OperatorSupport;
    switch (op) {
        case QpCode::kLike:
        case QpCode::kNotLike: return kAfterFetch;
        case QpCode::kRefClearUnref: return kNever;
        case QpCode::kCompnr: return kInDatabase;
        case QpCode::kBetween:
        case QpCode::kNotBetween:
        case QpCode::kInRange:
        case QpCode::kNotInRange: {
            if (!right || right->type != QpCode::kSubexpr) {
                dbs_internal_error(Condition::kIllegal, {qp_oper_name(op)});
                return kError;
            }
            const OperatorSupport lower = check_pairs(left, right->subexpr->operands[0]);
            return lower != kInDatabase ? lower : check_pairs(left, right->subexpr->operands[1]);
        }
        default: return check_pairs(left, right);
    }
}

}  // namespace tarv::driver
