/*
 * Collects row changes and counter changes in a buffer for each cursor state and sends them to the
 * servers when a command needs them there. A buffer with content is listed once in the
 * transaction's `filled_buffers`. A flush first turns counter entries into ordinary actions, then
 * sends session by session, and empties the buffers whatever the outcome. Actions are numbered
 * across all buffers of the transaction, until a commit or a discard starts again at 1.
 * `lost_changes` remembers that a failed flush left the transaction incomplete, and blocks a
 * commit until the changes are discarded.
 */
#include "db/client/update_buffer.h"

#include "db/client/client.h"
#include "db/client/cursors.h"
#include "db/client/failures.h"
#include "db/client/state.h"
#include "db/client/update_request.h"
#include "db/common/commands.h"
#include "db/dictionary/keys.h"
#include "db/query/rds_grouping.h"
#include "db/query/rds_sorted.h"
#include "db/query/table_sets.h"
#include "env/settings/variables.h"
#include "util/process_state.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kCounterSize = sizeof(int32_t);

void note_filled(dbc_cursor_state& state) {
    // The flag keeps a buffer from being listed twice; empty_buffers clears the flag and the list
    // together.
    if (!std::exchange(state.update->filled, true)) state.transaction->filled_buffers.push_back(state.update);
}

/// The set holds only the columns that are in the database, so its offsets need not be the record's.
DbStatus append_action(dbc_transaction& transaction, dbc_update_buffer& buffer, ActionCode code, uint32_t flags,
                       ConstRow record) {
    if (!buffer.actions) buffer.actions = rds_open_table_rows(*buffer.table);
    if (!buffer.actions) return DbFailure{E_QDM_MEMORY};
    // One string of the transaction serves all its actions, so that a new one need not be
    // allocated for each.
    std::string& action = transaction.action_row;
    action.clear();
    ByteWriter writer(action);
    // An action starts with 12 bytes, its number, code and flags, and the stored columns follow in
    // their order.
    writer.write<int32_t>(transaction.action_seqnr);
    writer.write<int32_t>(code);
    writer.write<uint32_t>(flags);
    for (const qpd_column* column : buffer.table->stored_columns) writer.bytes(column->value(record));
    if (!rds_put_row(*buffer.actions, action)) return DbFailure{E_QDM_MEMORY};
    // The number moves on after the row is stored, so a failed action uses none. An old row takes
    // a number but is no change of its own: an update with its old row adds 2 to the numbers and 1
    // to the unsent changes.
    ++transaction.action_seqnr;
    if (code != kActionOldRow) ++transaction.unsent_changes;
    return {};
}

/// An entry of the counter set is the primary key, and then the delete counter and the update counter.
std::string counter_entry(const qpd_table& table, ConstRow row) {
    std::string entry = qpd_key_from_row(row, qpd_primary_key_columns(table));
    for (const qpd_column* counter : {table.refcntd_column, table.refcntu_column}) {
        // A table without one of the counters gets four zero bytes in its place, which keeps the
        // positions fixed. After a key of 6 bytes the delete counter is at 6 and the update
        // counter at 10, and the entry has 14 bytes.
        entry += padded(counter ? counter->value(row) : "", kCounterSize, '\0');
    }
    return entry;
}

DbStatus c_buffer_row(dbc_transaction& transaction, dbc_update_buffer& buffer, ConstRow entry) {
    const qpd_table& table = *buffer.table;
    // Starts from the default row, so that the columns which the entry does not hold have a value.
    // What is left of the entry after the key is the two counters.
    std::string record(as_text(table.default_row));
    ConstRow counters = qpd_row_from_key(record, entry, qpd_primary_key_columns(table));
    for (const qpd_column* counter : {table.refcntd_column, table.refcntu_column}) {
        if (counter) put_text(counter->place(record), as_text(counters.first(kCounterSize)));
        // Steps over the four bytes even if the table lacks this counter, or the update counter
        // would be read from the delete counter's place.
        counters = counters.subspan(kCounterSize);
    }
    return append_action(transaction, buffer, kActionRefcnt, 0, record);
}

bool has_counter_changes(const dbc_update_buffer& buffer) {
    return buffer.refcnt && buffer.refcnt->tot_entry > 0;
}

/// The driver must have a row's counters right before it deletes the row or changes its key.
DbStatus move_counters_of_row(dbc_transaction& transaction, dbc_update_buffer& buffer, ConstRow row) {
    if (!has_counter_changes(buffer)) return {};
    qp_rds& set = *buffer.refcnt;
    const RdsPosition place = rds_binary_search(set, counter_entry(*buffer.table, row), set.sort_keys);
    if (place.found == QpResult::kNo) return {};
    if (place.found == QpResult::kError) return DbFailure{E_QDM_FILE_IO};
    // Moving the counters now gives them a lower number than the change of the row that the caller
    // appends next.
    if (const DbStatus moved = c_buffer_row(transaction, buffer, rds_current_row(set)); !moved) return moved;
    // Otherwise the flush would find the entry again and send the same counters twice.
    rds_delete_entry(set, place.position);
    return {};
}

DbStatus c_move_pending_rows(dbc_transaction& transaction, dbc_update_buffer& buffer) {
    if (!has_counter_changes(buffer)) return {};
    qp_rds& set = *buffer.refcnt;
    rds_rewind(set);
    // The entries stay in the set while they are copied; empty_buffers clears it at the end of the
    // flush.
    while (!rds_at_end(set)) {
        if (rds_fetch_next(set) != QpResult::kYes) return DbFailure{E_QDM_FILE_IO};
        if (const DbStatus moved = c_buffer_row(transaction, buffer, rds_current_row(set)); !moved) return moved;
    }
    return {};
}

void empty_buffers(dbc_transaction& transaction) {
    for (const auto& buffer : transaction.filled_buffers) {
        if (buffer->actions) rds_reset(*buffer->actions);
        if (buffer->refcnt) rds_clear_one(*buffer->refcnt);
        buffer->filled = false;
    }
    transaction.filled_buffers.clear();
    transaction.unsent_changes = 0;

    // Freeing a cursor may close others.
    const KeepQdmErrno keep;
    auto& states = transaction.cursors;
    const auto is_pending = [](const auto& state) { return state->pending; };
    // Searches from the beginning after each cursor, because a position in the list may no longer
    // be valid once others have closed. The loop ends only if c_free_cursor takes the state off
    // the list or clears its mark.
    for (auto next = std::ranges::find_if(states, is_pending); next != states.end();
         next = std::ranges::find_if(states, is_pending)) {
        c_free_cursor((*next)->cursors.front());
    }
}

/// Whether a driver that answers so has forgotten the request, and keeps none of its actions for later.
bool is_final_refusal(int32_t error) {
    return error != E_QDM_NO_DD && error != E_QDM_CONNECTION_LOST;
}

/// The flush hook hears the start of the first request to a server that is not an audit server, and the end of the
/// flush that made it.
class FlushBracket {
public:
    FlushBracket() = default;
    FlushBracket(const FlushBracket&) = delete;
    ~FlushBracket() {
        if (hook_) hook_(false);
    }

    void open() {
        // Asked for again before each such request, but once a hook has heard the start, further
        // calls do nothing. A flush without such a request tells the hook nothing at its end
        // either.
        if (hook_ || !client_state().flush_hook) return;
        hook_ = client_state().flush_hook;
        hook_(true);
    }

private:
    std::function<void(bool)> hook_;  // the hook that heard the start
};

DbStatus send_buffers(dbc_transaction& transaction, FlushBracket& bracket) {
    // The counters of all buffers are moved before the first request, so a failure here means that
    // nothing has been sent. It still loses changes, because the flush empties the buffers
    // afterwards.
    for (const auto& buffer : transaction.filled_buffers) {
        const DbStatus moved = c_move_pending_rows(transaction, *buffer);
        if (moved) continue;
        transaction.lost_changes = true;
        return moved;
    }
    bool sent_any = false;
    // The audit servers get their actions after all the others have taken theirs.
    for (const bool audit : {false, true}) {
        for (dbc_session* session : transaction.sessions) {
            if (session->server->is_audit() != audit || !c_has_update_actions(*session)) continue;
            if (!audit) bracket.open();
            const DbStatus sent = c_exe_update(*session);
            if (!sent) {
                // A single change that the first server finally refuses loses nothing else, and
                // the transaction can go on without it. With two unsent changes, an earlier server
                // that has taken its part, or a lost connection, it is unknown or untrue that just
                // the refused change is missing. An earlier true stays.
                transaction.lost_changes |=
                    sent_any || transaction.unsent_changes > 1 || !is_final_refusal(sent.error());
                return sent;
            }
            sent_any = true;
        }
    }
    return {};
}

RefcountAction counter_action(uint32_t flags, ActionFlag counter) {
    if ((flags & counter) == 0) return RefcountAction::kNone;
    const bool up = (flags & kCounterIncrement) != 0;
    const bool down = (flags & kCounterDecrement) != 0;
    // Both directions together mean a reset: kDeleteCounter with increment and decrement resets
    // the delete counter and leaves the update counter alone. A counter without a direction does
    // nothing.
    if (up && down) return RefcountAction::kReset;
    return up ? RefcountAction::kIncrement : down ? RefcountAction::kDecrement : RefcountAction::kNone;
}

}  // namespace

namespace {

// Read once, and again after the process's state is forgotten.
std::optional<bool>& always_flush_setting() {
    static std::optional<bool>& on = forgettable(*new std::optional<bool>);
    return on;
}

}  // namespace

bool c_always_flush() {
    std::optional<bool>& on = always_flush_setting();
    // A variable that is absent or not a number counts as 0, which is off; any other number than 0
    // is on.
    if (!on) on = parse_integer<int>(trim(al_getenv("QDM_ALWAYS_FLUSH").value_or(""))).value_or(0) != 0;
    return *on;
}

void c_set_always_flush(bool on) {
    // Gives the setting a value, so c_always_flush does not look at the environment while that
    // value stands.
    always_flush_setting() = on;
}

DbStatus c_buffer_update(dbc_cursor& cursor, ActionCode code, uint32_t flags, ConstRow row, Flush when) {
    return c_buffer_update(cursor, code, flags, {}, row, when);
}

DbStatus c_buffer_update(dbc_cursor& cursor, ActionCode code, uint32_t flags, ConstRow old_row, ConstRow new_row,
                         Flush when) {
    dbc_transaction& transaction = *cursor.state->transaction;
    dbc_update_buffer& buffer = *cursor.state->update;
    // A change that goes alone has the earlier ones flushed before it. The flush at the end then
    // carries this change and any counters of its row, and a failure of the earlier ones returns
    // before it is buffered.
    const bool alone = when == Flush::kNow || (flags & kFlushMask) != 0;
    if (alone) {
        if (const DbStatus flushed = c_flush_updates(transaction); !flushed) return flushed;
    }

    // Listed before anything is appended, so that a buffer left half filled by a failure is still
    // emptied by the next flush or discard.
    note_filled(*cursor.state);
    // The counters are looked up by the key that the row has in the database, which is the old
    // row's if the key changes.
    DbStatus buffered = move_counters_of_row(transaction, buffer, old_row.empty() ? new_row : old_row);
    // The old row of an update that the driver cascades goes without flags; the driver takes them from the new one.
    const uint32_t old_row_flags = code == kActionComplexUpdate ? 0 : flags;
    if (buffered && !old_row.empty()) {
        buffered = append_action(transaction, buffer, kActionOldRow, old_row_flags, old_row);
    }
    if (buffered) buffered = append_action(transaction, buffer, code, flags, new_row);
    if (!buffered) return buffered;
    return alone || c_always_flush() ? c_flush_updates(transaction) : DbStatus();
}

DbStatus c_refcnt_row(dbc_cursor& cursor, ConstRow row, uint32_t flags) {
    const qpd_table& table = cursor.table();
    // The counter set is keyed by the primary key, so a table without that index cannot use it.
    if (!qpd_find_index(table, kPrimaryIndex)) {
        return c_failure(E_QDM_ILLEGAL_STATE, "NO KEY-DESC", "No keydescription available");
    }
    dbc_update_buffer& buffer = *cursor.state->update;
    if (!buffer.refcnt) buffer.refcnt = rds_open_refcount_actions(table);
    if (!buffer.refcnt) return DbFailure{E_QDM_MEMORY};
    note_filled(*cursor.state);
    // The direction flags are shared: with both counters named and kCounterIncrement, both go up.
    const RefcountActions actions{counter_action(flags, kDeleteCounter), counter_action(flags, kUpdateCounter)};
    if (!rds_insert_index(*buffer.refcnt, counter_entry(table, row), actions)) return DbFailure{E_QDM_FILE_IO};
    return (flags & kFlushMask) != 0 ? c_flush_updates(*cursor.state->transaction) : DbStatus();
}

DbStatus c_flush_updates(dbc_transaction& transaction) {
    if (!c_transaction_has_pending(transaction)) return {};
    FlushBracket bracket;
    const DbStatus result = send_buffers(transaction, bracket);
    // Runs after a failure too, so the refused actions are not sent again by the next flush. The
    // hook hears the end after this, when `bracket` goes out of scope.
    empty_buffers(transaction);
    return result;
}

DbStatus c_flush_before(dbc_transaction& transaction, DriverWork work, int command, uint32_t flags) {
    switch (work) {
        case DriverWork::kRead: return c_flush_updates(transaction);
        case DriverWork::kTableCommand:
            return command == T_CLTBL || command == T_NRROWS ? c_flush_updates(transaction) : DbStatus();
        case DriverWork::kRowCommand: {
            // A changing command in this range joins the buffer itself unless it asks for a flush,
            // so it keeps its order without one. Other commands that do not read go straight to
            // the driver, which must have the earlier changes by then. The range test depends on
            // the numeric order of the commands.
            const bool reads = (row_command_word(command) & kCommandReads) != 0;
            const bool retried_change = command >= DB_DELETE_INTERNAL && command <= DB_UPDATE_INTERNAL;
            const bool buffered = retried_change && (flags & kFlushMask) == 0;
            return reads || buffered ? DbStatus() : c_flush_updates(transaction);
        }
    }
    return {};
}

int c_before_statement(int32_t trans_id) {
    // The same as c_flush_before() for a read, taken straight, since a statement of a scan comes with each set.
    const dbc_transaction* const started = c_lookup_transaction(trans_id);
    // An unknown or ended id does not stop here but goes on to c_find_transaction, which reports
    // it, and the answer is -1.
    if (started && started->started && !c_transaction_has_pending(*started)) return 0;
    dbc_transaction* const transaction = c_find_transaction(trans_id);
    return transaction ? qdm_report(c_flush_updates(*transaction)) : -1;
}

DbStatus c_flush_before_commit(dbc_transaction& transaction) {
    // Fails even with empty buffers, as the lost changes are no longer in them. The Round turns
    // this into an abort, and its discard clears the mark.
    if (transaction.lost_changes) return DbFailure{E_QDM_TRANSACTION_ABORTED};
    if (const DbStatus flushed = c_flush_updates(transaction); !flushed) return flushed;
    // Safe to restart here, because the flush has left no numbered action in the buffers.
    transaction.action_seqnr = 1;
    return {};
}

// Drops what the client still holds. Changes that a server has already taken are undone by the
// abort that a Round sends after this.
void c_discard_update_buffers(dbc_transaction& transaction) {
    empty_buffers(transaction);
    transaction.action_seqnr = 1;
    transaction.lost_changes = false;
}

}  // namespace tarv
