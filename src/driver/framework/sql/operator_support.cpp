/*
 * Decides whether the database can evaluate an operator itself or whether that has to wait until
 * the rows are fetched. The checks nest: an operator is taken apart into pairs of operands, a pair
 * into single operands with demands on each, and the column of an operand is held against those
 * demands. A layer's own callbacks link these levels. The first answer other than kInDatabase ends
 * the search, and nothing is kept between calls.
 */
#include "driver/framework/sql/operator_support.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"

namespace tarv::driver {
namespace {

unsigned demands_beside(const qp_operand* other) {
    // Each side of a pair is judged by what stands opposite. A DATE column facing a sub expression
    // gets kNoDates, which dbs_check_column refuses; facing a plain operand, or none, it passes.
    return other && other->type == QpCode::kSubexpr ? kNoDates : kAnyColumn;
}

}  // namespace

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
        // The right side of a range is one node that holds both bounds, so it cannot go to
        // `check_pairs` as it is.
        case QpCode::kNotInRange: return dbs_range_operator(op, left, right, check_pairs);
        default: return check_pairs(left, right);
    }
}

OperatorSupport dbs_range_operator(QpCode op, qp_operand* left, qp_operand* right, PairCheck check_pairs) {
    // Both bounds are read from the node below, so it must be a sub expression with at least two
    // operands.
    if (!right || right->type != QpCode::kSubexpr) {
        dbs_internal_error(Condition::kIllegal, {qp_oper_name(op)});
        return OperatorSupport::kError;
    }
    const OperatorSupport lower = check_pairs(left, right->subexpr->operands[0]);
    // The upper bound counts only once the lower is accepted: kInDatabase, then kAfterFetch, gives
    // kAfterFetch.
    return lower != OperatorSupport::kInDatabase ? lower : check_pairs(left, right->subexpr->operands[1]);
}

OperatorSupport dbs_check_column(const qps_column& use, unsigned demands) {
    using enum OperatorSupport;
    if (use.function == QpFunction::kCount || !use.column) return kInDatabase;
    const dbs_column& column = *use.column;
    const char* name = column.name.c_str();
    const int type = static_cast<int>(column.type);
    // These flags refuse a column whatever its type or the demands. Of several reasons only the
    // first is traced.
    if (column.has(kColArray | kColSplit | kColCompressed)) {
        dbs_log_trace("\nNon-supported flag 0%o column %s.", column.flags, name);
    } else if ((demands & kOnlyStrings) && !is_text(column.type) && column.type != ValueType::kRaw) {
        dbs_log_trace("\nNon-string type column '%s', type %d used for indexing operator.", name, type);
    } else if ((demands & kNoDates) && (column.type == ValueType::kDate || column.type == ValueType::kTime)) {
        dbs_log_trace("\nDatatype DATE column '%s', type %d used in sub expression.", name, type);
    } else if ((demands & kNoRawBytes) && column.type == ValueType::kRaw) {
        dbs_log_trace("\nDatatype CHAR column '%s', type %d used in sub expression.", name, type);
    } else {
        return kInDatabase;
    }
    return kAfterFetch;
}

OperatorSupport dbs_check_operands(std::initializer_list<std::pair<qp_operand*, unsigned>> operands,
                                   OperandCheck check) {
    for (const auto& [operand, demands] : operands) {
        // Operands behind the first refusal are neither checked nor traced.
        if (const OperatorSupport support = check(operand, demands); support != OperatorSupport::kInDatabase) {
            return support;
        }
    }
    return OperatorSupport::kInDatabase;
}

OperatorSupport dbs_check_pairs(qp_operand* left_side, qp_operand* right_side, OperandCheck check,
                                PairTest after_fetch) {
    const OperandList lefts = qdb_operand_list(left_side), rights = qdb_operand_list(right_side);
    // The longer side sets the count. Three parts against one give (l0, r0), (l1, null) and (l2,
    // null), so both callbacks must accept a null operand.
    for (size_t i = 0; i < std::max(lefts.size(), rights.size()); ++i) {
        qp_operand* left = i < lefts.size() ? lefts[i] : nullptr;
        qp_operand* right = i < rights.size() ? rights[i] : nullptr;
        if (after_fetch && after_fetch(left, right)) return OperatorSupport::kAfterFetch;
        const OperatorSupport support =
            dbs_check_operands({{left, demands_beside(right)}, {right, demands_beside(left)}}, check);
        if (support != OperatorSupport::kInDatabase) return support;
    }
    return OperatorSupport::kInDatabase;
}

}  // namespace tarv::driver
