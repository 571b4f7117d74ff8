/*
 * Carries a session's transaction commands to the database layer and keeps the session's flags in
 * step with them. A request passes from dbs_exec_db_cntr through run_command, which answers from
 * the flags, ends the transaction or hands the word on; dbs_exec_session alone calls the layer.
 * Flags change only after the layer has succeeded, so a failed command leaves them as they were.
 * The first lock noted in a transaction is timed until its commit or abort.
 */
#include "driver/framework/server/transaction.h"

#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/server/binary_trace.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/session.h"
#include "env/settings/variables.h"
#include "env/time/clock.h"
#include "env/time/dates.h"
#include "util/numbers.h"

namespace tarv::driver {
namespace {

struct LockProfile {
    double threshold_ms = 0;
    bool precise = false;  // otherwise whole seconds will do, from the cheaper shared clock
};

const LockProfile& lock_profile() {
    // Read once, at the first call, so both ends of a duration come from the same clock. A setting
    // of "0.5" gives 500 ms and the precise clock, "2" gives 2000 ms and whole seconds.
    static const LockProfile profile = [] {
        const std::string seconds = al_getenv("DBSLOG_LOCK_PROF").value_or("");
        return LockProfile{al_atof(seconds) * 1000, seconds.find('.') != std::string::npos};
    }();
    return profile;
}

int64_t dbs_lock_prof_now() {
    if (!lock_profile().precise) return al_now() * 1000;
    const TimeStamp now = al_stamp();
    return now.seconds * 1000 + now.nanoseconds / 1'000'000;
}

void report_lock_duration(dbs_session& session, const char* ending) {
    // Emptied even when nothing gets logged, because dbs_note_lock records a lock only while this
    // is empty.
    const std::optional<FirstLock> lock = std::exchange(session.first_lock, std::nullopt);
    if (!lock) return;
    const auto duration_ms = static_cast<double>(dbs_lock_prof_now() - lock->milliseconds);
    if (duration_ms < lock_profile().threshold_ms) return;
    const std::tm now = al_getdate();
    dbs_log_flagged(kDbsLogLocks, "%02d:%02d:%02d %s %s %s:Lock duration %.3f sec:%s\n", now.tm_hour, now.tm_min,
                    now.tm_sec, kProductWord, session.name.c_str(), lock->object.c_str(), duration_ms / 1000, ending);
}

void on_transaction_end(dbs_session& session, bool committed) {
    report_lock_duration(session, committed ? "Committed" : "Aborted");
    if (committed) {
        dbs_log_trace("\nDbs_on_transaction_commit s_id %d ", session.id);
    } else {
        dbs_log_trace("\nDbs_on_transaction_rollback s_id %d ", session.id);
    }
    for (auto& [dd, table] : session.tables) {
        table.lock_mode = 0;
        if (table.shadow) table.shadow->lock_mode = 0;
    }
    dbs_log_trace("done.");
}

uint32_t with_code(uint32_t word, TransactionCommand code) {
    return (word & ~kCommandCodeMask) | code;
}

// A session opened by D_READONLY also carries kSessionChangedData, so it gets E_QDM_IN_TRANSACTION
// here, not E_QDM_NOT_UPDATED.
DbStatus check_not_active(const dbs_session& session) {
    if (session.has(kSessionChangedData)) return DbFailure{E_QDM_IN_TRANSACTION};
    return session.has(kSessionInTransaction) ? DbStatus(DbFailure{E_QDM_NOT_UPDATED}) : DbStatus();
}

DbStatus end_transaction(dbs_session& session, uint32_t word) {
    if (!session.has(kSessionHasWork)) return {};
    // The cursors are detached only once the end has succeeded; after a failure they stay
    // attached, along with the flags, for a later abort.
    if (DbStatus status = dbs_session_end(session, word); !status) return status;
    return dbs_detach_transaction_cursors(session);
}

DbStatus run_command(dbs_session& session, uint32_t word) {
    if (word & kCommandOutsideTransaction) {
        // Answered from the flags without reaching the layer, but only when the word carries
        // kCommandOutsideTransaction; otherwise the code falls to the default case.
        if (command_code(word) == D_NOTACTIVE) return check_not_active(session);
        if (session.has(kSessionInTransaction)) return DbFailure{E_QDM_IN_TRANSACTION};
    }
    switch (command_code(word)) {
        case D_READONLY:
            if (DbStatus status = dbs_exec_session(session, word); !status) return status;
            session.flags |= kSessionInTransaction | kSessionReadOnly | kSessionChangedData;
            return {};
        // Buffered updates can exist before any transaction has begun, so they are dropped before
        // end_transaction, which returns early for a session without work.
        case D_ABORT: dbs_discard_updates(session); return end_transaction(session, word);
        case D_COMMIT: return end_transaction(session, word);
        // Bypasses dbs_session_end: the session's flags and cursors stay as they are. With the
        // code replaced, dbs_exec_session still treats it as a transaction end and resets the lock
        // modes.
        case D_AUDIT_COMMIT_TABLE_ACTION: return dbs_exec_session(session, with_code(word, D_COMMIT));
        case D_AUDIT_ABORT_TABLE_ACTION: return dbs_exec_session(session, with_code(word, D_ABORT));
        default: return dbs_exec_session(session, word);
    }
}

DbStatus exec_db_cntr(const ExeDbCntrRequest& request, ExeDbCntrAnswer& answer) {
    answer.command = request.command;
    const DbResult<dbs_session*> session = dbs_lookup_session(request.s_id);
    if (!session) return session.status();
    (*session)->stamp = request.stamp;
    const DbStatus status = run_command(**session, request.command);
    if (dbs_is_audit_server()) {
        answer.stamp = (*session)->stamp;
        // Filled in after a failure too, and moved out so that the next answer does not repeat
        // these tables.
        answer.changed_tables = std::exchange((*session)->changed_tables, {});
    }
    return status;
}

}  // namespace

DbStatus dbs_exec_session(dbs_session& session, uint32_t word) {
    const uint8_t code = command_code(word);
    const bool ends_transaction = code == D_COMMIT || code == D_ABORT;
    dbs_log_session_banner(session.id, code);
    const TracedTransactionEnd traced(code, session.id);
    DbStatus status;
    {
        const MeasuredCall measured(StatKind::kSessionCommand, code);
        status = dbs_status(dbs_layer().exec_session(session, word));
    }
    // Done whatever the layer answered: lock modes and the noted lock are reset even when the
    // flags survive a failure.
    if (ends_transaction) on_transaction_end(session, code == D_COMMIT);
    if (!status) dbs_log_error(kDbsLogDb, status.error());
    return status;
}

DbStatus dbs_begin_transaction(dbs_session& session) {
    if (session.has(kSessionInTransaction)) return {};
    if (DbStatus status = dbs_exec_session(session, D_START_TRANS); !status) return status;
    session.flags |= kSessionInTransaction;
    return {};
}

int dbs_session_begin(dbs_session& session) {
    return dbs_return(dbs_begin_transaction(session));
}

DbStatus dbs_session_end(dbs_session& session, uint32_t word) {
    if (!session.has(kSessionHasWork)) return {};
    // A half-done transaction can only be aborted: the commit is refused before the layer sees it,
    // and the flags stay set.
    if (command_code(word) == D_COMMIT && session.has(kSessionHalfDone)) return DbFailure{E_QDM_TRANSACTION_ABORTED};
    if (DbStatus status = dbs_exec_session(session, word); !status) return status;
    session.flags &= ~kSessionTransactionState;
    return {};
}

void dbs_note_lock(dbs_session& session, const dbs_dd& dd) {
    if (!dbs_logging(kDbsLogLocks) || session.first_lock) return;
    session.first_lock = {dbs_lock_prof_now(), dbs_dd_key(dd.name, dd.phys_compnr)};
}

int dbs_exec_db_cntr(const ExeDbCntrRequest& request, ExeDbCntrAnswer& answer) {
    return dbs_return(exec_db_cntr(request, answer));
}

}  // namespace tarv::driver
