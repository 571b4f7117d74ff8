#include "driver/oracle/cursors.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/table.h"
#include "driver/framework/sql/generator.h"
#include "driver/framework/sql/iteration.h"
#include "driver/oracle/fatal_sql.h"
#include "driver/oracle/hints.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/values.h"
#include "env/time/clock.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr size_t kManyBinds = 256;
constexpr int32_t kRowShareLock = 3;

/// What the layer keeps of a cursor.
struct CursorState final : LayerData {
    ora_statement* statement = nullptr;  // none while detached
    bool detached = false;
    bool in_break = false;
    bool exhausted = false;
    bool b_names = false;
    int32_t rows_in_buffer = 0, current_row = 0;
    int32_t held_back = 0;        // rows of an INSERT buffered so far
    std::vector<uint16_t> codes;  // each output's return codes, row by row
    std::vector<uint16_t> output_lengths;

    // The SELECT ... FOR UPDATE that locks the rows of an UPDATE or DELETE first.
    std::unique_ptr<qdb_array_spec> lock_output;
    std::unique_ptr<dbs_sql_request> lock_request;
    std::unique_ptr<dbs_sql_cursor> lock_child;
};

CursorState& state_of(const dbs_sql_cursor& cursor) {
    return static_cast<CursorState&>(*cursor.layer_data);
}

ora_session& session_of(const dbs_sql_cursor& cursor) {
    return static_cast<ora_session&>(*cursor.session().layer_data);
}

void* address(const dbs_sql_cursor& cursor) {
    return const_cast<dbs_sql_cursor*>(&cursor);
}

/// The cursor's state as the reports of misuse show it: 0x01 opened, 0x04 executed, 0x10 exhausted, 0x20 detached,
/// 0x40 broken.
uint32_t state_bits(const dbs_sql_cursor& cursor) {
    if (!cursor.layer_data) return 0;
    const CursorState& state = state_of(cursor);
    return 0x01 | (cursor.executed ? 0x04 : 0) | (state.exhausted ? 0x10 : 0) | (state.detached ? 0x20 : 0) |
           (state.in_break ? 0x40 : 0);
}

/// A cursor that is not in the state that `operation` needs.
int misused(const dbs_sql_cursor& cursor, const char* trace, const char* operation) {
    dbs_log_trace("%s", trace);
    return dbs_internal_error(Condition::kIllegal, {Address{&cursor}, Octal{state_bits(cursor)}, operation});
}

int report_statement(const dbs_sql_cursor& cursor) {
    ora_log_fatal_sql(cursor.sql);
    return dbs_mesg_flush();
}

void break_list_remove(ora_session& session, ora_statement& statement) {
    if (!(statement.flags & kOraOnBreakList)) return;
    session.break_list.erase(statement.on_list);
    statement.flags &= static_cast<uint8_t>(~kOraOnBreakList);
    dbs_log_trace("\nCursor %p removed from break list [%zu].", static_cast<void*>(&statement),
                  session.break_list.size());
}

void break_list_put(ora_session& session, ora_statement& statement) {
    session.break_list.push_front(&statement);
    statement.on_list = session.break_list.begin();
    statement.flags |= kOraOnBreakList;
    dbs_log_trace("\nCursor %p put in break list [%zu].", static_cast<void*>(&statement), session.break_list.size());
}

const char* name_of(const ValueDescription& value) {
    return value.column ? value.column->name.c_str() : "Special";
}

int bind_list(dbs_sql_cursor& cursor, std::span<const qdb_var> list, const qdb_buffers& buffers, int& number) {
    CursorState& state = state_of(cursor);
    for (size_t i = 0; i < list.size(); ++i) {
        const qdb_buffer& buffer = buffers.entries[i];
        if (list[i].column && list[i].type() == ValueType::kBlob) {
            // The generator writes no marker for it: the value travels apart.
            dbs_log_trace("\nora_bind   %p : nr %d, ext_type %d: Skipped (BLOB column)", address(cursor), number,
                          buffer.db.type);
            continue;
        }
        if (ora_bind(*state.statement, session_of(cursor), number, buffer.data, buffer.db.size,
                     static_cast<uint16_t>(buffer.db.type), state.b_names, static_cast<int16_t*>(buffer.indicators),
                     static_cast<uint16_t*>(buffer.lengths)) != 0) {
            dbs_mesg_printf("\nError during bind nr %d col %s.", number, name_of(list[i]));
            return report_statement(cursor);
        }
        ++number;
    }
    return 0;
}

int define_list(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    const qdb_buffers& buffers = cursor.output_buffers;
    const size_t rows = static_cast<size_t>(buffers.rows);
    state.codes.assign(buffers.entries.size() * rows, 0);
    for (size_t i = 0; i < buffers.entries.size(); ++i) {
        const qdb_buffer& buffer = buffers.entries[i];
        if (ora_define(*state.statement, session_of(cursor), static_cast<int>(i) + 1, buffer.data, buffer.db.size,
                       static_cast<uint16_t>(buffer.db.type), static_cast<uint16_t*>(buffer.lengths),
                       state.codes.data() + i * rows) != 0) {
            dbs_mesg_printf("\nError during define nr %zu col %s.", i + 1, name_of(cursor.outputs()[i]));
            return report_statement(cursor);
        }
    }
    return 0;
}

int prepare_cursor(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    dbs_log_trace("\noracle_prepare_cursor: sql_cursor %p, ora_cursor %p", address(cursor),
                  static_cast<void*>(state.statement));
    ora_session& session = session_of(cursor);
    {
        const ProfiledCall profiled("parse", cursor.session().name, cursor.sql);
        dbs_errno = ora_parse(*state.statement, session, cursor.sql);
    }
    state.statement->flags &= static_cast<uint8_t>(~kOraHasResult);
    if (dbs_errno != 0) {
        if (dbs_errno > kNativeErrorBase) return report_statement(cursor);
        return -1;
    }
    int number = 1;
    if (cursor.has(kPlanHasValues) && bind_list(cursor, cursor.values(), cursor.value_buffers, number) < 0) return -1;
    if (cursor.has(kPlanHasBinds) && bind_list(cursor, cursor.binds(), cursor.bind_buffers, number) < 0) return -1;
    if (cursor.has(kPlanHasOutput) && define_list(cursor) < 0) return -1;
    dbs_log_trace("\noracle_prepare_cursor done.");
    return 0;
}

/// Gives the cursor a statement and prepares it; after a failure it has none.
int attach_statement(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    ora_session& session = session_of(cursor);
    state.statement = ora_get_statement(session);
    if (!state.statement) return -1;
    state.statement->owner = &cursor;
    if (prepare_cursor(cursor) == 0) return 0;
    const KeepErrno keep;
    ora_release_statement(*state.statement, session);
    state.statement = nullptr;
    return -1;
}

int open_explicit_locking(dbs_sql_cursor& cursor) {
    const dbs_sql_request& request = cursor.request;
    dbs_log_trace("\nopen_explicit_locking type %d", static_cast<int>(request.kind));
    if (request.kind != StatementKind::kUpdate && request.kind != StatementKind::kDelete) {
        return dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(request.kind)});
    }
    CursorState& state = state_of(cursor);
    const dbs_column& first = request.dd->columns.front();
    state.lock_output = std::make_unique<qdb_array_spec>();
    qdb_output item;
    item.column = &first;
    state.lock_output->entries.push_back(item);
    state.lock_output->array_size = 1;
    state.lock_request = std::make_unique<dbs_sql_request>(dbs_sql_request{
        .kind = StatementKind::kSelect,
        .session = request.session,
        .dd = request.dd,
        .select_flags = kSelectForUpdate,
        .where = request.where,
        .query = request.query,
        .output = state.lock_output.get(),
    });
    state.lock_child = oracle_open_cursor(*state.lock_request);
    if (!state.lock_child) return -1;
    // The child's rows are never delivered: it only locks.
    state.lock_child->skipping = true;
    return 0;
}

bool locks_explicitly(const dbs_sql_request& request) {
    const int32_t init = ora_resources().ora_init;
    return (request.kind == StatementKind::kUpdate && (init & kOraLockBeforeUpdate)) ||
           (request.kind == StatementKind::kDelete && (init & kOraLockBeforeDelete));
}

int table_kind(StatementKind kind) {
    return static_cast<int>(kind);
}

/// The ROW SHARE lock of the table before the first insert of a transaction.
int lock_before_insert(dbs_sql_cursor& cursor, int32_t& timeout) {
    dbs_table* table = nullptr;
    auto& tables = cursor.session().tables;
    if (auto found = tables.find(cursor.request.dd); found != tables.end()) table = &found->second;
    if (!table || table->lock_mode != 0) return 0;
    std::string wait;
    int32_t lock_timeout = timeout;
    if (timeout < 1) {
        wait = "NOWAIT";
    } else if (ora_server_version[0] >= 11) {
        wait = formatted("WAIT %d", timeout);
        lock_timeout = 0;
    }
    const std::string sql =
        formatted("LOCK TABLE %s IN ROW SHARE MODE %s", cursor.request.dd->phys_name.c_str(), wait.c_str());
    if (ora_exec_immediate(session_of(cursor), sql, lock_timeout) != 0) {
        if (dbs_errno == E_QDM_TABLE_LOCKED) dbs_errno = E_QDM_LOCKED;
        return -1;
    }
    table->lock_mode = kRowShareLock;
    return 0;
}

void dump_inputs(const dbs_sql_cursor& cursor, int32_t row) {
    if (!dbs_logging(kDbsLogDbms)) return;
    const auto dump = [&](const char* title, std::span<const qdb_var> list, const qdb_buffers& buffers) {
        if (list.empty()) return;
        const dbs_log_lock lock;
        dbs_log_printf("\n----- %s ----", title);
        for (size_t i = 0; i < list.size(); ++i) {
            const qdb_buffer& buffer = buffers.entries[i];
            dbs_log_printf("\nBind nr %zu : %-10s : %-7s : ", i + 1, name_of(list[i]), dbs_type_name(list[i].type()));
            if (buffer.lengths) dbs_log_printf("len %3d : ", static_cast<uint16_t*>(buffer.lengths)[row]);
            if (static_cast<int16_t*>(buffer.indicators)[row] == -1) {
                dbs_log_printf("[NULL]");
            } else {
                const size_t size =
                    buffer.lengths ? static_cast<uint16_t*>(buffer.lengths)[row] : static_cast<size_t>(buffer.db.size);
                dbs_log_printf("%s", ora_dump_value({buffer.value(row), size}, static_cast<uint16_t>(buffer.db.type),
                                                    list[i].type())
                                         .c_str());
            }
        }
    };
    dump("DBMS Update Input", cursor.values(), cursor.value_buffers);
    dump("DBMS Where Input", cursor.binds(), cursor.bind_buffers);
}

/// The fetched row as the database gave it, with each column's return code other than NULL.
void dump_output(const dbs_sql_cursor& cursor, int32_t row) {
    if (!dbs_logging(kDbsLogDbms)) return;
    const CursorState& state = state_of(cursor);
    const qdb_buffers& buffers = cursor.output_buffers;
    const dbs_log_lock lock;
    dbs_log_printf("\n----- %s ----", "DBMS Output Row");
    for (size_t i = 0; i < buffers.entries.size(); ++i) {
        const qdb_buffer& buffer = buffers.entries[i];
        const ValueDescription& output = cursor.outputs()[i];
        const uint16_t length = static_cast<uint16_t*>(buffer.lengths)[row];
        const uint16_t code = state.codes[i * static_cast<size_t>(buffers.rows) + static_cast<size_t>(row)];
        dbs_log_printf("\nBind nr %zu : %-10s : %-7s : len %3d : ", i + 1, name_of(output),
                       dbs_type_name(output.type()), length);
        if (code == oci::kColumnNull) {
            dbs_log_printf("[NULL]");
            continue;
        }
        dbs_log_printf(
            "%s",
            ora_dump_value({buffer.value(row), length}, static_cast<uint16_t>(buffer.db.type), output.type()).c_str());
        if (code != 0) dbs_log_printf(" [Error ORA-%d]", code);
    }
}

/// Adds each column that came with a failure to the pending message.
void report_fetch_errors(const dbs_sql_cursor& cursor, int32_t rows) {
    const CursorState& state = state_of(cursor);
    const qdb_buffers& buffers = cursor.output_buffers;
    for (int32_t row = 0; row < rows; ++row) {
        for (size_t i = 0; i < buffers.entries.size(); ++i) {
            const uint16_t code = state.codes[i * static_cast<size_t>(buffers.rows) + static_cast<size_t>(row)];
            if (code == 0 || code == oci::kColumnNull) continue;
            const ValueDescription& output = cursor.outputs()[i];
            dbs_mesg_printf("\nBind nr %zu [%d]: %-10s : %-7s : ", i + 1, row, name_of(output),
                            dbs_type_name(output.type()));
            dbs_mesg_printf("[Error ORA-%d]", code);
        }
        if (dbs_logging(kDbsLogRow)) {
            dbs_log_flagged(kDbsLogRow, "\nRow fetched after error");
            dump_output(cursor, row);
        }
    }
}

/// Seconds left before the deadline, 0 without one; -1 with 313 when it has passed.
int32_t seconds_left(const dbs_sql_cursor& cursor) {
    if (cursor.deadline == 0) return 0;
    const int64_t left = cursor.deadline - al_time();
    return left >= 1 ? static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)) : dbs_fail(E_QDM_QUERY_TIMEOUT);
}

int execute_rows(dbs_sql_cursor& cursor, int32_t rows, int32_t timeout, bool flush_only, int32_t& row_count) {
    CursorState& state = state_of(cursor);
    ora_session& session = session_of(cursor);
    uint32_t offset = 0;
    for (;;) {
        int32_t interrupted = E_QDM_LOCKED;
        int32_t t = timeout;
        if (cursor.deadline != 0) {
            const int32_t left = seconds_left(cursor);
            if (left < 0) return -1;
            if (t == 0 || left <= t) {
                t = left;
                interrupted = E_QDM_QUERY_TIMEOUT;
            }
        }
        if (t == 0) interrupted = E_QDM_ILLEGAL_STATE;
        int32_t done = 0;
        const uint32_t iterations = cursor.kind() == StatementKind::kSelect ? 0 : static_cast<uint32_t>(rows) - offset;
        {
            const ProfiledCall profiled("multi_exec", cursor.session().name, cursor.sql);
            dbs_errno = ora_multi_execute(*state.statement, session, t, interrupted, iterations, offset, done);
        }
        state.statement->flags |= kOraHasResult;
        row_count += done;
        if (dbs_errno == E_QDM_DUPLICATE && cursor.kind() == StatementKind::kInsert) {
            // The rows before the failing one are in; the failing one is skipped.
            const uint32_t failing = offset + static_cast<uint32_t>(std::max(done, 0));
            if (static_cast<int32_t>(failing) >= rows - 1) {
                state.held_back = 0;
                if (flush_only) dbs_errno = 0;
                return dbs_errno == 0 ? 0 : -1;
            }
            offset = failing + 1;
            continue;
        }
        if (dbs_errno == 0) return 0;
        if (dbs_errno > kNativeErrorBase) report_statement(cursor);
        return -1;
    }
}

void forget_result(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    state.rows_in_buffer = state.current_row = 0;
    state.exhausted = false;
    cursor.executed = false;
}

int end_of_set(dbs_sql_cursor& cursor) {
    if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kAdvance)) return *result;
    return dbs_fail(E_QDM_END_OF_FILE);
}

int refill(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    int32_t rows = cursor.output_buffers.rows;
    dbs_log_trace("\nFetching %d rows from DBMS.", rows);
    int32_t timeout = 0;
    if (cursor.deadline != 0) {
        timeout = seconds_left(cursor);
        if (timeout < 0) return -1;
    }
    int32_t result = 0;
    {
        const ProfiledCall profiled("multi_fetch", cursor.session().name, cursor.sql);
        result = ora_multi_fetch(*state.statement, session_of(cursor), timeout, rows);
    }
    if (result == kOraEndOfFetch) {
        dbs_log_trace("\nDBMS set exhausted.");
        state.exhausted = true;
        // The library closed the result at its end: a cancel now would be out of sequence.
        state.statement->flags &= static_cast<uint8_t>(~kOraHasResult);
    } else if (result == E_QDM_DIVISION_BY_ZERO || result == E_QDM_CARDINALITY || result == E_QDM_QUERY_TIMEOUT) {
        return dbs_fail(result);
    } else if (result != 0) {
        dbs_errno = result;
        dbs_mesg_printf("\nMulti fetch failed: error %d.", result);
        report_fetch_errors(cursor, rows);
        return report_statement(cursor);
    }
    dbs_log_trace("\nFetched %d rows from DBMS.", rows);
    state.current_row = 0;
    state.rows_in_buffer = rows;
    if (rows == 0) dbs_errno = result == kOraEndOfFetch ? E_QDM_END_OF_FILE : 0;
    return 0;
}

}  // namespace

std::string ora_b_markers(std::string_view sql) {
    std::string text;
    text.reserve(sql.size() + sql.size() / 4);
    char quote = '\0';
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        text += c;
        if (quote != '\0') {
            if (c == quote) quote = '\0';  // a doubled quote closes and opens again
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            text += 'b';
        }
    }
    return text;
}

ora_statement* ora_get_statement(ora_session& session) {
    const size_t retained = static_cast<size_t>(std::max(ora_resources().retained_cursors, 0));
    if (session.break_list.size() > retained) {
        ora_statement* oldest = session.break_list.back();
        break_list_remove(session, *oldest);
        if (oldest->owner && oldest->owner->layer_data) {
            CursorState& owner = state_of(*oldest->owner);
            owner.detached = true;
            owner.statement = nullptr;
        }
        oldest->flags = 0;
        oldest->owner = nullptr;
        return oldest;
    }
    ora_statement& made = session.owned.emplace_back();
    made.self = std::prev(session.owned.end());
    if (const int32_t error = ora_open_cursor(made, session); error != 0) {
        session.owned.erase(made.self);
        dbs_errno = error;
        return nullptr;
    }
    ++session.statements;
    return &made;
}

int ora_release_statement(ora_statement& statement, ora_session& session) {
    break_list_remove(session, statement);
    const int32_t error = ora_close_cursor(statement, session);
    --session.statements;
    session.owned.erase(statement.self);
    if (error == 0) return 0;
    dbs_errno = error;
    if (error > kNativeErrorBase) dbs_mesg_flush();
    return -1;
}

void ora_close_statements(ora_session& session) {
    while (!session.owned.empty()) {
        ora_statement& statement = session.owned.front();
        if (statement.owner && statement.owner->layer_data) {
            CursorState& owner = state_of(*statement.owner);
            owner.detached = true;
            owner.statement = nullptr;
        }
        ora_release_statement(statement, session);
    }
}

std::unique_ptr<dbs_sql_cursor> oracle_open_cursor(dbs_sql_request& request) {
    dbs_log_trace("\noracle_open_cursor ");
    const std::optional<qdb_hints> hints = ora_cursor_hints(request);
    if (!hints) {
        dbs_mesg_flush();
        return nullptr;
    }
    std::unique_ptr<dbs_sql_cursor> cursor = qdb_open_cursor(request, *hints);
    if (!cursor) {
        dbs_mesg_flush();
        return nullptr;
    }
    cursor->layer_data = std::make_unique<CursorState>();
    CursorState& state = state_of(*cursor);
    if (cursor->values().size() + cursor->binds().size() >= kManyBinds) {
        cursor->sql = ora_b_markers(cursor->sql);
        state.b_names = true;
    }
    if (attach_statement(*cursor) < 0) return nullptr;
    ++session_of(*cursor).cursors;
    if (locks_explicitly(request) && open_explicit_locking(*cursor) < 0) {
        const KeepErrno keep;
        oracle_close_cursor(*cursor);
        return nullptr;
    }
    dbs_log_trace("\noracle_open_cursor : id %p", address(*cursor));
    return cursor;
}

int oracle_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) {
    dbs_log_trace("\noracle_exec_cursor %p", address(cursor));
    row_count = 0;
    dbs_errno = 0;
    if (!cursor.layer_data) return misused(cursor, "\nCursor not opened before execute.", "exec");
    CursorState& state = state_of(cursor);
    if (state.lock_child) {
        int32_t locked = 0;
        if (oracle_exec_cursor(*state.lock_child, 0, locked) < 0) return -1;
    }
    if (state.in_break || state.detached) {
        if (state.detached) {
            dbs_log_trace("\nCursor detached: re-opening.");
            if (attach_statement(cursor) < 0) {
                dbs_log_trace("\nRe-open detached cursor failed.");
                return -1;
            }
            state.detached = false;
        } else {
            dbs_log_trace("\nTaking cursor from break list.");
            break_list_remove(session_of(cursor), *state.statement);
        }
        state.in_break = false;
    } else if (state.statement->flags & kOraHasResult && cursor.kind() == StatementKind::kSelect) {
        state.statement->flags &= static_cast<uint8_t>(~kOraHasResult);
        ora_cancel_cursor(*state.statement, session_of(cursor));
    }
    forget_result(cursor);

    const bool flush_only = (mode & kExecuteOnlyHeldBack) != 0;
    const int32_t row = cursor.kind() == StatementKind::kInsert ? state.held_back : 0;
    int32_t rows = cursor.kind() == StatementKind::kSelect ? 0 : flush_only ? row : row + 1;
    bool execute_now = flush_only ? row != 0 : true;
    if (!flush_only) {
        if (cursor.has(kPlanHasValues)) {
            if (dbs_logging(kDbsLogRow)) dbs_log_bind_list(*cursor.request.values, "QPS Input Row");
            if (ora_bind_input_list(cursor.values(), cursor.value_buffers, row) < 0) return -1;
        }
        const bool may_hold = (mode & kExecuteMayHoldBack) && !(mode & (kExecuteNow | kExecuteWithHeldBack));
        if (cursor.kind() == StatementKind::kInsert && may_hold && row < cursor.value_buffers.rows - 1) {
            ++state.held_back;
            execute_now = false;
        }
        if (cursor.has(kPlanHasBinds)) {
            if (qdb_refresh_binds(cursor) < 0) return -1;
            const qdb_var_list* where = cursor.request.query ? &cursor.query_binds : cursor.request.where;
            if (dbs_logging(kDbsLogRow) && where) dbs_log_bind_list(*where, "QPS Input Row");
            if (ora_bind_input_list(cursor.binds(), cursor.bind_buffers, 0) < 0) return -1;
        }
        dump_inputs(cursor, row);
    }
    if (!execute_now) {
        dbs_log_trace(rows > 0 ? "\nRow buffered for array insert." : "\nNo rows in buffer.");
        return 0;
    }
    int32_t timeout = 0;
    if (cursor.kind() != StatementKind::kSelect) {
        timeout = ora_timeout_by_kind(table_kind(cursor.kind()));
        if (timeout < 0) return -1;
    }
    if (cursor.kind() == StatementKind::kInsert && (ora_resources().ora_init & kOraLockBeforeInsert) &&
        lock_before_insert(cursor, timeout) < 0) {
        return -1;
    }
    if (cursor.kind() == StatementKind::kSelect && (cursor.request.select_flags & kSelectForUpdate)) {
        // The wait clause of the statement holds its time-out; the thread only guards a deadline.
        timeout = 0;
    }
    if (execute_rows(cursor, rows, timeout, flush_only, row_count) < 0) return -1;
    state.held_back = 0;
    cursor.executed = cursor.kind() == StatementKind::kSelect;
    qdb_reset_children(cursor);
    return 0;
}

int oracle_fetch_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("\noracle_fetch_cursor %p", address(cursor));
    if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kContinue)) return *result;
    if (!cursor.layer_data || !cursor.executed) {
        return misused(cursor, "\nCursor not executed before fetch.", "fetch");
    }
    CursorState& state = state_of(cursor);
    const int32_t rows_left = std::max(state.rows_in_buffer - state.current_row - 1, 0);
    dbs_log_trace("\nRows left in buffer : %d.", rows_left);
    if (rows_left > 0) {
        dbs_log_trace("\nRow taken from buffer.");
        ++state.current_row;
    } else if (state.exhausted) {
        dbs_log_trace("\nSet exhausted, no more rows to fetch.");
        dbs_log_flagged(kDbsLogDbms, "\nFetch : end of set.");
        dbs_errno = E_QDM_END_OF_FILE;
        return end_of_set(cursor);
    } else {
        if (refill(cursor) < 0) return -1;
        if (state.rows_in_buffer == 0) {
            dbs_log_flagged(kDbsLogDbms, "\nFetch : end of set.");
            return end_of_set(cursor);
        }
    }
    dump_output(cursor, state.current_row);
    if (!cursor.skipping) {
        const int result =
            ora_fetch_output_list(cursor.outputs(), cursor.output_buffers, state.codes, state.current_row);
        if (result < 0) return -1;
        if (result == 1) {
            state.exhausted = true;
            state.rows_in_buffer = 0;
            dbs_log_trace("\nNull returned on group function -> ret error %d.", E_QDM_END_OF_FILE);
            dbs_log_flagged(kDbsLogDbms, "\nNull on group function: end of set.");
            return dbs_fail(E_QDM_END_OF_FILE);
        }
        dbs_log_output_row(*cursor.request.output);
    }
    dbs_log_trace("\noracle_fetch_cursor done.");
    return 0;
}

int oracle_break_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("\noracle_break_cursor %p", address(cursor));
    if (!cursor.layer_data) return misused(cursor, "\nCursor not opened before break.", "break");
    CursorState& state = state_of(cursor);
    if (state.in_break || state.detached) {
        dbs_log_trace("\nCursor already in break status.");
        return 0;
    }
    if (state.lock_child && oracle_break_cursor(*state.lock_child) < 0) return -1;
    if (qdb_break_children(cursor) < 0) return -1;
    forget_result(cursor);
    if (state.statement->flags & kOraHasResult) {
        state.statement->flags &= static_cast<uint8_t>(~kOraHasResult);
        const int32_t result = ora_cancel_cursor(*state.statement, session_of(cursor));
        if (result != 0 && result != kOraEndOfFetch) {
            dbs_errno = result;
            dbs_mesg_printf("\nBreak cursor failed: dbs_errno %d.", result);
            return report_statement(cursor);
        }
    }
    break_list_put(session_of(cursor), *state.statement);
    state.in_break = true;
    return 0;
}

int oracle_close_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("\noracle_close_cursor id %p", address(cursor));
    if (!cursor.layer_data) return misused(cursor, "\nCursor not opened before close.", "close");
    CursorState& state = state_of(cursor);
    int result = 0;
    if (state.lock_child) {
        if (oracle_close_cursor(*state.lock_child) < 0) result = -1;
        state.lock_child.reset();
    }
    if (qdb_close_children(cursor) < 0) result = -1;
    if (!state.detached && state.statement) {
        if (ora_release_statement(*state.statement, session_of(cursor)) < 0) result = -1;
        state.statement = nullptr;
    }
    --session_of(cursor).cursors;
    cursor.layer_data.reset();
    return result;
}

}  // namespace tarv::driver
