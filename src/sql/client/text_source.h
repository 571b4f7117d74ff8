// The runtime's side of the text lookup: the text table's schema from the schema cache, and its leaf through the
// SQL agent of the driver that serves it.
#pragma once

#include "sql/exec/text_table.h"

namespace tarv {

/// The process's source; the schema of the text table, once fetched, is kept for the life of the process.
SQLTextQuerySource& sql_client_text_source();

}  // namespace tarv
