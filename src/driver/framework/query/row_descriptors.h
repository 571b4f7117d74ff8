#pragma once

#include <optional>

#include "db/query/view_statement.h"
#include "driver/framework/dictionary/dictionary.h"
#include "env/formats/foreign_floats.h"

namespace tarv::driver {

/// How a result data set holds the client column that begins with the base column `column`; the offset is left at 0.
/// The client describes the same column in the same way. A column of a type that has no description, or one that is
/// only a later part of a client column, is an internal error (`dbs_errno` 215, reported to the log) and gives none.
std::optional<rds_column> qp_rds_column_desc(const dbs_column& column);

/// Converts the floating-point values in a row of the set, as far as the columns' states say that they have any.
void qp_rds_convert_row_floats(const qp_rds& set, Row row, FloatFormat from, FloatFormat to);

/// Gives a value that the client sent the driver's floating-point format. False when its set cannot be read.
[[nodiscard]] bool qs_convert_from_client(ViewValue& value);

}  // namespace tarv::driver
