// Commit, abort and the other commands on a whole transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/client/client.h"
#include "db/client/records.h"
#include "db/common/result.h"

namespace tarv {

/// Names all the transaction's sessions. Each answer is what the next session is told.
DbStatus c_exe_session_all(int32_t trans_id, std::string& name);

// EXE_SYSTEM for every server on which the transaction has a session. Both return the last answer.
DbResult<std::string> c_exe_system_each(int32_t code, const std::string& text, int32_t trans_id);
/// Each answer that is not empty is what the next server is told.
DbResult<std::string> c_exe_system_transaction(int32_t code, const std::string& text, int32_t trans_id);

}  // namespace tarv
