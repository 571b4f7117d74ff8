/*
 * Takes a commit, an abort or another command to the servers of a transaction. A Round flushes the
 * buffered changes if it commits, asks the audit servers, then the other drivers, and at last ends
 * the client's own work on locks, statements and change marks. A failure on the way to a commit
 * turns the rest of the round into an abort, and the first error is the one reported.
 * c_mark_modified collects the changed tables that the end of a round reads and empties. The
 * remaining functions pass a name or a system request from server to server.
 */
#include "db/client/transaction_commands.h"

#include "db/client/client.h"
#include "db/client/delayed_locks.h"
#include "db/client/failures.h"
#include "db/client/find_commands.h"
#include "db/client/logon.h"
#include "db/client/notifications.h"
#include "db/client/requests.h"
#include "db/client/state.h"
#include "db/client/trace_records.h"
#include "db/client/transactions.h"
#include "db/client/update_buffer.h"

namespace tarv {
namespace {

/// The transaction that a command names; none, with `qdm_errno` 0, for an id whose transaction has ended, so that
/// the command has nothing to do.
dbc_transaction* transaction_for_command(int32_t trans_id) {
    if (const DbStatus logged_on = c_check_logged_on(); !logged_on) {
        qdm_errno = logged_on.error();
        return nullptr;
    }
    // Cleared first, so that a null result with 0 can mean an ended transaction. An id without a
    // record gets past the next line, and c_find_transaction then sets the error.
    qdm_errno = 0;
    if (const dbc_transaction* const known = c_lookup_transaction(trans_id); known && !known->started) return nullptr;
    return c_find_transaction(trans_id);
}

int nothing_or_failure() {
    return qdm_errno == 0 ? 0 : -1;
}

/// The other transactions of this process are to see what this one has committed.
DbStatus c_break_other_statements(const dbc_transaction& committed) {
    const auto was_changed = [&](const dbc_session_table& table) {
        // Tables are matched by `entry`, because the sessions of two transactions have separate
        // records for the same table.
        return std::ranges::count(committed.changed_tables, table.entry, &dbc_session_table::entry) > 0;
    };
    // Ended transactions are visited too, since c_end_transaction leaves their sessions in place
    // for reuse.
    for (const dbc_transaction& other : client_state().transactions) {
        if (&other == &committed || committed.changed_tables.empty()) continue;
        for (const dbc_session* session : other.sessions) {
            for (const auto& table : session->tables) {
                if (was_changed(*table) && c_break_table_statements(*table) != 0) return qdm_failure();
            }
        }
    }
    return {};
}

/// Every table is told; the last failure counts.
DbStatus break_own_statements(const dbc_transaction& aborted) {
    DbStatus result;
    for (dbc_session_table* table : aborted.changed_tables) {
        if (c_break_table_statements(*table) != 0) result = qdm_failure();
    }
    return result;
}

void forget_modified(dbc_transaction& transaction) {
    // The marks and the list must be cleared together. c_mark_modified adds a table only if
    // `modified` was false, so a mark left behind would keep the table out of the next
    // transaction's list.
    for (dbc_session_table* table : transaction.changed_tables) table->modified = table->locked = false;
    transaction.changed_tables.clear();
    transaction.start_time = 0;
    ++transaction.transaction_count;
}

/// One command on its way to all the servers of a transaction.
class Round {
public:
    // A table action runs as a plain commit or abort with `for_table_action_` set:
    // D_AUDIT_COMMIT_TABLE_ACTION gives `command_` D_COMMIT. The members are initialised in the
    // order of their declaration, so `trace_` must stay below `command_`, which it reads.
    Round(dbc_transaction& transaction, int command)
        : transaction_(transaction),
          for_table_action_(command == D_AUDIT_COMMIT_TABLE_ACTION || command == D_AUDIT_ABORT_TABLE_ACTION),
          command_(!for_table_action_                       ? command
                   : command == D_AUDIT_COMMIT_TABLE_ACTION ? D_COMMIT
                                                            : D_ABORT),
          trace_(transaction.trans_id, command_) {}

    DbStatus run() {
        const bool has_changes = c_transaction_has_pending(transaction_) || transaction_.lost_changes;
        // The refusal comes before any server is asked. Lost changes count as well, though nothing
        // of them may be left in the buffers.
        if (command_ == D_NOTACTIVE && has_changes) return DbFailure{E_QDM_IN_TRANSACTION};
        if (command_ == D_ABORT) discard();
        if (command_ == D_COMMIT) {
            // The round goes on after a failed flush, because the servers still have to hear the
            // abort.
            if (const DbStatus flushed = flush(); !flushed) turn_into_abort(flushed);
        }
        if (const DbStatus audited = ask_audit_servers(); !audited) turn_into_abort(audited);
        // A commit or an abort never leaves here: ask_drivers keeps their errors and returns
        // success, so end_work runs for both. Other commands stop at the failure.
        if (const DbStatus asked = ask_drivers(); !asked) return asked;
        if (command_ == D_COMMIT || command_ == D_ABORT) {
            if (const DbStatus ended = end_work(); !ended) keep_error(ended);
        }
        return error_ == 0 ? DbStatus() : DbStatus(DbFailure{error_});
    }

private:
    /// The heads of the messages that are logged while the round goes on, such as that of a server that is lost, name
    /// the last answer of a server, or the failure that came in its place, as they did when that travelled in
    /// `qdm_errno`. Without an answer `qdm_errno` stays as it is.
    static DbStatus heard(DbStatus outcome, bool answered = true) {
        if (!outcome || answered) qdm_errno = outcome.error();
        return outcome;
    }

    DbStatus flush() {
        // Asked before the flush, which empties the buffers.
        const bool sends = c_transaction_has_pending(transaction_);
        return heard(c_flush_before_commit(transaction_), sends);
    }

    void keep_error(DbStatus failure) {
        // Later failures are often consequences of the first, so they do not replace it. The
        // detailed error is taken at the same moment, for end_work to hand to the delayed locks.
        if (error_ != 0) return;
        error_ = failure.error();
        detailed_error_ = c_detailed_error(transaction_, error_);
    }

    void discard() {
        c_discard_update_buffers(transaction_);
        transaction_.notifications.clear();
    }

    void turn_into_abort(DbStatus failure) {
        keep_error(failure);
        // Must come before `command_` changes. On a second call in the same round the command is
        // already D_ABORT, so the failed commit is traced once.
        if (command_ == D_COMMIT) trace_.commit_failed();
        command_ = D_ABORT;
        discard();
    }

    /// Their answer to a commit is written to the database, within the transaction.
    DbStatus ask_audit_servers() {
        // Audit servers are told of a table action by its own code, which is rebuilt from
        // `command_`. A table commit whose flush failed thus reaches them as
        // D_AUDIT_ABORT_TABLE_ACTION.
        int command = command_;
        if (for_table_action_)
            command = command_ == D_COMMIT ? D_AUDIT_COMMIT_TABLE_ACTION : D_AUDIT_ABORT_TABLE_ACTION;
        const bool asks = std::ranges::any_of(transaction_.sessions, [](const dbc_session* session) {
            return session->server->is_audit() && session->server->connected();
        });
        if (const DbStatus told = heard(c_exe_db_cntr_audit(transaction_, transaction_command_word(command)), asks);
            !told) {
            return told;
        }
        if (command_ != D_COMMIT) return {};
        if (const DbStatus written = qdm_end_notifications(transaction_); !written) return heard(written);
        // Whatever the notifications have put in the buffers must reach the drivers before
        // ask_drivers tells them to commit.
        return flush();
    }

    DbStatus ask_drivers() {
        // Take a commit on servers A, B and C that B refuses. A has been told to commit, B is then
        // told to abort, and C hears just the abort, since `command_` has changed by the time its
        // turn comes.
        for (dbc_session* session : transaction_.sessions) {
            if (session->server->is_audit()) continue;
            const DbStatus asked = heard(c_exe_db_cntr(*session, transaction_command_word(command_)));
            if (asked) continue;
            keep_error(asked);
            if (command_ == D_COMMIT) {
                turn_into_abort(asked);
                // Or the work that it could not commit would be part of the next transaction; the commit's failure
                // is the one to report.
                static_cast<void>(heard(c_exe_db_cntr(*session, transaction_command_word(D_ABORT))));
            }
            // An abort carries on to the remaining drivers whatever one of them answers. So does
            // D_NOTACTIVE after E_QDM_NOT_UPDATED, but that error has been kept and is what the
            // round returns.
            if (command_ != D_ABORT && !(command_ == D_NOTACTIVE && asked.error() == E_QDM_NOT_UPDATED)) return asked;
        }
        return {};
    }

    DbStatus end_work() {
        const bool committed = command_ == D_COMMIT;
        // A table action is not the end of the transaction, so it leaves the delayed locks alone.
        if (!for_table_action_) {
            if (const DbStatus ended = dlock_transaction_end(transaction_, committed, detailed_error_); !ended) {
                keep_error(ended);
            }
        }
        const DbStatus result = committed ? c_break_other_statements(transaction_) : break_own_statements(transaction_);
        // Comes after the statements are broken, as both ways of doing that read `changed_tables`.
        // It runs even if breaking them failed, so that the next transaction starts without old
        // marks.
        forget_modified(transaction_);
        return result;
    }

    dbc_transaction& transaction_;
    bool for_table_action_;
    int command_;
    TimedTransactionEnd trace_;
    int32_t error_ = 0;  // the first
    int32_t detailed_error_ = 0;
};

DbResult<std::string> tell_servers(int32_t code, std::string text, int32_t trans_id, bool pass_answers_on) {
    const DbResult<dbc_transaction*> started = c_started_transaction(trans_id);
    if (!started) return DbFailure{started.error()};
    const dbc_transaction* const transaction = *started;
    std::string answer;
    // Going through the servers rather than the sessions asks a server once even if the
    // transaction has two sessions on it. With `pass_answers_on`, a first answer "x" followed by
    // an empty one means that the third server is told "x"; the result is still the third server's
    // own answer.
    for (const auto& server : client_state().servers) {
        if (std::ranges::count(transaction->sessions, server.get(), &dbc_session::server) == 0) continue;
        DbResult<std::string> told = c_exe_system(*server, code, text);
        if (!told) return told;
        answer = std::move(*told);
        if (pass_answers_on && !answer.empty()) text = answer;
    }
    return answer;
}

}  // namespace

int c_exec_flags(int command, int32_t trans_id) {
    c_error_text().clear();
    dbc_transaction* const transaction = transaction_for_command(trans_id);
    return transaction ? qdm_answer(Round(*transaction, command).run()) : nothing_or_failure();
}

int c_ex_fet_check_transaction(int32_t trans_id) {
    dbc_transaction* const transaction = transaction_for_command(trans_id);
    return transaction ? qdm_report(c_flush_updates(*transaction)) : nothing_or_failure();
}

void c_mark_modified(dbc_session_table& table) {
    // The exchange lets a table into the list once, however many of its rows change. The list
    // holds the table's address, so the table must outlive its place there.
    if (!std::exchange(table.modified, true)) table.session->transaction->changed_tables.push_back(&table);
}

void c_mark_modified(dbc_cursor& cursor) {
    // A cursor can have several copies, each with its own session table, and the end of the round
    // looks at the tables one by one.
    for (const dbc_cursor& copy : cursor.state->cursors) c_mark_modified(*copy.session_table);
    for (const dbc_cursor& copy : cursor.state->audit_cursors) c_mark_modified(*copy.session_table);
}

DbStatus c_exe_session_all(int32_t trans_id, std::string& name) {
    // An ended transaction counts as success and leaves `name` as it was, while an id without a
    // record fails in the next line.
    if (const dbc_transaction* const known = c_lookup_transaction(trans_id); known && !known->started) return {};
    const DbResult<dbc_transaction*> started = c_started_transaction(trans_id);
    if (!started) return started.status();
    const dbc_transaction* const transaction = *started;
    for (dbc_session* session : transaction->sessions) {
        if (!session->server->connected()) continue;
        if (const DbStatus named = c_exe_session(*session, name); !named) return named;
    }
    return {};
}

DbResult<std::string> c_exe_system_each(int32_t code, const std::string& text, int32_t trans_id) {
    return tell_servers(code, text, trans_id, false);
}

DbResult<std::string> c_exe_system_transaction(int32_t code, const std::string& text, int32_t trans_id) {
    return tell_servers(code, text, trans_id, true);
}

}  // namespace tarv
