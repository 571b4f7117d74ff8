/*
 * Collects lock events in memory while a transaction runs, and decides at its end whether they are
 * worth writing. Readings with a delayed lock, and the physical locks that follow, hang on the
 * row's `dlock_entry`; inserts and waits go into the table's `lock_log`. `lock_log_physical`
 * raises `wait_pending`, and `lock_log_wait` lowers it once the request has been answered, so the
 * lock must be noted before its wait.
 */
#include "db/client/lock_log.h"

#include <new>
#include <optional>

#include "db/client/client.h"
#include "db/client/lock_log_file.h"
#include "db/client/request_trace.h"
#include "db/client/resources.h"
#include "db/client/row_printing.h"
#include "db/client/transactions.h"
#include "memory/allocator.h"

namespace tarv {
namespace {

LockEvent new_event(TimeStamp time, std::string key = {}) {
    // One count serves the whole process, so the numbers also order events of different
    // transactions.
    static uint32_t sequence = 0;
    return {time, ++sequence, client_host().position_text(), std::move(key)};
}

bool reaches_threshold(TimeStamp start, TimeStamp end) {
    // The nanosecond part may be negative and then corrects the seconds: from 10 s 900000000 ns to
    // 12 s 100000000 ns is 2000 - 800 = 1200 ms. A time equal to the threshold reaches it.
    const int64_t milliseconds = (end.seconds - start.seconds) * 1000 + (end.nanoseconds - start.nanoseconds) / 1000000;
    return milliseconds >= db_resources().log_locking_threshold;
}

/// The row that was locked first decides.
bool lock_log_held_too_long(const dlock_header* locks, TimeStamp end) {
    // Empty until an entry with a record is met, which tells "none seen" from "seen, but not held
    // long enough". After that the remaining entries are passed over.
    std::optional<bool> held;
    if (!locks) return false;
    locks->for_each_entry([&](const dlock_entry& entry) {
        if (held || !entry.log) return;
        const lock_log_record& record = *entry.log;
        // One of the two is set, since both callers of `new_record` fill in an event at once. The
        // earlier, delayed reading is preferred.
        held = reaches_threshold((record.delayed ? record.delayed : record.physical)->time, end);
    });
    return held.value_or(false);
}

/// A record of no reading yet, or null when the pool has no room.
lock_log_record* new_record(dbc_session_table& table, dlock_entry& entry) {
    void* const bytes = mal_allocater(sizeof(lock_log_record), kMalById | kMalHeader | kMalZero,
                                      table.session->transaction->dlock_pool);
    if (!bytes) return nullptr;
    auto* const record = new (bytes) lock_log_record{};
    // Put in front, so that `entry.log` is the latest reading of the row.
    record->next = entry.log;
    entry.log = record;
    return record;
}

// A table with no noted wait does not qualify. An insert with a wait does if it is old enough, or
// if the transaction failed and the version is above 1. Any other wait needs a threshold of zero
// or a row that was held too long.
bool qualifies(const dbc_session_table& table, TimeStamp end, int32_t error) {
    const bool failed = error != 0 && db_resources().log_locking_version > 1;
    bool waited = false;
    for (const lock_log_table_record& record : table.lock_log.records) {
        if (record.waits.empty()) continue;
        if (record.insert && (failed || reaches_threshold(record.insert->time, end))) return true;
        waited = true;
    }
    return waited && (db_resources().log_locking_threshold == 0 || lock_log_held_too_long(table.locks, end));
}

}  // namespace

bool lock_log_active() {
    // The debug flag overrides the time window; without it, a start of 0 means no logging. Both
    // ends of the window belong to it.
    if (qdm_debugging(kQdmDebugLockLog)) return true;
    const DbResources& settings = db_resources();
    if (settings.log_locking_start == 0) return false;
    const int64_t now = al_now();
    return settings.log_locking_start <= now && now <= settings.log_locking_end;
}

void dlock_add_entry(dbc_session_table& table, dlock_entry& entry) {
    if (lock_log_record* const record = new_record(table, entry)) {
        record->delayed = new_event(al_stamp(), c_format_key(*table.entry.table, table.locks->row_of(entry)));
    }
}

void lock_log_physical(dbc_cursor& cursor, ConstRow row, TimeStamp asked) {
    // A row of a table that has no delayed locks carries no id worth reading.
    const dlock_header* const locks = cursor.session_table->locks;
    if (!locks || !locks->has_entries()) return;
    const int32_t id = c_row_dlock_id(cursor.table(), row);
    if (id < 0) {
        log_mesg("locklog", 0, "get dlock_id failed (id = %d, cursor = %p)", id, address(cursor));
        return;
    }
    dlock_entry* const entry = locks->find(id);
    if (!entry) return;
    // An entry may have no record, as when the pool had no room at the reading. It is given one
    // here, which then holds a physical lock without a delayed one.
    lock_log_record* const record = entry->log ? entry->log : new_record(*cursor.session_table, *entry);
    // A repeated lock returns before `wait_pending` is raised, so it causes no wait record of its
    // own.
    if (!record || record->physical) return;
    record->physical = new_event(asked, c_format_key(cursor.table(), row));
    cursor.session_table->lock_log.wait_pending = true;
}

void lock_log_insert(dbc_cursor& cursor, ConstRow row) {
    if (db_resources().log_locking_version <= 1) return;
    // An insert locks no row that was read: it leaves the table's wait mark to the physical locks.
    cursor.session_table->lock_log.records.push_back({new_event(al_stamp(), c_format_key(cursor.table(), row)), {}});
}

void lock_log_wait(dbc_session_table& table, TimeStamp started, int32_t error) {
    const dbc_transaction& transaction = *table.session->transaction;
    const UpdateError& detail = transaction.update_error;
    // The transaction's error detail may concern another table; its text is taken only if the
    // table names agree.
    const bool explained = error == E_QDM_BUFFERED_UPDATE && detail.table == table.entry.table->name;
    TableLockLog& log = table.lock_log;
    // A wait needs a record to hang on. Without an insert so far, that is one whose `insert` stays
    // empty; otherwise the wait joins the latest insert.
    if (log.records.empty()) log.records.emplace_back();
    log.records.back().waits.push_back(
        {new_event(al_stamp()), started, c_detailed_error(transaction, error), explained ? detail.extra : ""});
    log.wait_pending = false;
}

void lock_log_locked_read(dbc_cursor& cursor, ConstRow row, TimeStamp started, int32_t error) {
    // This may raise the mark that the next line tests.
    lock_log_physical(cursor, row, started);
    if (cursor.session_table->lock_log.wait_pending) lock_log_wait(*cursor.session_table, started, error);
}

void lock_log_update_waits(dbc_session& session, TimeStamp started, int32_t error) {
    for (const auto& table : session.tables) {
        if (table->lock_log.wait_pending) lock_log_wait(*table, started, error);
    }
}

void lock_log_transaction_end(dbc_transaction& transaction, TransactionEnd how, int32_t error) {
    // Made once before the loop, so that the sessions written share one end time and sequence
    // number.
    const LockEvent end = new_event(al_stamp());
    const auto is_of_interest = [&](const auto& table) { return qualifies(*table, end.time, error); };
    bool writing = false;
    for (dbc_session* session : transaction.sessions) {
        writing = writing || std::ranges::any_of(session->tables, is_of_interest);
        if (writing && !session->tables.empty()) lock_log_write_session(*session, end, how, error);
        // Sessions that are not written are cleared as well, so that no old wait or raised mark
        // reaches the next transaction.
        for (const auto& table : session->tables) table->lock_log = {};
    }
}

}  // namespace tarv
