// Queries that the driver makes for itself: the rows of one table in which some columns have given values. They see
// every row, whatever the user's roles allow. A failure is the number that the query records.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/common/result.h"
#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/query/query_messages.h"

namespace tarv::driver {

enum class KeyOutput { kWholeKey = 0, kFirstColumn = 1 };

/// Makes a new query deliver the primary keys of a table.
DbStatus qs_build_table_query(qps_query& query, dbs_dd& dd, KeyOutput output);

/// Adds the condition that the base columns equal what `qs_bind` gives them.
DbStatus qs_add_key_condition(qps_query& query, ColumnList columns);

/// `key` is the key image of those columns. It is copied.
DbStatus qs_bind(int32_t id, std::string_view key);

/// Starts the query, or starts it again, in a logical company.
DbStatus qs_exec(int32_t id, int compnr);

/// Writes the next key image at the start of `key`. After the last row it fails with 110; after a failure, or before
/// the query is executed, it fails again with what the last step failed with, or else 110.
DbStatus qs_fetch(int32_t id, Row key);

/// Abandons the rows that are left; the query can be executed again.
DbStatus qs_close(int32_t id);

}  // namespace tarv::driver
