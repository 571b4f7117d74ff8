#include "db/client/find_commands.h"

#include <algorithm>

#include "db/client/client.h"
#include "db/client/delayed_locks.h"
#include "db/client/failures.h"
#include "db/client/find_statements.h"
#include "db/client/lock_log.h"
#include "db/client/resources.h"
#include "db/client/table_requests.h"
#include "db/client/update_buffer.h"
#include "db/dictionary/keys.h"
#include "util/bytes.h"

namespace tarv {
namespace {

constexpr int kErrorBudget = 10;

/// In the order of their command codes.
enum class Find { kFirst, kLast, kNext, kPrevious, kGreater, kAtLeast, kEqual, kCurrent, kLess, kAtMost };

struct FindCommand {
    Find find;
    std::optional<LockMode> lock;
};

std::optional<FindCommand> decode_command(int code) {
    if (code >= DB_FIRST && code <= DB_LE_LOCKED) {
        const bool locked = (code - DB_FIRST) % 2 == 1;
        return FindCommand{Find((code - DB_FIRST) / 2), locked ? std::optional(LockMode::kLocked) : std::nullopt};
    }
    if (code >= DB_FIRST_DELAYED && code <= DB_LE_DELAYED) {
        return FindCommand{Find(code - DB_FIRST_DELAYED), LockMode::kDelayed};
    }
    if (code >= DB_FIRST_INTERNAL && code <= DB_LE_INTERNAL) return FindCommand{Find(code - DB_FIRST_INTERNAL), {}};
    return std::nullopt;
}

struct FindPlan {
    FindQuery query;
    Direction direction;
    int32_t no_row;  // what the caller is told when there is none
};

FindPlan plan_of(Find find, bool duplicates) {
    using enum FindQuery;
    constexpr Direction kUp = Direction::kForward;
    constexpr Direction kDown = Direction::kBackward;
    static constexpr FindPlan kPlans[] = {
        {kAtLeast, kUp, E_QDM_END_OF_FILE},
        {kAtMost, kDown, E_QDM_END_OF_FILE},
        {kGreater, kUp, E_QDM_END_OF_FILE},
        {kLess, kDown, E_QDM_END_OF_FILE},
        {kGreater, kUp, E_QDM_NO_RECORD},
        {kAtLeast, kUp, E_QDM_NO_RECORD},
        {kEqual, Direction::kNone, E_QDM_NO_RECORD},
        {kCurrent, Direction::kNone, E_QDM_NO_CURRENT},
        {kLess, kDown, E_QDM_NO_RECORD},
        {kAtMost, kDown, E_QDM_NO_RECORD},
    };
    FindPlan plan = kPlans[static_cast<size_t>(find)];
    // A step along an index with duplicates has queries of its own.
    if (duplicates && find == Find::kNext) plan.query = kNext;
    if (duplicates && find == Find::kPrevious) plan.query = kPrevious;
    return plan;
}

/// As the environment that the client logged on in says; a setting of 0 or less counts as 1.
int32_t rows_per_set() {
    return std::max(db_resources().ssts_set_rows, 1);
}

DbResult<const qpd_index*> current_index(const dbc_cursor& cursor) {
    dbc_cursor_state& state = *cursor.state;
    const qpd_table& table = cursor.table();
    if (state.key_index_table == &table && state.key_index->nr == state.key_number) return state.key_index;
    const qpd_index* const index = qpd_find_index(table, state.key_number);
    if (!index || (index->dupl && !qpd_find_index(table, kPrimaryIndex))) {
        return c_failure(E_QDM_ILLEGAL_STATE, "Key desc", "Get key desription failed");
    }
    state.key_index = index;
    state.key_index_table = &table;
    return index;
}

/// The primary key tells apart the rows that an index with duplicates holds under one key.
ColumnList tie_breaker(const qpd_table& table, const qpd_index& index) {
    return index.dupl ? qpd_index_parts(table, kPrimaryIndex) : ColumnList();
}

/// Writes the key over the list as qpd_append_key appends it, from `at` on; returns where it ends, or null when it
/// would pass `end`.
char* overwrite_key(char* at, const char* end, ConstRow row, ColumnList list) {
    for (const qpd_column* column : list) {
        if (column->combined()) {
            at = overwrite_key(at, end, row, column->children);
            if (!at) return nullptr;
            continue;
        }
        const size_t size = column->size;
        if (size > static_cast<size_t>(end - at)) return nullptr;
        if (column->offset + size <= row.size()) {
            move_bytes(at, row.data() + column->offset, size);
        } else {
            std::fill_n(at, size, '\0');
        }
        at += size;
    }
    return at;
}

/// The key of the row that a step along the index starts from. One saved on the same index has its length, as a
/// cursor's table stays the same, and is written over where it lies, as each row that a step reads saves its key.
void save_position(dbc_position& position, const qpd_table& table, const qpd_index& index, ConstRow row) {
    std::string& key = position.key;
    if (position.key_index == index.nr) {
        const char* const end = key.data() + key.size();
        char* at = overwrite_key(key.data(), end, row, index.parts);
        if (at && index.dupl) at = overwrite_key(at, end, row, tie_breaker(table, index));
        if (at == end) return;
    }
    key.clear();
    qpd_append_key(key, row, index.parts);
    if (index.dupl) qpd_append_key(key, row, tie_breaker(table, index));
    position.key_index = index.nr;
}

/// A cursor can have a position that was never saved, when its caller ignored that there was no row, or one saved on
/// another index. A key saved on this one has its length, as a cursor's table stays the same.
void restore_key(Row row, const dbc_position& position, const qpd_table& table, const qpd_index& index) {
    if (position.key_index != index.nr) return;
    const ConstRow rest = qpd_row_from_key(row, position.key, index.parts);
    if (index.dupl) qpd_row_from_key(row, rest, tie_breaker(table, index));
}

DbStatus c_ssts_close_slot(StatementSlot& slot) {
    slot.error = 0;
    return std::exchange(slot.executed, false) ? qdm_status(slot.statement->break_off()) : DbStatus();
}

/// One find command that is answered by a query.
class Search {
public:
    Search(dbc_cursor& cursor, Row row, const qpd_index& index, bool locking)
        : cursor_(cursor),
          table_(cursor.table()),
          position_(cursor.state->position),
          index_(index),
          row_(row),
          locking_(locking && !cursor.session_table->locked) {
        position_.receiver.aim_at(table_, row);
    }

    /// Without a row the error is E_QDM_NO_RECORD.
    DbStatus c_ssts_find(Find find) {
        // Most steps take the next row of the set at hand, and need no start.
        if (!continues_set(find)) {
            if (const DbStatus started = start(find); !started) return started;
        }
        DbStatus fetched;
        while ((fetched = c_ssts_fetch())) {
            if (!locking_) return {};
            const DbStatus locked = c_read_by_primary_key(cursor_, READ_EQ_LOCK, row_);
            if (locked) return locked;
            if (locked.error() != E_QDM_NO_RECORD) {
                static_cast<void>(c_ssts_close_slot(slot()));  // the read's failure is the one to report
                return locked;
            }
            if (const DbStatus passed = pass_vanished_row(); !passed) return passed;
        }
        return fetched;
    }

private:
    StatementSlot& slot() { return position_.slots[position_.slot]; }

    /// Executes the find's query anew: a step within the set at hand needs none, and a vanished row's step starts only
    /// once its set has no row left.
    DbStatus start(Find find) {
        const FindPlan plan = plan_of(find, index_.dupl);
        const bool steps = find == Find::kNext || find == Find::kPrevious;
        if (steps || find == Find::kCurrent) c_ssts_restore_position();
        if (find == Find::kFirst || find == Find::kLast) {
            const DbStatus limited =
                c_ssts_limit_key(index_, row_, find == Find::kFirst ? KeyLimit::kLowest : KeyLimit::kHighest);
            if (!limited) return limited;
        }
        position_.direction = plan.direction;
        position_.slot = static_cast<size_t>(plan.query);
        if (const DbStatus prepared = prepare(plan.query); !prepared) return prepared;
        return execute();
    }

    /// Whether the step takes the next row of the set that the last one read from.
    bool continues_set(Find find) {
        if (find != Find::kNext && find != Find::kPrevious) return false;
        const StatementSlot& last = slot();
        return position_.direction == plan_of(find, index_.dupl).direction && last.index == index_.nr &&
               last.executed && last.budget > 0 && last.rows_left > 0 && last.error != E_QDM_LOCKED;
    }

    void c_ssts_restore_position() {
        restore_key(row_, position_, table_, index_);
        c_set_row_dlock_id(table_, row_, position_.dlock_id);
    }

    DbStatus prepare(FindQuery query) {
        if (slot().statement && slot().index == index_.nr) return c_ssts_close_slot(slot());
        slot() = {};
        slot().index = index_.nr;
        DbResult<std::unique_ptr<ClientStatement>> parsed =
            c_parse_statement(c_ssts_statement_text(table_, index_, query, rows_per_set()),
                              cursor_.state->transaction->trans_id, StatementPurpose::kFind, position_.receiver);
        if (!parsed) return parsed.status();
        slot().statement = std::move(*parsed);
        slot().parameters = c_ssts_parameters(table_, index_, query);
        return {};
    }

    DbStatus execute() {
        StatementSlot& own = slot();
        if (const DbStatus bound = c_bind_columns(*own.statement, 1, own.parameters, row_); !bound) return bound;
        if (own.statement->exec(cursor_.state->compnr) != 0) return qdm_failure();
        own.executed = true;
        own.budget = kErrorBudget;
        own.rows_left = rows_per_set();
        return {};
    }

    /// A set that has ended, or failed, tells so again until its budget is spent.
    DbStatus c_ssts_fetch() {
        StatementSlot& own = slot();
        if (own.error != 0) {
            --own.budget;
            return DbFailure{own.error};
        }
        --own.rows_left;
        if (own.statement->fetch() == 0) return {};
        own.error = qdm_errno == 0 || qdm_errno == E_QDM_END_OF_FILE ? E_QDM_NO_RECORD : qdm_errno;
        return DbFailure{own.error};
    }

    /// The end of a set is not the end of the table.
    DbStatus pass_vanished_row() {
        qdm_errno = 0;  // the vanished row's failure is not left for the messages of the next read
        if (slot().rows_left > 0 || position_.direction == Direction::kNone) return {};
        save_position(position_, table_, index_, row_);
        return start(position_.direction == Direction::kForward ? Find::kNext : Find::kPrevious);
    }

    dbc_cursor& cursor_;
    const qpd_table& table_;
    dbc_position& position_;
    const qpd_index& index_;
    Row row_;
    bool locking_;
};

/// The position must never keep the id of another row than its own, which a later change would then hit.
void take_without_lock(dbc_cursor& cursor, Row row) {
    int32_t& id = cursor.state->position.dlock_id;
    if (id != 0 && dlock_find_by_key(cursor, row) != id) id = 0;
    c_set_row_dlock_id(cursor.table(), row, 0);
}

/// The index that the row was read by. A read by the primary key tells its own failures before it reads.
DbResult<const qpd_index*> read_row(dbc_cursor& cursor, Row row, Find find, bool locking) {
    if (find == Find::kEqual && cursor.state->key_number == kPrimaryIndex) {
        cursor.state->position.direction = Direction::kNone;
        const DbStatus read = c_read_by_primary_key(cursor, locking ? READ_EQ_LOCK : READ_EQ, row);
        if (!read) return DbFailure{read.error()};
        return qpd_find_index(cursor.table(), kPrimaryIndex);
    }
    const DbResult<const qpd_index*> index = current_index(cursor);
    if (!index) return index;
    const DbStatus found = Search(cursor, row, **index, locking).c_ssts_find(find);
    if (!found) return DbFailure{found.error()};
    return index;
}

}  // namespace

DbStatus c_find_row(dbc_cursor& cursor, Row row, int command) {
    const std::optional<FindCommand> decoded = decode_command(command);
    if (!decoded) return c_failure(E_QDM_ILLEGAL_STATE, "Illegal q_type", "Qtype (d) %d (o) %o\n", command, command);
    const auto [find, lock] = *decoded;
    const bool logging = lock == LockMode::kLocked && cursor.state->transaction->lock_logging;
    const TimeStamp started = logging ? al_stamp() : TimeStamp();

    const DbResult<const qpd_index*> read = read_row(cursor, row, find, lock == LockMode::kLocked);
    if (!read) {
        if (read.error() == E_QDM_NO_RECORD) return DbFailure{plan_of(find, false).no_row};
        // The cursor stands on a row that it may not see, and can step past it.
        if (read.error() == E_QDM_PERMISSION) {
            take_without_lock(cursor, row);
            static_cast<void>(c_ssts_save_keys(cursor, row));
        }
        return read.status();
    }
    if (lock) {
        if (const DbStatus put = dlock_put_or_replace(cursor, row, *lock); !put) return put;
    } else {
        take_without_lock(cursor, row);
    }
    if (logging) lock_log_locked_read(cursor, row, started, 0);
    save_position(cursor.state->position, cursor.table(), **read, row);
    return {};
}

DbStatus c_read_by_primary_key(dbc_cursor& cursor, ReadKind kind, Row row) {
    if (const DbStatus flushed = c_flush_before(*cursor.state->transaction, DriverWork::kRead); !flushed) {
        return flushed;
    }
    if (!qpd_find_index(cursor.table(), kPrimaryIndex)) {
        return c_failure(E_QDM_ILLEGAL_STATE, "Key description", "Get key description failed");
    }
    return c_exe_row_cntr(*cursor.state->read_cursor, kind, row);
}

DbStatus c_ssts_save_keys(dbc_cursor& cursor, ConstRow row) {
    const DbResult<const qpd_index*> index = current_index(cursor);
    if (!index) return index.status();
    save_position(cursor.state->position, cursor.table(), **index, row);
    return {};
}

// Every slot is closed; the last failure is told.
int c_break_table_statements(dbc_session_table& table) {
    DbStatus result;
    for (dbc_cursor* cursor : table.active) {
        for (StatementSlot& slot : cursor->state->position.slots) {
            if (const DbStatus closed = c_ssts_close_slot(slot); !closed) result = closed;
        }
    }
    return qdm_report(result);
}

}  // namespace tarv
