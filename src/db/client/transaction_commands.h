// Commit, abort and the other commands on a whole transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/client/records.h"

namespace tarv {

/// Runs a TransactionCommand on all the transaction's servers. A commit that fails anywhere goes on as an abort, and
/// reports the first error; `c_detailed_errno` explains E_QDM_BUFFERED_UPDATE.
int c_exec_flags(int command, int32_t trans_id);

/// Flushes the transaction's buffered changes.
int c_ex_fet_check_transaction(int32_t trans_id);

/// Notes that the transaction has changed or locked the cursor's table, on all the servers that hold it.
void c_mark_modified(dbc_cursor& cursor);
void c_mark_modified(dbc_session_table& table);

/// Names all the transaction's sessions. Each answer is what the next session is told.
int c_exe_session_all(int32_t trans_id, std::string& name);

// EXE_SYSTEM for every server on which the transaction has a session. Both return the last answer.
std::optional<std::string> c_exe_system_each(int32_t code, const std::string& text, int32_t trans_id);
/// Each answer that is not empty is what the next server is told.
std::optional<std::string> c_exe_system_transaction(int32_t code, const std::string& text, int32_t trans_id);

}  // namespace tarv
