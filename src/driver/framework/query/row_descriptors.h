#pragma once

#include "db/query/rds_column.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// How a result data set holds the client column that begins with the base column `column`; the offset is left at 0.
/// The client describes the same column in the same way.
rds_column qp_rds_column_desc(const dbs_column& column);

}  // namespace tarv::driver
