// Result data sets in the trace. A dump leaves the set as it was.
#pragma once

#include "db/query/rds.h"

namespace tarv {

/// The layout, the keys, the grouping and the rows.
void rds_dump_info(qp_rds& set);

/// The effect of packing, and the rows.
void rds_info(qp_rds& set);

void rds_dump_reduction(const qp_rds& set);

/// All rows; those of a packed set as they are stored unless `expanded`.
void qp_rds_process_rows(qp_rds& set, bool expanded);

/// One expanded row, with the states that the columns have now.
void rds_dump_row(const qp_rds& set, ConstRow row);

}  // namespace tarv
