#pragma once

#include <cstdint>
#include <string>

#include "driver/informix/esql/esql.h"

// The steps of dynamic SQL on named statements "sN" and cursors "cN" of the current connection. Each traces itself
// and, on failure, sets `dbs_errno` from the error mapping under its operation's name. All return 0 or -1.

namespace tarv::driver {

std::string inf_statement_name(int32_t number);
std::string inf_cursor_name(int32_t number);

/// Bits of the operations' flags.
enum InfOperationFlag : uint32_t {
    kInfFreeCursor = 0x1,
    kInfDeferPrepare = 0x2,  // a deferred prepare where the runtime fetches no arrays
    kInfWithHold = 0x4,
    kInfUsingDescriptor = 0x8,
    kInfTraceStatementFree = 0x10,
    kInfFreeBoth = 0x20,
};

int inf_prepare(int32_t statement, const std::string& text, uint32_t flags);
int inf_declare(int32_t statement, int32_t cursor, uint32_t flags);
/// A failed OPEN closes the cursor and keeps the OPEN's error.
int inf_open(int32_t cursor, const esql::Descriptor* descriptor, uint32_t flags);
/// Null when the statement has no columns or the DESCRIBE failed; sets no error.
esql::Descriptor* inf_describe(int32_t statement);
int inf_flush(int32_t cursor);
/// `timeout` seconds, 0 for none; a call that runs longer is interrupted and gives 313.
int inf_fetch(int32_t cursor, const esql::Descriptor* descriptor, int32_t timeout);
int inf_execute(int32_t statement, const esql::Descriptor* descriptor, int32_t timeout);
int inf_put(int32_t cursor, const esql::Descriptor* descriptor);
int inf_close(int32_t cursor);
/// A cursor that is not open counts as closed.
int inf_close_if_open(int32_t cursor);
int inf_free(int32_t statement, int32_t cursor, uint32_t flags);
/// Frees the cursor alone, whose statement another cursor may share.
int inf_free_cursor(int32_t cursor);

/// Transaction commands of the current connection.
enum class DbTransaction { kCommit = 7, kRollback = 8, kBegin = 9 };
int inf_db_trans(const char* text, DbTransaction command);

/// The rows that the last statement processed.
int32_t inf_rows_processed();

}  // namespace tarv::driver
