// Between the driver's column types, the column types of result data sets and the kinds of query operands.
#pragma once

#include "db/query/rds.h"
#include "db/query/tree.h"
#include "db/query/value.h"
#include "driver/common/value_type.h"

namespace tarv::driver {

/// kLong, kDouble or kString; kNone, after a message on the standard error stream, for a type without such a value.
QpCode dbstype_to_qptype(ValueType type);

/// The driver type of a result set's column: numbers keep their code and texts are kString. kNone, after a
/// query-processor trace, for any other.
ValueType rdstype_to_dbstype(RdsType type);

/// The evaluation class of a value of the driver type: kIllegal, after an illegal condition, for a type that holds no
/// value that a condition can compare.
QpType qs_operand_class(ValueType type);

/// The evaluation class of an operand of the driver's conditions; kUnknown for none, a set, and, after an illegal
/// condition, a kind that has no class.
QpType get_qp_type_detail(const qp_operand* operand);

/// The kind of the members of a result set that serves as a fixed set of constants, such as the list of an IN.
QpCode qs_fix_set_kind(const qp_rds& set);

/// Readies a subquery's result set, filled anew, to serve as a fixed set: it is read from its first row. False after
/// the messages of the type mapping, when its members have no kind that a comparison can use.
[[nodiscard]] bool qs_alloc_column_types(qp_rds& set);

/// Makes `value` the fixed set over `set`, and traces it. False as for qs_alloc_column_types().
[[nodiscard]] bool qs_make_fix_set(qp_value& value, qp_rds& set);

}  // namespace tarv::driver
