#pragma once

#include <functional>

// The abort of a layer that keeps two connections: the session's own, and the one on which the tables' owner defines
// tables and indexes for every session.

namespace tarv::driver {

/// One connection's part in an abort: whether it has anything to roll back, and how. `rollback` returns 0, or -1 with
/// `dbs_errno` set.
struct RollbackStep {
    bool needed = false;
    std::function<int()> rollback;
};

/// Rolls back the group's work, tracing it, and then the session's; the second is tried even when the first fails, so
/// that no work of the session outlives its abort. 0, or -1 with the `dbs_errno` of the first failure.
int dbs_abort_group_transaction(const RollbackStep& group, const RollbackStep& session);

}  // namespace tarv::driver
