#pragma once

#include <optional>
#include <string>

#include "driver/framework/dictionary/alter_table.h"

// The statements that define tables and indexes. Each gives nothing on failure, with `dbs_errno` set.

namespace tarv::driver {

std::optional<std::string> db2_create_table_text(const dbs_dd& dd);
std::optional<std::string> db2_create_index_text(const dbs_dd& dd, const dbs_index& index);
std::optional<std::string> db2_drop_index_text(const dbs_dd& dd, const dbs_index& index);

/// " ADD COLUMN ...", with the value that the existing rows get.
std::optional<std::string> db2_add_column_text(const dbs_alter::Added& added);

/// Whether that value is short enough for DB2 to take it as a default.
std::optional<bool> db2_default_fits(const dbs_alter::Added& added);

}  // namespace tarv::driver
