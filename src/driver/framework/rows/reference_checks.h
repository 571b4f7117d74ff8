#pragma once

#include <cstdint>
#include <string>

#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"

namespace tarv::driver {

struct dbs_cursor;

enum class ParentChange { kDelete, kKeyUpdate };

/// Fails with 605 when a child row forbids the change of `row`. With `all_references` every reference to the table
/// counts, and not only the restricted ones. `flags` are ActionFlag bits.
int check_runtime_references(dbs_cursor& cursor, ConstRow row, ParentChange change, uint32_t flags,
                             bool all_references);

/// The values of `columns` in `row`, for messages.
std::string format_key_values(ColumnList columns, ConstRow row, char separator);

}  // namespace tarv::driver
