#include "db/classic/parser/type_checks.h"

#include <algorithm>

#include "db/query/conversion.h"
#include "db/query/diagnostics.h"

namespace tarv::classic {
namespace {

using enum QpCode;

const qpd_column* column_of(const qp_operand& operand) {
    return operand.type == kColumn ? operand.as<qp_colref>().column : nullptr;
}

/// Without a column there is no domain to check. 1 on a mismatch, which leaves the constant as it is.
int qc_enum_operand(const qpd_column* column, qp_operand& constant) {
    const qpd_domain& domain = constant.as<qp_enum>().domain;
    if (column && column->domain != &domain) {
        qp_error("Incompatible domains %s and %s (column %s)\n", domain.qualified_name().c_str(),
                 column->domain->qualified_name().c_str(), column->name.c_str());
        return 1;
    }
    constant.type = kLong;
    constant.referent = nullptr;
    return 0;
}

/// Only a column of an enumeration or a set holds the constants of one domain; any other takes a constant's number.
void qpc_enum_domain(qp_operand& a, qp_operand& b) {
    const auto settle = [](qp_operand& constant, const qp_operand& other) {
        if (constant.type != kEnum) return;
        const qpd_column* const column = column_of(other);
        qc_enum_operand(column && is_enumerated_type(column->type) ? column : nullptr, constant);
    };
    settle(a, b);
    settle(b, a);
}

void expect_class(qp_operand& operand, QpType type_class) {
    if (operand.type == kHostvar && (type_class == QpType::kString || type_class == QpType::kNumber)) {
        operand.as<qpc_hostvar>().expected = type_class;
    }
}

bool qp_check_simple_types(qp_operand& a, qp_operand& b, bool report) {
    if (a.type == kSubexpr || b.type == kSubexpr) {
        const qp_subexpr& expression = a.type == kSubexpr ? *a.subexpr : *b.subexpr;
        const auto fits = [&](qp_operand* inner) {
            return a.type == kSubexpr ? qp_check_simple_types(*inner, b, report)
                                      : qp_check_simple_types(a, *inner, report);
        };
        return fits(expression.operands[0]) && (expression.op == kIndexing || fits(expression.operands[1]));
    }
    const QpType a_class = qc_type_class(a);
    const QpType b_class = qc_type_class(b);
    if (a_class == QpType::kIllegal || b_class == QpType::kIllegal) return false;
    if (a_class == QpType::kUnknown) {
        expect_class(a, b_class);
    } else if (b_class == QpType::kUnknown) {
        expect_class(b, a_class);
    } else if (a_class != b_class) {
        if (report)
            qp_error("Type incompatibility: %s and %s", qp_value_kind_name(a_class), qp_value_kind_name(b_class));
        return false;
    }
    qpc_enum_domain(a, b);
    return true;
}

}  // namespace

QpType get_qp_type_detail(const qp_operand& operand) {
    switch (operand.type) {
        case kNone:
        case kSet:
        case kSubquery: return QpType::kUnknown;
        case kString: return QpType::kMultibyteText;
        case kDouble: return QpType::kReal;
        case kLong:
        case kEnum:
        case kCompnrTable:
        case kCompnrOper: return QpType::kInteger;
        case kSubexpr: return operand.subexpr->type;
        case kColumn: return qc_type_detail_of_dbtype(column_of(operand)->type);
        case kHaving: {
            const qp_aggr& entry = operand.as<qp_aggr>();
            return entry.kind == Aggregate::kCount ? QpType::kInteger
                                                   : qc_type_detail_of_dbtype(entry.column.column->type);
        }
        case kHostvar: return operand.as<qpc_hostvar>().expected;
        case kCombinedColumn:
        case kCombined: return QpType::kCombined;
        default:
            qp_log(0, "Unexpected type %d in get_qp_type_detail()\n", to_int(operand.type));
            qp_illegal_condition("qp_conv");
            return QpType::kUnknown;
    }
}

bool qp_check_types(qp_operand& a, qp_operand& b, bool report) {
    if (a.parts.empty() && b.parts.empty()) return qp_check_simple_types(a, b, report);
    if (a.parts.empty() || b.parts.empty()) {
        if (report) qp_error("Type mismatch: combined and non-combined");
        return false;
    }
    for (size_t i = 0; i < std::min(a.parts.size(), b.parts.size()); ++i) {
        if (!qp_check_types(*a.parts[i], *b.parts[i], report)) return false;
    }
    return true;
}

QpType qc_indexing_type(const qp_subexpr& indexing) {
    const auto [base, index, second_index, length] = indexing.operands;
    const qpd_column* column = column_of(*base);
    const bool is_text = base->type == kString || (column && column->type == QDM_STRING);
    if (!is_text && (second_index || length)) {
        qp_error("Substring for non-string column (%s) not allowed", column ? column->name.c_str() : "-");
        return QpType::kNone;
    }
    const bool selects_element = !is_text || second_index;
    if (selects_element && column && !column->has(kColumnArray)) {
        qp_error("Subscript for non-array column (%s) not allowed", column->name.c_str());
        return QpType::kNone;
    }
    return qc_type_class(*base);
}

void report_wrong_type(const char* what, int given, QpType needed) {
    qp_error("Type incompatibility for %s (type %d expected %s)", what, given, qp_value_kind_name(needed));
}

bool check_not_blob(const qp_colref& use) {
    if (use.column->type != QDM_BLOB) return true;
    qp_error("Unsupported use of BLOB column '%s'", use.column->name.c_str());
    return false;
}

bool check_summable(Aggregate aggregate, const qpd_column& column) {
    if (aggregate != Aggregate::kAvg && aggregate != Aggregate::kSum) return true;
    const QpType detail = qc_type_detail_of_dbtype(column.type);
    if (qp_type_class(detail) == QpType::kNumber) return true;
    report_wrong_type(qp_select_function_name(aggregate), static_cast<int>(detail), QpType::kNumber);
    return false;
}

}  // namespace tarv::classic
