#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "db/common/result.h"
#include "driver/framework/sql/cursor_calls.h"

// A statement on one table, described by its kind, options and columns. It is opened once and run for many rows.

namespace tarv::driver {

enum StatementOption : uint32_t {
    kStmtListedValues = 0x1,  // the values are those of `value_cols`
    kStmtAllValues = 0x2,
    kStmtAddValues = 0x4,
    kStmtListedWhere = 0x8,  // the conditions are those of `where_cols`
    kStmtAllWhere = 0x10,
    kStmtListedSelect = 0x20,
    kStmtWholeRow = 0x40,
    kStmtFirstColumn = 0x80,
    kStmtLock = 0x100,
    kStmtOneRow = 0x200,
    kStmtSharedLock = 0x400,
    kStmtAllLanguages = 0x800,
    kStmtCascade = 0x1000,

    kStmtReadByKey = kStmtListedWhere | kStmtWholeRow | kStmtOneRow,
    kStmtFindByKey = kStmtListedWhere | kStmtFirstColumn | kStmtOneRow,
};

enum StatementState : uint8_t {
    kStmtOpened = 0x1,
    kStmtExecuted = 0x2,
    kStmtFetched = 0x4,
    kStmtBroken = 0x8,
};

/// It must stay where it is while it is open.
struct dbs_stmt {
    StatementKind kind = StatementKind::kSelect;
    uint32_t options = 0;
    std::vector<const dbs_column*> where_cols;
    std::vector<const dbs_column*> value_cols;
    std::span<const dbs_column> select_cols;
    size_t n_where_last = 0;  // so many of the last conditions are negated

    uint8_t state = 0;
    qdb_var_list where_binds;
    qdb_var_list value_binds;
    qdb_array_spec defines;
    std::string language_codes;  // receives the translation indicators under kStmtAllLanguages
    dbs_sql_request request;
    SqlCursorPtr cursor;
};

// A call that does not fit the statement's state is an internal error.

DbStatus dbs_stmt_open(dbs_table& table, dbs_stmt& statement);

/// The values of listed columns are a key image; those of all columns, a row image. `mode` holds ExecuteMode bits.
/// An UPDATE or DELETE of no row fails with 111.
DbStatus dbs_stmt_execute(dbs_stmt& statement, const char* where_values, const char* set_values, uint32_t mode);

/// Fetches into a buffer of the table's `row_len_server` bytes.
DbStatus dbs_stmt_fetch(dbs_stmt& statement, char* row);

DbStatus dbs_stmt_break(dbs_stmt& statement);

/// The statement is closed afterwards, even when this fails.
DbStatus dbs_stmt_close(dbs_stmt& statement);

}  // namespace tarv::driver
