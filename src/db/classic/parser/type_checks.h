// The types of operands, and whether two operands may meet.
#pragma once

#include "db/classic/query_tree.h"

namespace tarv::classic {

QpType get_qp_type_detail(const qp_operand& operand);

inline QpType qc_type_class(const qp_operand& operand) {
    return qp_type_class(get_qp_type_detail(operand));
}

/// Whether two operands can be compared; combined ones part by part. On the way a host variable of unknown class
/// gets that of the other side, and an enumeration constant becomes its number, unless the other side is a column of
/// another enumeration, which is an error.
bool qp_check_types(qp_operand& a, qp_operand& b, bool report = true);

/// The class of a kIndexing expression; kNone after an error.
QpType qc_indexing_type(const qp_subexpr& indexing);

/// Reports that `what` needs another class than the type that it was given.
void report_wrong_type(const char* what, int given, QpType needed);

/// Reports a BLOB column, which conditions, aggregates, groups and orders cannot use.
bool check_not_blob(const qp_colref& use);

/// Reports a column over which the aggregate cannot be computed, which for AVG and SUM is one that is no number.
bool check_summable(Aggregate aggregate, const qpd_column& column);

}  // namespace tarv::classic
