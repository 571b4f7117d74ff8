/*
 * Gives each process the database transaction it works in and settles that transaction when the
 * process goes. start_qdm_session chooses between the master's transaction, the runtime's common
 * one and a new one, and ProcessSession's destructor later commits or aborts what is still open.
 * An OwnTransaction is held through shared pointers by a master and its slaves, so the client's
 * transaction ends only when the last holder lets go.
 */
#include "builtins/database/session.h"

#include <cstdarg>

#include "builtins/database/tables.h"
#include "db/client/client.h"
#include "db/common/commands.h"
#include "env/log/log.h"
#include "util/process_state.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/process/scheduler.h"
#include "vm/user_messages.h"

namespace tarv::builtins {
namespace {

/// Rolls back what a process has changed without committing, and ends a transaction that has only read.
void process_end_transactions(const mir_process& process) {
    const int32_t id = process.database_session.id;
    const std::string& session = process.session_name;
    // A result of 0 means that no transaction is active, so there is nothing to end. Otherwise
    // qdm_errno tells its state, and it is read into the two flags before the calls below can
    // change it.
    if (c_exec_flags(D_NOTACTIVE, id) == 0) return;
    const bool changed = qdm_errno == E_QDM_IN_TRANSACTION;
    const bool only_read = qdm_errno == E_QDM_NOT_UPDATED;
    if (changed) {
        ds_send_message(process.pid, MessageKind::kError, session + ": A not terminated transaction is aborted");
    } else if (!only_read) {
        log_mesg(session.c_str(), 0, "error %d for TRANS_NOT_ACTIVE", qdm_errno);
    }

    // Only a transaction known to have just read is committed; one in an unknown state is aborted
    // like a changed one.
    const TransactionCommand command = only_read ? D_COMMIT : D_ABORT;
    const char* const name = transaction_command_name(command);
    // A failure in an unknown state is not sent to the user, as that state has already been
    // logged.
    if (c_exec_flags(command, id) != 0 && (changed || only_read)) {
        ds_send_message(process.pid, MessageKind::kError,
                        formatted("%s: Automatic %s failed (error %d)", session.c_str(), name, qdm_errno));
    }
    trace_action("System %s on stree %d err %d\n", name, id, qdm_errno);
}

}  // namespace

/// Holds an id of the database client.
class OwnTransaction {
public:
    explicit OwnTransaction(int32_t id) : id_(id) {}
    OwnTransaction(const OwnTransaction&) = delete;
    OwnTransaction& operator=(const OwnTransaction&) = delete;

    ~OwnTransaction() {
        dbc_transaction* const transaction = c_lookup_transaction(id_);
        // The client may have ended the transaction already, and then there are no locks to
        // release.
        if (!transaction || !transaction->started) return;
        dlock_release_all(*transaction);
        c_end_transaction(id_);
    }

private:
    int32_t id_;
};

mir_process* master_of(const mir_process& slave) {
    mir_process* const master = find_process(slave.database_session.owner);
    // A master whose destruction has begun counts as ended, so no new slave joins its transaction.
    return master && master->destroy_phase == DestroyPhase::kAlive ? master : nullptr;
}

int32_t common_transaction() {
    // The runtime's global transaction, of the database client of the environment it was opened in.
    static int32_t& id = forgettable(*new int32_t(0));
    // An id of 0 means not started, so a start that failed is tried again at the next call.
    if (id == 0) id = qdm_start_session("vekta(main)");
    return id;
}

bool start_qdm_session(mir_process& process) {
    ProcessSession& state = session_of(process);
    DatabaseSession& session = process.database_session;
    if (session.id != 0) return true;

    mir_process* const master = is_slave(process) ? master_of(process) : nullptr;
    // A slave whose master has ended becomes an ordinary process: with mode 0 it gets a
    // transaction of its own below, and is_slave no longer holds when it is cleaned up.
    if (is_slave(process) && !master) {
        session.mode = 0;
        session.owner = process.pid;
    }
    if (master) {
        trace_action("Child (pid = %d) uses session of parent (pid = %d\n", process.pid, master->pid);
        session.id = master->database_session.id;
        // Sharing the pointer as well as the id keeps the transaction open if the master ends
        // first.
        state.transaction = session_of(*master).transaction;
    } else if (session.mode == kCommonTransaction) {
        // state.transaction stays empty here, so the end of this process does not end the common
        // transaction in the client.
        session.id = common_transaction();
    } else {
        session.id = qdm_start_session(process.session_name.empty() ? process.program_name : process.session_name);
        if (session.id != 0) state.transaction = std::make_shared<OwnTransaction>(session.id);
    }
    if (session.id != 0) return true;
    mir_fatal("Can not start QDM session (qdm_errno %d: %s)", qdm_errno, qdm_errno_text(qdm_errno).c_str());
    return false;
}

ProcessSession::~ProcessSession() {
    const DatabaseSession& session = process.database_session;
    if (session.id == 0) return;
    const KeepQdmErrno kept;
    if (is_slave(process)) {
        trace_action(" slave process %d (Master %d) Automatic rollback suppressed\n", process.pid, session.owner);
        // Nobody is left to commit what the last slave of a master that has ended has done since.
        if (transaction.use_count() == 1) process_end_transactions(process);
    } else if (transaction || process.extensions.find<ProcessTables>()) {
        process_end_transactions(process);
    }
    // Reset by hand while kept still lives, since ending the transaction may change qdm_errno. It
    // must also follow the rollback above, which needs the id to be valid.
    transaction.reset();
}

void set_database_error(BuiltinCall& call, int32_t error) {
    session_of(call.process()).last_error = error;
    call.set_error(error);
}

void trace_action(const char* format, ...) {
    if (!debug_on(dbg::kDatabaseActions)) return;
    va_list arguments;
    va_start(arguments, format);
    // The finished text is passed as an argument, so a percent sign in it is not read as a format.
    trace_print("%s", vformatted(format, arguments).c_str());
    va_end(arguments);
}

}  // namespace tarv::builtins
