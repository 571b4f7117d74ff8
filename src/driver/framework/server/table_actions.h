#pragma once

#include <cstdint>

#include "db/common/result.h"
#include "db/protocol/table_messages.h"

// The requests on a table as a whole. A command word is a TableCommand with its flags.

namespace tarv::driver {

struct dbs_cursor;

// Arguments of T_CRIDX and T_DRIDX, besides an index number.
inline constexpr int32_t CRT_HIDDEN_INDEXES = 9998;
inline constexpr int32_t kAllIndexes = 9999;

// Arguments of T_LOCK.
inline constexpr int32_t kLockTable = 0;
inline constexpr int32_t kLockForDrop = 1;
inline constexpr int32_t kLockForClear = 2;

/// Checks that the action is allowed, starts its transaction and runs it. When it fails, a transaction that was
/// started for it is rolled back.
DbStatus dbs_cursor_table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument);

/// Has the layer run the action, on the table and then on its shadow table.
DbStatus dbms_exec_table(dbs_cursor& cursor, uint32_t word, int32_t& argument);

// The executors of the requests.
int dbs_exec_tbl_cntr(const ExeTblCntrRequest& request, ExeTblCntrAnswer& answer);
int dbs_exec_alter_table(const AlterTableRequest& request, AlterTableAnswer& answer);

}  // namespace tarv::driver
