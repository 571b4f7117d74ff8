#include "driver/db2/cursors.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/dialect.h"
#include "driver/db2/row_dumps.h"
#include "driver/db2/session.h"
#include "driver/db2/types.h"
#include "driver/db2/values.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/sql/generator.h"
#include "driver/framework/sql/iteration.h"
#include "env/time/clock.h"

namespace tarv::driver {
namespace {

using namespace cli;

void* address(dbs_sql_cursor& cursor) {
    return &cursor;
}

db2_statement& statement_of(const dbs_sql_cursor& cursor) {
    return db2_state_of(cursor).handle->statement;
}

ProfiledCall profile(const char* operation, const dbs_sql_cursor& cursor) {
    return {operation, cursor.session().name, cursor.sql};
}

int report_statement(const dbs_sql_cursor& cursor) {
    db2_log_fatal_sql(cursor.sql);
    return db2_fail();
}

/// The seconds that are left, 0 without a deadline, or -1 with `dbs_errno` 313 when it has passed.
int32_t seconds_left(const dbs_sql_cursor& cursor) {
    if (cursor.deadline == 0) return 0;
    const int64_t left = cursor.deadline - al_time();
    return left > 0 ? static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)) : dbs_fail(E_QDM_QUERY_TIMEOUT);
}

/// `format` takes the buffer's address and the column's name.
void log_bound(const char* format, const ValueDescription& entry, const qdb_buffer& buffer) {
    dbs_log_flagged(kDbsLogDbms, format, static_cast<void*>(buffer.data),
                    entry.column ? entry.column->name.c_str() : "Special");
}

int db2_bind_input(db2_statement& statement, int number, const qdb_var& variable, const qdb_buffer& buffer) {
    const std::optional<SQLSMALLINT> c_type = db2_c_type(variable.type(), buffer.db.type);
    if (!c_type) return -1;
    dbs_log_trace("\n>>db2_bind_input :%d: size %d pcbvalue %d type %d c_type %d db_type %d db_size %d ", number,
                  variable.size(), *db2_indicators(buffer), static_cast<int>(variable.type()), *c_type, buffer.db.type,
                  buffer.db.size);
    log_bound(" [%p]  %s", variable, buffer);
    return db2_bind_parameter(statement, number, static_cast<SQLSMALLINT>(buffer.db.type),
                              {*c_type, buffer.data, buffer.db.size, db2_indicators(buffer)});
}

int db2_bind_output(db2_statement& statement, int number, const qdb_output& output, const qdb_buffer& buffer) {
    const std::optional<SQLSMALLINT> c_type = db2_c_type(output.type(), buffer.db.type);
    if (!c_type) return -1;
    dbs_log_trace("\n>>db2_bind_output :%d: ", number);
    const int result = db2_bind_col(statement, number, {*c_type, buffer.data, buffer.db.size, db2_indicators(buffer)});
    dbs_log_trace("c_type %d, db_size %d, db_type %d ", *c_type, buffer.db.size, buffer.db.type);
    dbs_log_trace(" Done...<<");
    return result;
}

int db2_bind_input_table(db2_statement& statement, std::span<const qdb_var> list, const qdb_buffers& buffers,
                         int& number) {
    if (list.empty()) return 0;
    dbs_log_trace("\n\n>>db2_bind_input_table");
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].column && list[i].type() == ValueType::kBlob) {
            dbs_log_trace("\nSkip bind input for BLOB column '%s'", list[i].column->name.c_str());
        } else if (db2_bind_input(statement, ++number, list[i], buffers.entries[i]) < 0) {
            return -1;
        }
    }
    dbs_log_trace("\ndb2_bind_input_table<<");
    return 0;
}

/// From the last column on, so that the library sizes its own table once.
int db2_bind_output_table(db2_statement& statement, std::span<const qdb_output> list, const qdb_buffers& buffers) {
    if (list.empty()) return 0;
    dbs_log_trace("\n\n>>db2_bind_output_table");
    for (size_t i = list.size(); i-- > 0;) {
        const int result = db2_bind_output(statement, static_cast<int>(i) + 1, list[i], buffers.entries[i]);
        log_bound(" [%p] %s", list[i], buffers.entries[i]);
        if (result < 0) return -1;
    }
    dbs_log_trace("\ndb2_bind_output_table<<");
    return 0;
}

/// A variable that the conditions of a query name twice has a marker, and a buffer of the same form, at each place.
/// Empty where no variable is named twice.
std::vector<size_t> bind_sources(const dbs_sql_cursor& cursor) {
    if (!cursor.request.query) return {};
    const std::vector<const qps_bind_var*>& variables = cursor.bound_variables;
    const std::vector<qdb_buffer>& buffers = cursor.bind_buffers.entries;
    const auto same_form = [](const qdb_buffer& a, const qdb_buffer& b) {
        return a.db.type == b.db.type && a.db.size == b.db.size;
    };
    std::vector<size_t> sources(variables.size());
    bool repeats = false;
    for (size_t i = 0; i < variables.size(); ++i) {
        sources[i] = i;
        for (size_t earlier = 0; earlier < i && sources[i] == i; ++earlier) {
            if (variables[earlier] == variables[i] && same_form(buffers[earlier], buffers[i])) sources[i] = earlier;
        }
        repeats = repeats || sources[i] != i;
    }
    return repeats ? sources : std::vector<size_t>();
}

int parse_and_bind(dbs_sql_cursor& cursor) {
    db2_statement& statement = statement_of(cursor);
    if (const ProfiledCall profiled = profile("parse", cursor); db2_prepare(statement, cursor.sql) < 0) {
        dbs_log_trace("\nParsing statement failed: %s\n", cursor.sql.c_str());
        return report_statement(cursor);
    }
    int number = 0;
    if (db2_bind_input_table(statement, cursor.values(), cursor.value_buffers, number) < 0) return -1;
    if (db2_bind_input_table(statement, cursor.binds(), cursor.bind_buffers, number) < 0) return -1;
    db2_state_of(cursor).bind_sources = bind_sources(cursor);
    return db2_bind_output_table(statement, cursor.outputs(), cursor.output_buffers);
}

/// After a failure the cursor is still detached.
int db2_prepare_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("\n\n>>db2_prepare_cursor ");
    HandlePool& pool = db2_session_of(cursor.session()).handles;
    if (pool.open_db2_cursor(cursor) < 0) return db2_fail();
    if (parse_and_bind(cursor) < 0) {
        pool.db2_release_cursor(db2_state_of(cursor).handle, false);
        return db2_fail();
    }
    dbs_log_trace("\ndb2_prepare_cursor<<");
    return 0;
}

HandleAttributes attributes_for(const dbs_sql_request& request) {
    if (request.kind != StatementKind::kSelect) return {};
    const bool locks = (request.select_flags & kSelectForUpdate) != 0;
    return {locks, !locks, (db2_settings().hints & kHintFetchFirst) && request.output->row_limit == 1};
}

int make_ready(dbs_sql_cursor& cursor) {
    CursorState& state = db2_state_of(cursor);
    if (state.is_detached()) {
        dbs_log_trace("\nCursor detached: re-opening SQL cursor %p.", address(cursor));
        if (db2_prepare_cursor(cursor) == 0) return 0;
        dbs_log_trace("\nRe-open detached cursor [%p] failed.", address(cursor));
        return -1;
    }
    if (state.handle->has_result && db2_break_cursor(cursor) < 0) return -1;
    if (state.handle->on_break_list) {
        if (dbs_logging(kDbsLogDebug)) {
            dbs_log_trace("\nTaking DB2 cursor [%p] from break list.", static_cast<void*>(&*state.handle));
        }
        state.pool->move_to_open_list(state.handle);
    }
    return 0;
}

/// The values of a query's conditions are searched for; those of a key stand for a row, which no day 1 can name.
DateMode date_mode_of_binds(const dbs_sql_cursor& cursor) {
    return cursor.request.query ? DateMode::kFirstDayAsSecond : DateMode::kRefuseFirstDay;
}

int fill_inputs(dbs_sql_cursor& cursor, int32_t row) {
    if (cursor.has(kPlanHasValues)) {
        if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nFill SET clause...");
        if (db2_bind_values(cursor.values(), cursor.value_buffers, row, DateMode::kRefuseFirstDay) < 0) return -1;
    }
    if (cursor.has(kPlanHasBinds)) {
        if (dbs_logging(kDbsLogDebug)) dbs_log_trace("\nFill WHERE clause...");
        if (qdb_refresh_binds(cursor) < 0 ||
            db2_bind_values(cursor.binds(), cursor.bind_buffers, 0, date_mode_of_binds(cursor),
                            db2_state_of(cursor).bind_sources) < 0) {
            return -1;
        }
    }
    db2_log_inputs(cursor, row);
    return 0;
}

/// A duplicate leaves the other rows inserted.
int db2_flush_buffered_inserts(dbs_sql_cursor& cursor, int32_t rows, int32_t timeout) {
    dbs_log_trace("\n>>db2_flush_buffered_inserts ");
    db2_statement& statement = statement_of(cursor);
    int result = db2_set_parameter_rows(statement, rows);
    if (result < 0) {
        dbs_mesg_begin();
        dbs_mesg_printf("\nError during execute insert while setting number of insert rows to %d rows.", rows);
    } else {
        result = db2_execute(statement, timeout);
    }
    if (result < 0 && dbs_errno != E_QDM_DUPLICATE) {
        if (dbs_errno == E_QDM_TRANSACTION_ABORTED || dbs_errno >= kNativeErrorBase) {
            dbs_mesg_begin();
            dbs_mesg_printf("\nError during execute insert (%s).", cursor.request.dd->phys_name.c_str());
            dbs_log_trace("\nExecute failed: error %d.", dbs_errno);
        }
        db2_log_exception_rows(cursor.sql, db2_exception_rows(cursor, rows));
        dbs_mesg_end();
    }
    dbs_log_trace("\ndb2_flush_buffered_inserts (%u of %d rows inserted) Done <<", statement.rows_processed, rows);
    return result;
}

int execution_failure(const dbs_sql_cursor& cursor) {
    if (dbs_errno >= kNativeErrorBase) {
        dbs_log_trace("\nExecute failed: error %d.", dbs_errno);
        return report_statement(cursor);
    }
    if (cursor.kind() == StatementKind::kSelect) return -1;
    if (dbs_errno == E_QDM_TABLE_LOCKED) return dbs_fail(E_QDM_LOCKED);
    return dbs_errno == E_QDM_END_OF_FILE ? dbs_fail(E_QDM_NO_RECORD) : -1;
}

int execute(dbs_sql_cursor& cursor, int32_t rows) {
    const int32_t timeout = seconds_left(cursor);
    if (timeout < 0) return -1;
    const ProfiledCall profiled = profile("exec", cursor);
    const int result = cursor.has(kPlanArrayInsert) ? db2_flush_buffered_inserts(cursor, rows, timeout)
                                                    : db2_execute(statement_of(cursor), timeout);
    return result < 0 ? execution_failure(cursor) : 0;
}

void forget_result(dbs_sql_cursor& cursor) {
    CursorState& state = db2_state_of(cursor);
    state.rows_in_buffer = state.current_row = 0;
    state.exhausted = false;
    cursor.executed = false;
}

/// Each row of an output column that comes with its length is preset to the column's size, any other to NULL. The
/// values are worked out once for the cursor, and copied back before each fetch.
std::vector<char> indicator_presets(qdb_buffers& buffers) {
    for (const qdb_buffer& buffer : buffers.entries) {
        std::fill_n(db2_indicators(buffer), buffers.rows,
                    db2_has_length(buffer.db.type) ? buffer.db.size : SQL_NULL_DATA);
    }
    return buffers.indicators;
}

/// At the end of the result the buffer stays empty. Unwatched, the fetch has no deadline, and its call needs no other:
/// see `is_unwatched`.
template <bool kWatched>
int refill_buffer(dbs_sql_cursor& cursor) {
    CursorState& state = db2_state_of(cursor);
    state.rows_in_buffer = state.current_row = 0;
    const int32_t timeout = kWatched ? seconds_left(cursor) : 0;
    if (timeout < 0) return -1;
    if (kWatched && dbs_logging(kDbsLogDebug))
        dbs_log_trace("\nFetching %d rows from DBMS.", cursor.output_buffers.rows);
    std::memcpy(cursor.output_buffers.indicators.data(), state.preset_indicators.data(),
                state.preset_indicators.size());
    // Each row of a scan may come through here, so the profile's texts are found only when it is on; an unwatched
    // fetch has none to end.
    std::conditional_t<kWatched, std::optional<ProfiledCall>, std::nullopt_t> profiled = std::nullopt;
    if constexpr (kWatched) {
        if (dbs_measuring.any(kMeasureProfile)) profiled.emplace("multi_fetch", cursor.session().name, cursor.sql);
    }
    db2_statement& statement = state.handle->statement;
    int fetched = 0;
    if constexpr (kWatched) {
        fetched = db2_fetch(statement, cursor.output_buffers.rows, timeout);
    } else if (const cli::SQLRETURN returned = db2_cli.SQLFetchScroll(statement.handle, cli::SQL_FETCH_NEXT, 0);
               returned != cli::SQL_SUCCESS) {
        fetched = db2_fetch_ended(statement, returned, timeout);
    }
    if (fetched == 0) {
        state.rows_in_buffer = static_cast<int32_t>(statement.rows_fetched);
    } else if (dbs_errno >= kNativeErrorBase) {
        dbs_log_trace("\nFetch failed: error %d.", dbs_errno);
        report_statement(cursor);
        const KeepErrno keep;
        db2_break_cursor(cursor);
        return -1;
    } else if (dbs_errno != E_QDM_END_OF_FILE && dbs_errno != E_QDM_NO_RECORD) {
        return dbs_errno == E_QDM_TABLE_LOCKED ? dbs_fail(E_QDM_LOCKED) : -1;
    }
    if (kWatched && dbs_logging(kDbsLogDebug)) dbs_log_trace("\nFetched %d rows from DBMS.", state.rows_in_buffer);
    return 0;
}

int end_of_rows(dbs_sql_cursor& cursor) {
    dbs_log_flagged(kDbsLogDbms, "\nFetch : end of set.");
    if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kAdvance)) return *result;
    if (db2_break_cursor(cursor) < 0) return -1;
    db2_state_of(cursor).exhausted = true;
    return dbs_fail(E_QDM_END_OF_FILE);
}

template <bool kWatched>
int deliver_row(dbs_sql_cursor& cursor) {
    CursorState& state = db2_state_of(cursor);
    if (kWatched) db2_log_output(cursor, state.current_row);
    if (!cursor.skipping) {
        const FetchedRow row =
            db2_fetch_values(cursor.outputs(), state.fetched_columns, cursor.output_buffers, state.current_row);
        if (row == FetchedRow::kError) return -1;
        if (row == FetchedRow::kNullAggregate) {
            state.exhausted = true;
            dbs_log_trace("\nNull returned on group function -> ret error %d.", E_QDM_END_OF_FILE);
            dbs_log_flagged(kDbsLogDbms, "\nNull on group function: end of set.");
            return dbs_fail(E_QDM_END_OF_FILE);
        }
        if (kWatched && dbs_logging(kDbsLogRow)) dbs_log_output_row(*cursor.request.output);
    }
    if (kWatched && dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\nFetch SQL cursor - Processed\ndb2_fetch_cursor by session %d: addr %p <<", cursor.session().id,
                      address(cursor));
    }
    return 0;
}

template <bool kWatched>
int fetch_row(dbs_sql_cursor& cursor) {
    if (kWatched && dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\n\n>>db2_fetch_cursor Request: Fetch SQL cursor. Addr: %p\n", address(cursor));
    }
    if (kWatched) {
        if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kContinue)) return *result;
    }
    CursorState& state = db2_state_of(cursor);
    if (state.exhausted) {
        dbs_log_trace("\nSet exhausted, no more rows to fetch.");
        dbs_log_flagged(kDbsLogDbms, "\nFetch : end of set.");
        return dbs_fail(E_QDM_END_OF_FILE);
    }
    if (!cursor.executed) {
        dbs_log_trace("\nCursor [%p] not executed before fetch.", address(cursor));
        return dbs_internal_error(Condition::kIllegal, {Address{&cursor}, Octal{cursor.plan}, "fetch"});
    }
    const int32_t rows_left = std::max(state.rows_in_buffer - state.current_row - 1, 0);
    if (kWatched && dbs_logging(kDbsLogDebug)) dbs_log_trace("\nRows left in buffer : %d.", rows_left);
    if (rows_left > 0) {
        if (kWatched && dbs_logging(kDbsLogDebug)) dbs_log_trace("\nRow taken from buffer.");
        ++state.current_row;
    } else if (refill_buffer<kWatched>(cursor) < 0) {
        return -1;
    }
    return state.rows_in_buffer > 0 ? deliver_row<kWatched>(cursor) : end_of_rows(cursor);
}

/// Whether the fetch has nothing to log, trace or measure, no children to step through, no deadline, and a call of
/// the size set last to make on a cursor that runs: as nearly every fetch of a scan, which then needs none of the
/// checks of each step.
bool is_unwatched(const dbs_sql_cursor& cursor) {
    if (dbs_logging(kDbsLogDebug | kDbsLogRow | kDbsLogDbms) ||
        dbs_measuring.any(kMeasureProfile | kMeasureStatistics) || db2_trace_on() || cursor.has(kPlanHasChildren) ||
        cursor.deadline != 0 || !cursor.executed) {
        return false;
    }
    const CursorState& state = db2_state_of(cursor);
    return !state.exhausted && cursor.output_buffers.rows == state.handle->statement.row_array_size;
}

}  // namespace

int db2_fetch_cursor(dbs_sql_cursor& cursor) {
    return is_unwatched(cursor) ? fetch_row<false>(cursor) : fetch_row<true>(cursor);
}

std::unique_ptr<dbs_sql_cursor> db2_open_cursor(dbs_sql_request& request) {
    constexpr const char* kTitles[] = {"DBS_SELECT", "DBS_INSERT", "DBS_UPDATE", "DBS_DELETE"};
    const int kind = static_cast<int>(request.kind);
    dbs_log_trace("\n\n>>db2_open_cursor Request: Open SQL cursor. type: %d\n", kind);
    dbs_mesg_open(kTitles[kind - static_cast<int>(StatementKind::kSelect)]);
    std::unique_ptr<dbs_sql_cursor> cursor = qdb_open_cursor(request, db2_setup_hints(request));
    if (!cursor) {
        dbs_mesg_flush();
        return nullptr;
    }
    cursor->layer_data = std::make_unique<CursorState>();
    db2_state_of(*cursor).attributes = attributes_for(request);
    db2_state_of(*cursor).preset_indicators = indicator_presets(cursor->output_buffers);
    db2_state_of(*cursor).fetched_columns = db2_fetched_columns(cursor->outputs(), cursor->output_buffers);
    if (db2_prepare_cursor(*cursor) < 0) {
        dbs_log_trace("\nPreparing cursor [%p] failed.", address(*cursor));
        return nullptr;
    }
    dbs_log_trace("\ndb2_open_cursor by session %d: SQL cursor addr %p <<", request.session->id, address(*cursor));
    return cursor;
}

int db2_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) {
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\n\n>>db2_exec_cursor Request: Execute/Open SQL cursor Addr: %p, Plan = %#x\n", address(cursor),
                      cursor.plan);
    }
    row_count = dbs_errno = 0;
    if (make_ready(cursor) < 0) return -1;
    forget_result(cursor);

    CursorState& state = db2_state_of(cursor);
    const bool flush_only = (mode & kExecuteOnlyHeldBack) != 0;
    const int32_t position = state.held_back;
    if (!flush_only && fill_inputs(cursor, position) < 0) return -1;
    const int32_t rows = flush_only ? position : position + 1;
    const bool holds_back = mode == kExecuteMayHoldBack && rows < cursor.value_buffers.rows;
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\ndb2_exec_cursor(): flush_only = %d, rows_to_do = %d, bind_pos = %d, do_execute = %d",
                      flush_only, rows, position, rows > 0 && !holds_back);
    }
    state.held_back = holds_back ? rows : 0;
    if (holds_back || rows == 0) {
        dbs_log_trace(holds_back ? "\nRow buffered for array insert." : "\nNo rows in buffer.");
        return 0;
    }

    if (execute(cursor, rows) < 0) {
        // Only rows that may be duplicates are held back, and there is no telling which of them it was.
        // Such a duplicate is taken in the stride of the inserts that allowed it: the request succeeds without it.
        const bool all_may_be_duplicates = flush_only || (position > 0 && (mode & kExecuteMayHoldBack));
        if (!all_may_be_duplicates || dbs_errno != E_QDM_DUPLICATE) return -1;
        dbs_errno = 0;
        return 0;
    }
    const bool counts_rows = cursor.kind() == StatementKind::kUpdate || cursor.kind() == StatementKind::kDelete;
    if (counts_rows && db2_row_count(state.handle->statement, row_count) < 0) {
        dbs_log_trace("\nRow count failed");
        return db2_fail();
    }
    cursor.executed = state.handle->has_result = cursor.kind() == StatementKind::kSelect;
    qdb_reset_children(cursor);
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\ndb2_exec_cursor by session %d: addr %p <<", cursor.session().id, address(cursor));
    }
    return 0;
}

int db2_break_cursor(dbs_sql_cursor& cursor) {
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\n\n>>db2_break_cursor, Request: Break SQL cursor. Addr: %p\n", address(cursor));
    }
    CursorState& state = db2_state_of(cursor);
    if (qdb_break_children(cursor) < 0) return -1;
    forget_result(cursor);
    if (state.is_detached() || state.handle->on_break_list) {
        dbs_log_trace("\nSQL cursor [%p] already in break status.", address(cursor));
        return 0;
    }
    if (std::exchange(state.handle->has_result, false) && db2_close_stmt(state.handle->statement) < 0) {
        dbs_log_trace("\nBreak cursor failed: dbs_errno %d.", dbs_errno);
        return report_statement(cursor);
    }
    state.pool->move_to_break_list(state.handle);
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\ndb2_break_cursor by session %d: SQL cursor addr %p <<", cursor.session().id, address(cursor));
    }
    return 0;
}

int db2_close_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("\n\n>>db2_close_cursor Request: Close SQL cursor. Addr: %p", address(cursor));
    CursorState& state = db2_state_of(cursor);
    Outcome outcome;
    outcome.note(qdb_close_children(cursor));
    if (state.is_detached()) {
        dbs_log_trace("\nSQL cursor is detached; don't close.");
    } else {
        const bool has_room = !state.pool->break_list_is_full();
        if (has_room) outcome.note(db2_break_cursor(cursor));
        state.pool->db2_release_cursor(state.handle, has_room && state.handle->on_break_list);
    }
    forget_result(cursor);
    state.held_back = 0;
    dbs_log_trace("\ndb2_close_cursor by session %d: addr %p <<", cursor.session().id, address(cursor));
    return outcome.result();
}

}  // namespace tarv::driver
