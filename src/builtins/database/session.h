#pragma once

#include "vm/builtin.h"

// The database session of a process: its own, its master's, or the one that the whole runtime shares.

namespace tarv::builtins {

/// The DatabaseSession::mode of a process that uses the runtime's transaction.
inline constexpr int32_t kCommonTransaction = 1;

/// A slave works in its master's transaction, and neither commits nor aborts it.
inline bool is_slave(const mir_process& process) {
    return process.database_session.mode == DatabaseSession::kInherited;
}

/// Null when the master has ended.
mir_process* master_of(const mir_process& slave);

/// The id of the runtime's own transaction, which is started at the first call; 0 when that fails.
int32_t common_transaction();

/// Gives the process its transaction, unless it has one. False after a fatal error.
bool start_qdm_session(mir_process& process);

class OwnTransaction;

/// When this goes with its process, what the process has left unfinished is rolled back.
struct ProcessSession : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kDatabaseSessions;

    explicit ProcessSession(mir_process& owner) : process(owner) {}
    ~ProcessSession() override;

    mir_process& process;
    /// Slaves share it, so that its id goes to no other process while one of them lives.
    std::shared_ptr<OwnTransaction> transaction;
    int32_t child_transaction = process.database_session.shared;  // as the program has set it
    int32_t last_error = 0;
    /// Under TEST_RETRY: 1 after a retry write since the last commit, -1 while the commit after the test retries goes
    /// through.
    int32_t test_retry_mark = 0;
};

inline ProcessSession& session_of(mir_process& process) {
    return process.extension<ProcessSession>();
}

/// Makes a number the process's last database error, and its `e`.
void set_database_error(BuiltinCall& call, int32_t error);

/// Writes to the trace under -dbgqdmact.
[[gnu::format(printf, 1, 2)]] void trace_action(const char* format, ...);

}  // namespace tarv::builtins
