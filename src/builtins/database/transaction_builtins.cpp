/*
 * Ends, flushes and configures a process's database transaction: a command goes to the client
 * library for the session in `process.database_session`, and its outcome comes back in
 * `qdm_errno`. The commit, abort, read-only and flush built-ins clear the old error text, start
 * the session, send the command through `commit` or `send_command`, and hand the error number to
 * `set_database_error`. `test_retry_mark` in the process session ties a commit to the retry
 * points: 1 asks for test retries, -1 says that they are done, and a successful commit turns -1
 * back into 0.
 */
#include "builtins/database/error_handling.h"
#include "builtins/database/families.h"
#include "builtins/database/profiling.h"
#include "builtins/database/session.h"
#include "builtins/database/statements.h"
#include "db/client/client.h"
#include "db/common/commands.h"
#include "util/strings.h"
#include "vm/process/retry_points.h"
#include "vm/process/scheduler.h"

namespace tarv::builtins {
namespace {

/// Under TEST_RETRY: sends the process back instead of letting it commit, until that was done often enough.
/// Once it was, the jumps are forgotten, so that the test retries take nothing from those the transaction may need.
bool replace_commit_by_test_retry(ProcessSession& session) {
    const int32_t count = retry_point_find(kTransactionRetryPoint);
    // With `test_retry()` at 2, a count of 1 jumps back once more and a count of 2 ends the test
    // retries. The mark -1 keeps a repeated commit from starting them over, since `commit` enters
    // here only at 1.
    if (count >= test_retry()) {
        retry_point_clear();
        session.test_retry_mark = -1;
        return false;
    }
    if (count == kNoRetryPoint) {
        fail_on_database(formatted("No retry point specified TEST_RETRY (%d)\n", test_retry()));
        return true;
    }
    trace_action("RetryPointCount %d test_retry %d\n", count, test_retry());
    // The rollback comes first, and without it there is no jump. True is returned whatever comes
    // of it, so `commit` leaves without sending D_COMMIT.
    if (roll_back_for_retry() && retry_point_jump(kTransactionRetryPoint) != 0) {
        fail_on_database(formatted("Retry failed during TEST_RETRY (%d)", test_retry()));
    }
    return true;
}

/// `qdm_errno` is then what the built-in reports.
void conclude(const mir_process& process, TransactionCommand command) {
    trace_action("%s stree %d err %d\n", transaction_command_name(command), process.database_session.id, qdm_errno);
    check_db_error({.kind = DbAction::kTransaction, .code = command});
}

int32_t commit(mir_process& process) {
    ProcessSession& session = session_of(process);
    if (session.test_retry_mark == 1 && replace_commit_by_test_retry(session)) return qdm_errno;
    c_exec_flags(D_COMMIT, process.database_session.id);
    conclude(process, D_COMMIT);
    if (qdm_errno != 0) return qdm_errno;
    // Reached only after a successful commit; a failed one has returned above and leaves the retry
    // points and the mark untouched for another attempt.
    retry_point_clear();
    if (session.test_retry_mark == -1) session.test_retry_mark = 0;
    save_sql_retry_values(process);
    return 0;
}

// D_FLUSH has a client call of its own, other commands go as flags. `qdm_errno` is read after
// `conclude`, so the result includes whatever the error check made of it.
int32_t send_command(const mir_process& process, TransactionCommand command) {
    const int32_t id = process.database_session.id;
    command == D_FLUSH ? c_ex_fet_check_transaction(id) : c_exec_flags(command, id);
    conclude(process, command);
    return qdm_errno;
}

// A commit goes through `commit` with its retry handling; an abort is sent directly and touches
// neither the retry points nor `test_retry_mark` here.
template <TransactionCommand kCommand>
BuiltinResult end_transaction(BuiltinCall& call) {
    constexpr bool kCommits = kCommand == D_COMMIT;
    mir_process& process = call.process();
    const ProfiledWork profiled(process, [] { return kCommits ? "commit  " : "abort   "; });
    c_error_text().clear();
    if (!start_qdm_session(process)) return BuiltinResult::kFailed;
    // A slave works in the transaction of the process that started it, so it must not end it:
    // nothing is sent, and the result is what `qdm_errno` holds after the session start.
    if (is_slave(process)) {
        trace_action("Global Transaction (slave) %s suppressed\n", kCommits ? "commit" : "abort");
        return call.return_long(qdm_errno);
    }
    const int32_t error = kCommits ? commit(process) : send_command(process, kCommand);
    set_database_error(call, error);
    del_bonus_ticks();
    return call.return_long(error);
}

// Unlike `end_transaction` it makes no exception for a slave, whose command is sent as well.
template <TransactionCommand kCommand>
BuiltinResult command_transaction(BuiltinCall& call) {
    c_error_text().clear();
    if (!start_qdm_session(call.process())) return BuiltinResult::kFailed;
    const int32_t error = send_command(call.process(), kCommand);
    set_database_error(call, error);
    return call.return_long(error);
}

BuiltinResult transaction_is_on(BuiltinCall& call) {
    mir_process& process = call.process();
    if (!start_qdm_session(process) || is_slave(process)) return call.return_bool(false);
    // The answer arrives as an error code: E_QDM_IN_TRANSACTION means that a transaction is
    // running. It is no failure, so it does not go through `conclude`.
    c_exec_flags(D_NOTACTIVE, process.database_session.id);
    return call.return_bool(qdm_errno == E_QDM_IN_TRANSACTION);
}

// Only records the mode; no session is started and no command is sent here. 0 stands for a
// transaction of the process's own.
template <int32_t kMode>
BuiltinResult set_mode(BuiltinCall& call) {
    if (!is_slave(call.process())) call.process().database_session.mode = kMode;
    return call.return_nothing();
}

// The argument is stored twice: as a truth value in `shared`, and as a number that
// `get_child_transaction` gives back. Both are set before the session starts, so that the start
// already finds them.
BuiltinResult set_child_transaction(BuiltinCall& call) {
    call.process().database_session.shared = call.bool_arg(0);
    session_of(call.process()).child_transaction = call.long_arg(0);
    start_qdm_session(call.process());
    return call.return_nothing();
}

BuiltinResult get_child_transaction(BuiltinCall& call) {
    return call.return_long(session_of(call.process()).child_transaction);
}

// Makes all three sweeps without looking at what one of them achieved, and needs no started
// session.
BuiltinResult schedule_sessions(BuiltinCall& call) {
    constexpr int kSweeps = 3;
    for (int sweep = 0; sweep < kSweeps; ++sweep) c_remove_sessions();
    return call.return_nothing();
}

constexpr builtin_entry kTransactionBuiltins[] = {
    {"commit.transaction", end_transaction<D_COMMIT>, "[long] ()",
     "Commits the process's transaction; 0 or the error number."},
    {"abort.transaction", end_transaction<D_ABORT>, "[long] ()",
     "Rolls the process's transaction back; 0 or the error number."},
    {"set.transaction.readonly", command_transaction<D_READONLY>, "[long] ()",
     "Makes the transaction read only; 0 or the error number."},
    {"db.flush", command_transaction<D_FLUSH>, "[long] ()",
     "Sends the buffered changes of the transaction to the drivers now; 0 or the error number."},
    {"db.transaction.is.on", transaction_is_on, "long ()", "1 while a transaction of the process is running, else 0."},
    {"db.set.notransaction", set_mode<kCommonTransaction>, "void ()",
     "The process gives up a transaction of its own and works in the runtime's global one; nothing for a slave."},
    {"db.set.transaction", set_mode<0>, "void ()",
     "The process works in a transaction of its own again; nothing for a slave."},
    {"db.set.child.transaction", set_child_transaction, "void (long shared)",
     "With a value other than 0 the processes that this one starts work in its transaction (as slaves); the session is "
     "started."},
    {"db.get.child.transaction", get_child_transaction, "long ()",
     "The value of db.set.child.transaction: not 0 when started processes share this one's transaction."},
    {"db.schedule", schedule_sessions, "void ()",
     "Removes the sessions of finished transactions and detaches the driver servers that are no longer used."},
};

}  // namespace

BuiltinFamily transaction_builtins() {
    return {"transactions", kTransactionBuiltins};
}

}  // namespace tarv::builtins
