#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/framework/dictionary/dictionary.h"

// The queries with which the row actions find the rows that refer to a key. Such a query sees every row, whatever the
// user's roles allow. It is run many times, and ends with `qs_free_query` or with its session.

namespace tarv::driver {

struct dbs_session;

enum class KeyQueryOutput { kPrimaryKey, kFirstKeyPart };

/// Makes a query for the rows of `dd` whose `columns`, which are base columns, equal a key. Returns its id, or -1.
int32_t qs_open_key_query(dbs_session& session, dbs_dd& dd, int compnr, ColumnList columns, KeyQueryOutput output);

/// `key` is a key image of all parts of the query's columns.
int qs_bind(int32_t query_id, std::string_view key);

/// Starts the query anew, on the table of that company.
int qs_exec(int32_t query_id, int compnr);

/// Replaces `key` by the output of the next row, as a key image. At the end: -1 with `dbs_errno` 110.
int qs_fetch(int32_t query_id, std::string& key);

/// Abandons the result; the query can be run again.
int qs_close(int32_t query_id);

}  // namespace tarv::driver
