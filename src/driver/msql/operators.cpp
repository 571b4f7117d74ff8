#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/query/bind_variable.h"
#include "driver/framework/query/query_table.h"
#include "driver/framework/sql/operands.h"
#include "driver/framework/sql/operator_support.h"
#include "driver/msql/dialect.h"

namespace tarv::driver {
namespace {

using enum OperatorSupport;

/// What the place of an operand asks of a column.
enum Demand : unsigned {
    kAnyColumn = 0,
    kOnlyStrings = 1,  // the text of a substring
    kNoDates = 2,      // an operand of arithmetic
    kTextMark = 4,     // a text column is marked, to be selected at its full length
};

constexpr size_t kSubstringText = 0, kSubstringPosition = 1, kSubstringLength = 3;

OperatorSupport msql_check_operand(qp_operand* operand, unsigned demands);

OperatorSupport illegal(QpCode code, std::source_location where = std::source_location::current()) {
    dbs_internal_error(Condition::kIllegal, {qp_oper_name(code)}, where);
    return kError;
}

OperatorSupport check_column(qps_column& use, unsigned demands) {
    if (use.function == QpFunction::kCount || !use.column) return kInDatabase;
    const dbs_column& column = *use.column;
    const char* name = column.name.c_str();
    const int type = static_cast<int>(column.type);
    if (column.has(kColArray | kColSplit | kColCompressed)) {
        dbs_log_trace("\nNon-supported flag 0%o column %s.", column.flags, name);
    } else if ((demands & kOnlyStrings) && !is_text(column.type) && column.type != ValueType::kRaw) {
        dbs_log_trace("\nNon-string type column '%s', type %d used for indexing operator.", name, type);
    } else if ((demands & kNoDates) && (column.type == ValueType::kDate || column.type == ValueType::kTime)) {
        dbs_log_trace("\nDatatype DATE column '%s', type %d used in sub expression.", name, type);
    } else {
        if ((demands & kTextMark) && is_text(column.type)) use.in_text_expression = true;
        return kInDatabase;
    }
    return kAfterFetch;
}

OperatorSupport check_all(std::initializer_list<std::pair<qp_operand*, unsigned>> operands) {
    for (const auto& [operand, demands] : operands) {
        if (const OperatorSupport support = msql_check_operand(operand, demands); support != kInDatabase)
            return support;
    }
    return kInDatabase;
}

/// An integer that comes with the statement rather than from a row: a constant or a variable of the program.
bool is_integer_value(const qp_operand* operand) {
    if (!operand || operand->type != QpCode::kBindVar) return false;
    const qps_bind_var& variable = operand->as<qps_bind_var>();
    if (variable.is_set || variable.source) return false;
    const ValueType type = variable.type();
    return type == ValueType::kLong || type == ValueType::kShort || type == ValueType::kChar;
}

/// Two integers that no row takes part in are the driver's: T-SQL computes them as INT, which fails with 8115 where
/// the result leaves 32 bits, and a comparison of them needs no row.
bool are_integer_values(const qp_operand* left, const qp_operand* right) {
    return is_integer_value(left) && is_integer_value(right);
}

OperatorSupport check_subexpr(qp_subexpr& subexpr) {
    const auto& operands = subexpr.operands;
    switch (subexpr.op) {
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kDivide:
        case QpCode::kRemainder:
            if (are_integer_values(operands[0], operands[1])) return kAfterFetch;
            break;
        default: break;
    }
    switch (subexpr.op) {
        case QpCode::kDivide: operands[1]->marks |= kMarkCastDouble; [[fallthrough]];
        case QpCode::kAdd:
        case QpCode::kSubtract:
        case QpCode::kMultiply:
        case QpCode::kRemainder:
        case QpCode::kNested:
        case QpCode::kAlike:
        case QpCode::kNotAlike: return check_all({{operands[0], kNoDates}, {operands[1], kNoDates}});
        case QpCode::kConcatenate: return check_all({{operands[0], kTextMark}, {operands[1], kTextMark}});
        case QpCode::kRange: return kInDatabase;
        case QpCode::kIndexing: {
            // The text first: what the driver evaluates itself needs no position here.
            const OperatorSupport text = msql_check_operand(operands[kSubstringText], kOnlyStrings | kTextMark);
            if (text != kInDatabase) return text;
            if (!operands[kSubstringPosition]) {
                dbs_begin_internal_error(Condition::kIllegal, {int64_t{0}});
                dbs_mesg_printf("Substring offset not set in operand.");
                dbs_mesg_flush();
                return kError;
            }
            return check_all({{operands[kSubstringPosition], kAnyColumn}, {operands[kSubstringLength], kAnyColumn}});
        }
        default: return illegal(subexpr.op);
    }
}

OperatorSupport msql_check_operand(qp_operand* operand, unsigned demands) {
    if (!operand) return kInDatabase;
    if (operand->type == kQpLower || operand->type == kQpTrim)
        return msql_check_operand(operand->parts.front(), demands);
    switch (operand->type) {
        case QpCode::kSubexpr: return check_subexpr(*operand->subexpr);
        case QpCode::kServerColumn:
        case QpCode::kServerHaving: return check_column(operand->as<qps_column>(), demands);
        case QpCode::kServerColumnList:
        case QpCode::kServerCombined: return illegal(operand->type);
        case QpCode::kIndexColumn:
            if (operand->parts.empty()) return illegal(operand->type);
            return msql_check_operand(operand->parts.front(), demands);
        case QpCode::kBindVar:
        case QpCode::kServerSubquery:
        case QpCode::kFixSet:
        case QpCode::kServerCompnrTable: return kInDatabase;
        default: return kAfterFetch;
    }
}

unsigned demands_beside(const qp_operand* other) {
    return other && other->type == QpCode::kSubexpr ? kNoDates : kAnyColumn;
}

OperatorSupport check_pairs(qp_operand* const& left_side, qp_operand* const& right_side) {
    const OperandList lefts = qdb_operand_list(left_side), rights = qdb_operand_list(right_side);
    for (size_t i = 0; i < std::max(lefts.size(), rights.size()); ++i) {
        qp_operand* left = i < lefts.size() ? lefts[i] : nullptr;
        qp_operand* right = i < rights.size() ? rights[i] : nullptr;
        if (are_integer_values(left, right)) return kAfterFetch;
        const OperatorSupport support = check_all({{left, demands_beside(right)}, {right, demands_beside(left)}});
        if (support != kInDatabase) return support;
    }
    return kInDatabase;
}

}  // namespace

OperatorSupport msql_sql_operator(QpCode op, qp_operand* left, qp_operand* right) {
    if (op == QpCode::kLike || op == QpCode::kNotLike) dbs_log_trace("\nNot supported operator %d.", to_int(op));
    return dbs_pairwise_operator(op, left, right, check_pairs);
}

}  // namespace tarv::driver
