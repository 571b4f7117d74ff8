/*
 * Decides what a failed database action leads to. check_db_error does nothing while `qdm_errno` is
 * 0; otherwise an ErrorHandler combines the action, the client's account of the failure and the
 * program's bypass variables. Actions that can be redone go through the retry path, which may
 * return the error, fail, or roll back and jump to the retry point; others are reported or
 * returned. The fatal calls come back to their caller, so the code after them still runs.
 */
#include "builtins/database/error_handling.h"

#include <cstdio>

#include "builtins/database/session.h"
#include "db/client/client.h"
#include "db/common/commands.h"
#include "db/common/row_action.h"
#include "env/log/log.h"
#include "env/settings/variables.h"
#include "ipc/timers.h"
#include "statement/statement.h"
#include "util/strings.h"
#include "vm/debug_flags.h"
#include "vm/diagnostics.h"
#include "vm/fatal.h"
#include "vm/messages.h"
#include "vm/process/globals.h"
#include "vm/process/process_timers.h"
#include "vm/process/retry_points.h"
#include "vm/process/scheduler.h"
#include "vm/process/stopping.h"
#include "vm/settings.h"
#include "vm/user_messages.h"

namespace tarv::builtins {
namespace {

// Zero means that the test mode is off. Otherwise retry() does not sleep between attempts.
int32_t active_test_retry = 0;

const char* db_action_name(const DbAction& action) {
    switch (action.kind) {
        case DbAction::kRow: return c_command_name(action.code);
        case DbAction::kTable: return table_command_name(action.code);
        case DbAction::kTransaction: return transaction_command_name(action.code);
        case DbAction::kBind: return "db.bind";
        case DbAction::kPermission: return "db.permission";
        case DbAction::kSql:
            return action.code == 0 ? "sql statement" : qp_stmt_name(static_cast<SqlStatementType>(action.code));
        case DbAction::kBlob: return "db.blob.append or clear";
    }
    return "";
}

/// The decision about one error.
class ErrorHandler {
public:
    // The client's detail replaces the caller's table and company, because a change buffered
    // earlier may have failed on another table than the one now in use.
    ErrorHandler(const DbAction& action, const CommandFailure& failure)
        : action_(action), table_(action.table), error_(failure.error), pending_(failure.buffered_change) {
        if (!failure.detail) return;
        table_ = failure.detail->table;
        action_.company = failure.detail->compnr;
        detail_ = failure.detail->extra;
    }

    void handle_db_error() {
        const bool is_flush = action_.kind == DbAction::kTransaction && action_.code == D_FLUSH;
        // Done before the bypass test, so the program finds the failure's own error in `qdm_errno`
        // even when nothing else is done about it.
        if (action_.kind == DbAction::kRow || is_flush) qdm_errno = error_;
        if (bypass_.is_total()) return;
        can_be_retried() ? retry_path() : report_path();
    }

private:
    bool can_be_retried() const {
        switch (action_.kind) {
            case DbAction::kSql:
            case DbAction::kBlob: return true;
            case DbAction::kRow:
                // The range test relies on the internal change commands having adjacent codes. A
                // buffered change makes even a read retriable, since it is the change that failed.
                return pending_ || (action_.code >= DB_DELETE_INTERNAL && action_.code <= DB_UPDATE_INTERNAL);
            case DbAction::kTransaction: return action_.code == D_COMMIT || action_.code == D_FLUSH;
            default: return false;
        }
    }

    // Errors that a program is expected to handle itself. Locks count for whatever kind of action
    // gets here, but a missing or duplicate row only for a row command. A buffered change that
    // failed is not the result of the present action, so it does not qualify.
    bool is_ordinary_result() const {
        if (pending_) return false;
        switch (error_) {
            case E_QDM_DUPLICATE:
            case E_QDM_END_OF_FILE:
            case E_QDM_NO_RECORD:
            case E_QDM_ROW_CHANGED: return action_.kind == DbAction::kRow;
            default: return error_ == E_QDM_LOCKED || error_ == E_QDM_TABLE_LOCKED;
        }
    }

    void report_path() const {
        // Tested before the bypass, so a lost connection stops the runtime even under a bypass
        // with retry. A total bypass has already returned in handle_db_error.
        if (error_ == E_QDM_CONNECTION_LOST) return db_connection_lost();
        if (is_ordinary_result() || bypass_.on) return;
        std::string text = description();
        if (error_ == E_QDM_TRANSACTION_ABORTED) {
            text = formatted(mr_text(MR_QDM_ABORT), place().c_str());
        } else if (!c_error_text().empty()) {
            text += '\n' + c_error_text();
        }
        log_mesg("Table io error", kLogFile, "%s", text.c_str());
        mir_fatal("%s", text.c_str());
    }

    /// The caller's flags speak of its own action, not of one that was buffered before.
    bool has_flag(uint32_t flag) const { return !pending_ && (action_.flags & flag) != 0; }

    void retry_path() {
        // Needed for SQL, BLOB and commit actions, whose error handle_db_error has not stored.
        qdm_errno = error_;
        // A write-through action gets its error back without a retry, unless the error belongs to
        // an earlier buffered change.
        if (has_flag(kWriteThrough)) return;
        switch (error_) {
            case E_QDM_DUPLICATE: return retry_unless(kReportDuplicate, kDuplicateIsFatal);
            case E_QDM_NO_RECORD: return retry_unless(kReportNoRecord, kNoRecordIsFatal);
            case E_QDM_ROW_CHANGED: return retry_unless(kReportRowChanged, kRowChangedIsFatal);
            case E_QDM_LOCKED:
            case E_QDM_TABLE_LOCKED:
            // Locks are worth waiting for, as their holder may let go; an aborted transaction can
            // be redone at once. Broken references are not retried: they are returned on request
            // and fatal otherwise.
            case E_QDM_REF_LOCKED: return retry(Delay::kYes);
            case E_QDM_TRANSACTION_ABORTED: return retry(Delay::kNo);
            case E_QDM_REF_EXISTS: return report_unless(kReportReferenceExists);
            case E_QDM_REF_MISSING: return report_unless(kReportMissingReference);
            default: return fatal_report();
        }
    }

    // The flag to return the error wins over the flag to make it fatal. With neither, a duplicate
    // row, for example, rolls back and restarts from the retry point without a pause.
    void retry_unless(uint32_t returned, uint32_t fatal) {
        if (has_flag(returned)) return;
        has_flag(fatal) ? fatal_report() : retry(Delay::kNo);
    }

    void report_unless(uint32_t returned) const {
        if (!has_flag(returned)) fatal_report();
    }

    void fatal_report() const {
        // Under a bypass the error stays in `qdm_errno` unreported, except for a lost connection,
        // which is dealt with below in either case.
        if (!bypass_.on) {
            if (!detail_.empty()) log_mesg("DB error details", kLogFile, "%s", detail_.c_str());
            // Only the client's error text says why a driver refused a dictionary.
            const bool explained = error_ == E_QDM_DD_CORRUPT && !c_error_text().empty();
            fail_on_database(explained ? description() + '\n' + c_error_text() : description());
        }
        if (error_ == E_QDM_CONNECTION_LOST) db_connection_lost();
    }

    enum class Delay : bool { kNo, kYes };

    void retry(Delay delay) {
        // A slave does not roll back or jump; the error merely stays in `qdm_errno`.
        if (is_slave(process_)) {
            return trace_action("slave: %d (Master: %d) Abort + Jump to RetryPoint supressed (e = %d)\n", process_.pid,
                                process_.database_session.owner, error_);
        }
        const int32_t count = retry_point_find(kTransactionRetryPoint);
        // With a maximum of 10, a count of 11 is too many, and the message then names count - 1,
        // which is 10.
        const bool exhausted = count > settings().max_retry;
        // Must come before the rollback: under a bypass the error is returned with the transaction
        // as it was.
        if (bypass_.on && (exhausted || count == kNoRetryPoint)) return;
        if (count == kNoRetryPoint) return fail_on_database("Error " + summary() + " (No retry point specified)");

        trace_action("Abort + Jump to RetryPoint (e = %d)\n", error_);
        if (!roll_back_for_retry()) return;
        // Set again because the rollback is a database action too and may have changed it.
        qdm_errno = error_;
        if (exhausted) {
            return fail_on_database(formatted("Error %s (Max retries (%d) exceeded)", summary().c_str(), count - 1));
        }
        if (debug_on(dbg::kLocks)) {
            trace_print("%s: Line %u Retry %d after error %s; %s\n", process_.session_name.c_str(), process_.cpu.line,
                        count, summary().c_str(), detail_.c_str());
        }
        if (retry_point_jump(kTransactionRetryPoint) != 0) {
            if (!bypass_.on) fail_on_database("Retry failed (during error " + summary() + ")");
        } else if (delay == Delay::kYes && test_retry() == 0) {
            // The pause grows with the attempts: a delay of 100 gives 300 milliseconds at count 3.
            // The product is taken in 64 bits so that it cannot overflow.
            sleep_for(int64_t{settings().retry_delay} * count);
        }
    }

    void sleep_for(int64_t milliseconds) {
        // A zero or negative delay leaves the process running.
        if (milliseconds <= 0) return;
        del_bonus_ticks();
        make_sleeping(process_);
        process_.signal_mask |= kAlarmSignal;
        // Created last, so that the timer finds the process already asleep. Its interval has 32
        // bits, hence the clipping.
        al_timer_create(process_.pid, static_cast<int32_t>(std::min<int64_t>(milliseconds, INT32_MAX)),
                        TimerType::alarm_signal, ds_wake_process);
    }

    std::string place() const { return format_table_company(table_, action_.company); }

    std::string summary() const {
        return formatted("%d (%s) on %s", error_, qdm_errno_text(error_).c_str(), place().c_str());
    }

    std::string description() const {
        const std::string text = qdm_errno_text(error_);
        const char* const name = db_action_name(action_);
        return table_.empty() ? formatted("Error %d (%s) on %s", error_, text.c_str(), name)
                              : formatted(mr_text(MR_E_FILE2), error_, text.c_str(), place().c_str(), name);
    }

    mir_process& process_ = *current_process();
    // Read once per error, so that one decision does not mix two states of the program's
    // variables.
    const ErrorBypass bypass_ = ErrorBypass::of_current_process();
    DbAction action_;
    TableName table_;
    std::string detail_;
    int32_t error_;
    bool pending_;  // the failure is that of a change buffered before the action
};

}  // namespace

ErrorBypass ErrorBypass::of_current_process() {
    static constinit GlobalByName bypass("error.bypass");
    static constinit GlobalByName with_retry("error.bypass.with.retry");
    const bool on = bypass.lval() != 0;
    // The retry variable has no effect while error.bypass itself is 0.
    return {on, on && with_retry.lval() != 0};
}

void check_db_error(const DbAction& action) {
    if (qdm_errno != 0) check_db_error(action, c_command_failure(current_process()->database_session.id));
}

void check_db_error(const DbAction& action, const CommandFailure& failure) {
    if (qdm_errno != 0) ErrorHandler(action, failure).handle_db_error();
}

bool roll_back_for_retry() {
    const mir_process& process = *current_process();
    if (c_exec_flags(D_ABORT, process.database_session.id) == 0) return true;
    // Saved first, because the calls made while reporting could change `qdm_errno`.
    const int32_t error = qdm_errno;
    mir_fatal("%s: Automatic rollback for retry.point failed (error %d %s)", process.session_name.c_str(), error,
              qdm_errno_text(error).c_str());
    return false;
}

void fail_on_database(const std::string& text) {
    log_mesg("DB error", kLogFile, "%s", text.c_str());
    mir_fatal("%s", text.c_str());
}

void db_connection_lost() {
    const char* const text = mr_text(MR_QDM_DB_CONNECTION_LOST);
    log_mesg("DB connection lost", kLogFile, "%s", text);
    tell_user(MessageKind::kFatal, "%s", text);
    keep_display_at_stop();
    request_stop(StopCause::kFailure);
}

std::string format_table_company(std::string_view table, Compnr company) {
    if (table.empty()) return "<unknwn>";
    // Company 1 becomes "001", and a number above 999 keeps its digits. A negative company leaves
    // the bare table name.
    return TableName(table).str() + (company < 0 ? "" : formatted("%03d", company));
}

void test_retry_warning() {
    constexpr int32_t kLeastUseful = 2;
    int32_t wanted = std::max(leading_long(al_getenv("TEST_RETRY").value_or("")), 0);
    if (wanted == 1) {
        wanted = kLeastUseful;
        std::fputs("warning: TEST_RETRY set to 2 (should be > 1)\n", stderr);
    }
    settings().max_retry = std::max(settings().max_retry, 0);
    // The retry limit caps the wish: TEST_RETRY=5 with a limit of 3 gives 3, and a limit of 0
    // turns the test off. The limit must therefore have its final value before this runs.
    active_test_retry = std::min(wanted, settings().max_retry);
    if (active_test_retry != 0) std::fprintf(stderr, "TEST_RETRY %d\n", active_test_retry);
}

int32_t test_retry() {
    return active_test_retry;
}

}  // namespace tarv::builtins
