// The driver's text lookup: the texts that a tree's text content asks for are read from the driver's own text
// table through a QDB fetch, over the schema that the tree's reader left in the schema cache.
#pragma once

#include <cstdint>

#include "sql/exec/text_table.h"

namespace tarv::driver {

/// The driver process's lookup, made on first use.
SQLTextTable& sql_agent_text_table();
/// A session detach or close: the lookup, made here if there is none yet, has its query closed when it is attached,
/// to whichever session; the next text asked for attaches it again.
void sql_net_agent_server_reset();
/// A server detach: the lookup goes with the dictionaries and schemas it was built over.
void sql_agent_text_table_reset();

}  // namespace tarv::driver
