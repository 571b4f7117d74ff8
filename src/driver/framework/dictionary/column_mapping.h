#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "db/common/result.h"
#include "db/protocol/table_description.h"
#include "driver/framework/dictionary/dictionary.h"

// How the client's columns become database columns, within the limits of the database.

namespace tarv::driver {

/// The database columns of the client's columns, in row order: long ones are split, and arrays are compressed as far
/// as it takes to leave room for `added_columns` more.
DbResult<std::vector<dbs_column>> get_real_column_info(const TableDescription& description, size_t added_columns);

/// Appends a column of the driver's own, which lies at `offset`. `remark` is for the log.
DbStatus dbs_add_column(std::vector<dbs_column>& columns, std::string_view name, ValueType type, int32_t size,
                        int32_t offset, const char* remark, bool to_shadow);

/// Whether the column's text is to be kept as bytes, by the resource use_binary_columns and "lib/binarycolumns".
bool dbs_is_binary_column(std::string_view table, std::string_view column);

}  // namespace tarv::driver
