#pragma once

#include <optional>
#include <string>

#include "driver/framework/dictionary/alter_table.h"

// A table changed in place: each statement runs on the group's connection and is committed alone, so a failure
// leaves the steps before it done. Statistics that would keep a column from changing are dropped first, and the
// default constraints that SQL Server makes for added columns are dropped again afterwards.

namespace tarv::driver {

std::optional<AlterResult> msql_alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode);

/// Whether the column's definition in the database must change.
bool msql_column_needs_alter(const dbs_column& old_column, const dbs_column& new_column);
/// Whether the index must be dropped and made again, for its key columns' sake.
bool msql_index_needs_rebuild(const dbs_index& old_index, const dbs_index& new_index);

/// The name and type of a column as ALTER TABLE writes them; nothing after a report.
std::optional<std::string> msql_column_definition(const dbs_dd& dd, const dbs_column& column);
/// The literal of a column's default from its value in a row image; nothing with `dbs_errno` 205 when the value has
/// none.
std::optional<std::string> msql_default_literal(const dbs_column& column, std::string_view value);

}  // namespace tarv::driver
