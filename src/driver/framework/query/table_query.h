// Queries that the driver makes for itself: the rows of one table in which some columns have given values. They see
// every row, whatever the user's roles allow. All return 0, or -1 with `dbs_errno` set.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/common/row.h"
#include "driver/framework/dictionary/dictionary.h"
#include "driver/framework/query/query_messages.h"

namespace tarv::driver {

enum class KeyOutput { kWholeKey = 0, kFirstColumn = 1 };

/// Makes a new query deliver the primary keys of a table.
int qs_build_table_query(qps_query& query, dbs_dd& dd, KeyOutput output);

/// Adds the condition that the base columns equal what `qs_bind` gives them.
int qs_add_key_condition(qps_query& query, ColumnList columns);

/// `key` is the key image of those columns. It is copied.
int qs_bind(int32_t id, std::string_view key);

/// Starts the query, or starts it again, in a logical company.
int qs_exec(int32_t id, int compnr);

/// Writes the next key image at the start of `key`. After the last row it fails with 110.
int qs_fetch(int32_t id, Row key);

/// Abandons the rows that are left; the query can be executed again. `dbs_errno` stays as it is unless that fails.
int qs_close(int32_t id);

}  // namespace tarv::driver
