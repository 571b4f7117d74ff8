#include "driver/framework/server/transaction.h"

#include <utility>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/server/binary_trace.h"
#include "driver/framework/server/server.h"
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

int check_not_active(const dbs_session& session) {
    if (session.has(kSessionChangedData)) return dbs_fail(E_QDM_IN_TRANSACTION);
    return session.has(kSessionInTransaction) ? dbs_fail(E_QDM_NOT_UPDATED) : 0;
}

int end_transaction(dbs_session& session, uint32_t word) {
    if (!session.has(kSessionHasWork)) return 0;
    return dbs_session_end(session, word) < 0 ? -1 : dbs_detach_transaction_cursors(session);
}

int run_command(dbs_session& session, uint32_t word) {
    if (word & kCommandOutsideTransaction) {
        if (command_code(word) == D_NOTACTIVE) return check_not_active(session);
        if (session.has(kSessionInTransaction)) return dbs_fail(E_QDM_IN_TRANSACTION);
    }
    switch (command_code(word)) {
        case D_READONLY:
            if (dbs_exec_session(session, word) < 0) return -1;
            session.flags |= kSessionInTransaction | kSessionReadOnly | kSessionChangedData;
            return 0;
        case D_ABORT: session.updates.clear(); return end_transaction(session, word);
        case D_COMMIT: return end_transaction(session, word);
        case D_AUDIT_COMMIT_TABLE_ACTION: return dbs_exec_session(session, with_code(word, D_COMMIT));
        case D_AUDIT_ABORT_TABLE_ACTION: return dbs_exec_session(session, with_code(word, D_ABORT));
        default: return dbs_exec_session(session, word);
    }
}

}  // namespace

int dbs_exec_session(dbs_session& session, uint32_t word) {
    const uint8_t code = command_code(word);
    const bool ends_transaction = code == D_COMMIT || code == D_ABORT;
    dbs_log_session_banner(session.id, code);
    const TracedTransactionEnd traced(code, session.id);
    int result = 0;
    {
        const MeasuredCall measured(StatKind::kSessionCommand, code);
        result = dbs_layer().exec_session(session, word);
    }
    if (ends_transaction) on_transaction_end(session, code == D_COMMIT);
    if (result < 0) dbs_log_error(kDbsLogDb);
    return result;
}

int dbs_session_begin(dbs_session& session) {
    if (session.has(kSessionInTransaction)) return 0;
    if (dbs_exec_session(session, D_START_TRANS) < 0) return -1;
    session.flags |= kSessionInTransaction;
    return 0;
}

int dbs_session_end(dbs_session& session, uint32_t word) {
    if (!session.has(kSessionHasWork)) return 0;
    if (command_code(word) == D_COMMIT && session.has(kSessionHalfDone)) return dbs_fail(E_QDM_TRANSACTION_ABORTED);
    if (dbs_exec_session(session, word) < 0) return -1;
    session.flags &= ~kSessionTransactionState;
    return 0;
}

void dbs_note_lock(dbs_session& session, const dbs_dd& dd) {
    if (!dbs_logging(kDbsLogLocks) || session.first_lock) return;
    session.first_lock = {dbs_lock_prof_now(), dbs_dd_key(dd.name, dd.phys_compnr)};
}

int dbs_exec_db_cntr(const ExeDbCntrRequest& request, ExeDbCntrAnswer& answer) {
    answer.command = request.command;
    dbs_session* session = dbs_find_session(request.s_id);
    if (!session) return -1;
    session->stamp = request.stamp;
    const int result = run_command(*session, request.command);
    if (dbs_is_audit_server()) {
        answer.stamp = session->stamp;
        answer.changed_tables = std::exchange(session->changed_tables, {});
    }
    return result;
}

}  // namespace tarv::driver
