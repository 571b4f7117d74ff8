// Translates a database view into the description that its driver gets.
#pragma once

#include "db/classic/plan/views.h"
#include "db/query/view_statement.h"

namespace tarv::classic {

ViewStatement qp_dbv_describe(const db_view& view);

/// Only the part that lays out the view's input and output rows.
ViewStatement qp_dbv_describe_rows(const db_view& view);

}  // namespace tarv::classic
