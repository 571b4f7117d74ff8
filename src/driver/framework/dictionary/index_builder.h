#pragma once

#include <vector>

#include "db/common/result.h"
#include "db/protocol/table_description.h"
#include "driver/framework/dictionary/arena.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

/// The indexes of the description and those that the driver adds, for a table whose columns are complete.
/// Fails with 512 when an index is unsound.
DbResult<std::vector<dbs_index>> get_index_info(const TableDescription& description, const TableLayout& table,
                                                Arena& arena);

/// The indexes of the shadow table: its primary key, and those that serve the multi-language parts of `table`'s.
std::vector<dbs_index> get_shadow_index_info(const TableLayout& table, const TableLayout& shadow, Arena& arena);

}  // namespace tarv::driver
