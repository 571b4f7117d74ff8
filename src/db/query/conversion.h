// How the column types of the data dictionary map onto values, types and result data sets.
#pragma once

#include <optional>

#include "db/common/column_type.h"
#include "db/common/row.h"
#include "db/query/rds_column.h"
#include "db/query/value.h"

namespace tarv {

struct qpd_column;

/// kIllegal, after an illegal condition, for a type that queries cannot use.
QpType qc_type_detail_of_dbtype(ColumnType type);

/// kLong, kDouble or kString; kNone, after a message, for any other type.
QpCode qdmtype_to_qpctype(ColumnType type);

/// The bytes of a column as a value of the wanted kind, or of the column's own kind. A text is borrowed.
/// A conversion that is not allowed is a query error.
std::optional<qp_value> qdmcol_to_iqcol(ConstRow bytes, ColumnType type, QpCode wanted = QpCode::kNone);

/// The column of a result data set that holds a dictionary column; as another type when `hint` names one.
rds_column rds_column_from_dict(const qpd_column& column, ColumnType hint = QDM_NO_TYPE);

/// The column that holds what `function` makes of a dictionary column, which counts and row numbers need not have.
rds_column rds_column_for_output(QpFunction function, const qpd_column* column);

}  // namespace tarv
