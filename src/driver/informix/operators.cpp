#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/sql/operands.h"
#include "driver/informix/dialect.h"

namespace tarv::driver {
namespace {

using enum OperatorSupport;

/// What the place of an operand asks of it.
enum Rule : unsigned {
    kAnyOperand = 0,
    kIndexingRule = 0x1,       // a string, raw or Tstring column
    kSubexpressionRule = 0x2,  // no DATE or TIME column
    kNoBindValues = 0x8,
    kNoSubqueries = 0x80,
};

OperatorSupport check_operand(qp_operand* operand, unsigned rules);

OperatorSupport internal(Condition condition, std::initializer_list<ErrorArgument> arguments) {
    dbs_internal_error(condition, arguments);
    return kError;
}

OperatorSupport check_column(const qps_column& use, unsigned rules) {
    if (use.function == QpFunction::kCount || !use.column) return kInDatabase;
    const dbs_column& column = *use.column;
    const char* name = column.name.c_str();
    const int type = static_cast<int>(column.type);
    if (column.has(kColArray | kColSplit | kColCompressed)) {
        dbs_log_trace("\nNon-supported flag 0%o column %s.", column.flags, name);
    } else if ((rules & kIndexingRule) && !is_text(column.type) && column.type != ValueType::kRaw) {
        dbs_log_trace("\nNon-string type column '%s', type %d used for indexing operator.", name, type);
    } else if ((rules & kSubexpressionRule) && (column.type == ValueType::kDate || column.type == ValueType::kTime)) {
        dbs_log_trace("\nDatatype DATE column '%s', type %d used in sub expression.", name, type);
    } else {
        return kInDatabase;
    }
    return kAfterFetch;
}

OperatorSupport check_both(qp_subexpr& subexpr, unsigned rules) {
    const OperatorSupport first = check_operand(subexpr.operands[0], rules);
    return first != kInDatabase ? first : check_operand(subexpr.operands[1], rules);
}

OperatorSupport check_subexpr(qp_subexpr& subexpr) {
    switch (subexpr.op) {
        case QpCode::kAlike:
        case QpCode::kNotAlike:
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kDivide:
        case QpCode::kRemainder: return check_both(subexpr, kSubexpressionRule);
        case QpCode::kRange: return kInDatabase;
        case QpCode::kConcatenate: return check_both(subexpr, kNoBindValues | kNoSubqueries);
        case QpCode::kIndexing: return kAfterFetch;
        default: return internal(Condition::kIllegal, {qp_oper_name(subexpr.op)});
    }
}

/// The operand of LOWER; of TRIM its operand and then its character, while each can be written.
OperatorSupport check_parts(const qp_operand& operand, unsigned rules) {
    for (qp_operand* part : operand.parts) {
        if (const OperatorSupport support = check_operand(part, rules); support != kInDatabase) return support;
    }
    return kInDatabase;
}

OperatorSupport check_operand(qp_operand* operand, unsigned rules) {
    if (!operand) return kInDatabase;
    if (operand->type == kQpLower || operand->type == kQpTrim) return check_parts(*operand, rules);
    switch (operand->type) {
        case QpCode::kIndexColumn:
            if (operand->parts.empty()) return internal(Condition::kIllegal, {int64_t{0}});
            return check_operand(operand->parts.front(), rules);
        case QpCode::kSubexpr: return check_subexpr(*operand->subexpr);
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return check_column(operand->as<qps_column>(), rules);
        case QpCode::kServerColumnList:
        case QpCode::kServerCombined:
            return internal(Condition::kIllegal, {int64_t{1}, static_cast<int64_t>(operand->type)});
        case QpCode::kServerSubquery: return (rules & kNoSubqueries) ? kAfterFetch : kInDatabase;
        case QpCode::kBindVar: return (rules & kNoBindValues) ? kAfterFetch : kInDatabase;
        case QpCode::kFixSet: return kInDatabase;
        default: return kAfterFetch;
    }
}

/// Each element is checked with the sub-expression rule beside an operator node.
unsigned rules_beside(const qp_operand* other) {
    return other && other->type == QpCode::kSubexpr ? kSubexpressionRule : kAnyOperand;
}

OperatorSupport check_pairs(qp_operand* const& left_side, qp_operand* const& right_side) {
    const OperandList lefts = qdb_operand_list(left_side), rights = qdb_operand_list(right_side);
    for (size_t i = 0; i < std::max(lefts.size(), rights.size()); ++i) {
        qp_operand* left = i < lefts.size() ? lefts[i] : nullptr;
        qp_operand* right = i < rights.size() ? rights[i] : nullptr;
        OperatorSupport support = check_operand(left, rules_beside(right));
        if (support == kInDatabase) support = check_operand(right, rules_beside(left));
        if (support != kInDatabase) {
            if (support == kError) dbs_mesg_flush();
            return support;
        }
    }
    return kInDatabase;
}

/// A range splits into two comparisons of the left operand with the bounds.
OperatorSupport check_range(QpCode code, qp_operand* left, qp_operand* right) {
    if (!right || right->type != QpCode::kSubexpr) return internal(Condition::kIllegal, {qp_oper_name(code)});
    const OperatorSupport lower = check_pairs(left, right->subexpr->operands[0]);
    return lower != kInDatabase ? lower : check_pairs(left, right->subexpr->operands[1]);
}

bool is_column(const qp_operand* operand) {
    return operand && (operand->type == QpCode::kServerColumn || operand->type == QpCode::kServerHaving);
}

}  // namespace

OperatorSupport inf_supports_expression(int code, qp_operand* left, qp_operand* right) {
    dbs_log_trace("\ninf_supports_expression...");
    constexpr int kRangeOnColumn = 19, kRangeOnColumn2 = 54;
    const QpCode op = static_cast<QpCode>(code);
    switch (op) {
        case QpCode::kLike:
        case QpCode::kNotLike: return kAfterFetch;
        case QpCode::kRefClearUnref: return kNever;
        case QpCode::kCompnr: return kInDatabase;
        case QpCode::kBetween:
        case QpCode::kNotBetween:
        case QpCode::kInRange:
        case QpCode::kNotInRange: return check_range(op, left, right);
        default: break;
    }
    if ((code == kRangeOnColumn || code == kRangeOnColumn2) && !is_column(left)) return kAfterFetch;
    return check_pairs(left, right);
}

}  // namespace tarv::driver
