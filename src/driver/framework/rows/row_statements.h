#pragma once

#include <cstdint>
#include <string_view>

#include "db/common/row.h"
#include "driver/framework/rows/statement.h"

// One use of a cached statement, from sending the table's held-back rows to the break. A row has the table's
// `row_len_server` bytes, and a key is a key image. Whatever finds no row fails with 111.

namespace tarv::driver {

/// The database columns of the primary key. Empty when the table has none, which is the failure 103.
ColumnList primary_key_parts(const dbs_dd& dd);

/// The StatementOption bits that read a row by its key, in all languages and without a lock.
uint32_t whole_row_options(const dbs_dd& dd);

/// Those that find out whether a parent row exists.
uint32_t parent_check_options();

/// Whether a row that was read is still refused when the statement cannot be broken afterwards.
enum class AfterRead : bool { kBreakMustSucceed, kBreakIsIgnored };

DbStatus read_by_key(dbs_table& table, uint32_t options, ColumnList where, std::string_view key, Row row,
                     AfterRead after = AfterRead::kBreakMustSucceed);

/// The key is that of `key_row`, which may be `row` itself.
DbStatus read_by_primary_key(dbs_table& table, uint32_t options, ConstRow key_row, Row row,
                             AfterRead after = AfterRead::kBreakMustSucceed);

/// `mode` holds ExecuteMode bits.
DbStatus insert_row(dbs_table& table, ConstRow row, uint32_t mode);

// `options` are those beyond the ones that name the two lists.
DbStatus update_by_key(dbs_table& table, ColumnList where, std::string_view key, ColumnList set,
                       std::string_view values, uint32_t options = 0);
DbStatus delete_by_key(dbs_table& table, ColumnList where, std::string_view key, uint32_t options = 0);

/// Opens and executes a SELECT of every row. It is the caller's to close, and stays out of the cache, where the work on
/// its rows could evict it.
DbStatus start_scan(dbs_table& table, dbs_stmt& scan, uint32_t options);

/// Makes a success of a failure with that error number, and then clears `dbs_errno`.
DbStatus ignoring_error(int32_t error, DbStatus status);

}  // namespace tarv::driver
