/*
 * Keeps the records of transactions and takes them through start, end and close. An id is a
 * position: the record at index 0 has id 1, and new records go to the back. Ending a transaction
 * leaves its name, sessions and handles for a later start to reuse; closing removes the sessions
 * and handles, and freeing resets the record but not its id. The functions at the end replace the
 * general error for a buffered update with the reason that the transaction has stored.
 */
#include "db/client/transactions.h"

#include <ranges>

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/delayed_locks.h"
#include "db/client/failures.h"
#include "db/client/lock_log.h"
#include "db/client/sessions.h"
#include "db/client/state.h"
#include "db/client/trace_records.h"
#include "db/client/transaction_commands.h"
#include "db/client/update_buffer.h"
#include "db/common/debug.h"
#include "db/protocol/server_messages.h"
#include "env/time/clock.h"

namespace tarv {
namespace {

// An ended record with the same name is preferred, the highest id first, then the ended record
// with the lowest id, then a new one. With 1 "a" ended, 2 "b" started and 3 "a" ended, the name
// "a" gets 3 and "c" gets 1. If none has ended, a fourth record is made. Null means that all 255
// are in use.
dbc_transaction* find_free_transaction(std::string_view name) {
    std::deque<dbc_transaction>& transactions = client_state().transactions;
    for (dbc_transaction& transaction : transactions | std::views::reverse) {
        if (transaction.started || transaction.name != name) continue;
        qdm_trace(kQdmDebugRequests, "START_SESSION trans_id %d  matching reuse for %s\n", transaction.trans_id,
                  transaction.name.c_str());
        return &transaction;
    }
    const auto lowest = std::ranges::find(transactions, false, &dbc_transaction::started);
    if (lowest != transactions.end()) return &*lowest;
    if (transactions.size() == kMaxTransactions) return nullptr;
    transactions.emplace_back();
    transactions.back().trans_id = static_cast<int32_t>(transactions.size());
    return &transactions.back();
}

/// The drivers show the name in their logs, which is not worth failing for.
void rename_sessions(dbc_transaction& transaction) {
    // A copy, because c_exe_session_all overwrites its argument with the answers of the servers.
    std::string name = transaction.name;
    static_cast<void>(c_exe_session_all(transaction.trans_id, name));
}

void tell_engines_of_end(const dbc_transaction& transaction) {
    // Ending and closing both come here, so an observer can hear of one id twice.
    for (SessionObserver* observer : client_state().observers) observer->transaction_ended(transaction.trans_id);
}

}  // namespace

int32_t qdm_start_session(std::string_view name) {
    // Cut before the search, since the stored names are cut too and a longer name would match none
    // of them.
    name = name.substr(0, kMaxSessionName);
    dbc_transaction* const transaction = find_free_transaction(name);
    if (!transaction) {
        qdm_errno = E_QDM_NO_RESOURCE;
        c_error_text_add(true, "Maximum number of QDM sessions (%d) reached", kMaxTransactions);
        return 0;
    }
    // Has to be set before rename_sessions, because c_exe_session_all does nothing for a
    // transaction that is not started.
    transaction->started = true;
    for (dbc_session* session : transaction->sessions) session->idle_count = 0;
    // The record still has the name of its previous use here. An empty one is traced as new, so
    // this must stay above the assignment of the new name.
    blat_db_session(transaction->name.empty() ? SessionEvent::kNew : SessionEvent::kReused, name,
                    transaction->trans_id);
    if (transaction->name != name) {
        transaction->name = name;
        rename_sessions(*transaction);
    }
    // Actions still buffered from before keep their numbers; counting again from 1 would give two of them one number.
    if (transaction->filled_buffers.empty()) transaction->action_seqnr = 1;
    transaction->timeout = 0;
    // Settled once for the transaction: its end is logged by this flag, not by whether the log is
    // active at that time.
    transaction->lock_logging = lock_log_active();
    return transaction->trans_id;
}

// Neither flushes nor aborts, and removes no session. A second call for the same id fails with -1,
// because the first has cleared `started`.
int c_end_transaction(int32_t id) {
    dbc_transaction* const transaction = c_find_transaction(id);
    if (!transaction) return -1;
    if (transaction->lock_logging) {
        lock_log_transaction_end(*transaction, TransactionEnd::kEnded, c_detailed_errno(*transaction));
    }
    dlock_release_all(*transaction);
    transaction->started = false;
    tell_engines_of_end(*transaction);
    blat_db_end(id);
    return 0;
}

dbc_transaction* c_lookup_transaction(int32_t id) {
    std::deque<dbc_transaction>& transactions = client_state().transactions;
    // With 3 records the ids 1 to 3 exist. The first test is needed for id 0, which would pass the
    // second one and then give an index far out of range.
    const bool exists = id >= 1 && static_cast<size_t>(id) <= transactions.size();
    return exists ? &transactions[static_cast<size_t>(id - 1)] : nullptr;
}

DbResult<dbc_transaction*> c_started_transaction(int32_t id) {
    dbc_transaction* const transaction = c_lookup_transaction(id);
    if (transaction && transaction->started) return transaction;
    return c_failure(E_QDM_BAD_SESSION, "Invalid transaction", "Invalid transaction id %d specified.", id);
}

dbc_transaction* c_find_transaction(int32_t id) {
    const DbResult<dbc_transaction*> transaction = c_started_transaction(id);
    // Success leaves `qdm_errno` as it was; transaction_for_command depends on that, having set it
    // to 0 before.
    if (transaction) return *transaction;
    qdm_errno = transaction.error();
    return nullptr;
}

int c_close_transaction(dbc_transaction& transaction) {
    tell_engines_of_end(transaction);
    if (transaction.lock_logging) lock_log_transaction_end(transaction, TransactionEnd::kClosed, qdm_errno);
    // Unsent changes are dropped, not flushed, before the sessions go.
    c_discard_update_buffers(transaction);
    while (!transaction.sessions.empty()) {
        // The loop takes the front again and again, so it relies on c_remove_session taking the
        // session off the list. A failure has to leave the loop, or the same session would come up
        // forever. The loop over the handles works in the same way.
        if (const DbStatus removed = c_remove_session(*transaction.sessions.front()); !removed) {
            return qdm_report(removed);
        }
    }
    while (!transaction.handles.empty()) {
        if (c_close_cursor_list(*transaction.handles.front()) != 0) return -1;
    }
    transaction.start_time = 0;
    transaction.lost_changes = false;
    return 0;
}

void c_free_transaction(dbc_transaction& transaction) {
    dbc_transaction fresh;
    // The id must survive the reset, because c_lookup_transaction finds a record by its position
    // and the two have to agree.
    fresh.trans_id = transaction.trans_id;
    fresh.started = transaction.started;
    fresh.lock_logging = fresh.started && lock_log_active();
    transaction = std::move(fresh);
}

int c_close_all_transactions() {
    // Goes from the highest id down and stops at the first failure, which leaves the lower ids
    // unclosed.
    for (dbc_transaction& transaction : client_state().transactions | std::views::reverse) {
        if (c_close_transaction(transaction) != 0) return -1;
    }
    return 0;
}

int c_set_transaction_timeout(int32_t id, int32_t seconds) {
    dbc_transaction* const transaction = c_find_transaction(id);
    if (!transaction) return -1;
    transaction->timeout = seconds;
    return 0;
}

std::optional<int32_t> c_get_transaction_timeout(int32_t id) {
    const dbc_transaction* const transaction = c_find_transaction(id);
    return transaction ? std::optional(transaction->timeout) : std::nullopt;
}

int32_t c_transaction_start_time(int32_t id) {
    dbc_transaction* const transaction = c_find_transaction(id);
    if (!transaction) return -1;
    // The time is that of the first question, not of the start. Asked at 100 and at 160 the answer
    // is 100 both times; once a commit or abort has reset it to 0, a question at 200 gives 200.
    if (transaction->start_time == 0) transaction->start_time = static_cast<int32_t>(al_now());
    return transaction->start_time;
}

const UpdateError* c_get_update_error(int32_t id) {
    const dbc_transaction* const transaction = c_find_transaction(id);
    return transaction ? c_get_update_error_of(*transaction) : nullptr;
}

// The result points into the transaction's record, so it must not be used after c_free_transaction
// has reset that record.
const UpdateError* c_get_update_error_of(const dbc_transaction& transaction) {
    return transaction.update_error.error != 0 ? &transaction.update_error : nullptr;
}

CommandFailure c_explain_failure(const dbc_transaction& transaction, int32_t error) {
    if (error != E_QDM_BUFFERED_UPDATE) return {error};
    const UpdateError* const detail = c_get_update_error_of(transaction);
    // If the stored error is 100, E_QDM_BUFFERED_UPDATE becomes 100 with its detail. If none is
    // stored, the general error stays and the detail is null.
    return {detail ? detail->error : error, true, detail};
}

CommandFailure c_command_failure(const dbc_transaction& transaction) {
    return c_explain_failure(transaction, qdm_errno);
}

CommandFailure c_command_failure(int32_t trans_id) {
    // Saved first, because c_get_update_error sets `qdm_errno` itself when the id is not that of a
    // started transaction.
    const int32_t error = qdm_errno;
    if (error != E_QDM_BUFFERED_UPDATE) return {error};
    const UpdateError* const detail = c_get_update_error(trans_id);
    return {detail ? detail->error : error, true, detail};
}

int32_t c_detailed_errno(const dbc_transaction& transaction) {
    return c_command_failure(transaction).error;
}

int32_t c_detailed_error(const dbc_transaction& transaction, int32_t error) {
    return c_explain_failure(transaction, error).error;
}

}  // namespace tarv
