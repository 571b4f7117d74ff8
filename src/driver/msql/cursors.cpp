#include "driver/msql/cursors.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/sql/generator.h"
#include "driver/framework/sql/iteration.h"
#include "driver/msql/dialect.h"
#include "driver/msql/session.h"
#include "driver/msql/settings.h"
#include "driver/msql/types.h"
#include "driver/msql/values.h"
#include "env/time/clock.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

/// SQL Server's fast-forward cursor that delivers its first rows with the execution.
constexpr SQLULEN kFastForwardAutofetch = 3;

struct CursorState final : LayerData {
    msql_cursor* record = nullptr;  // null while detached
    bool keeps_update_locks = false;
    bool buffered = false;   // rows of the last fetch wait in the buffers
    bool exhausted = false;  // the database has no more
    bool in_break = false;
    int32_t row_index = 0;
    int32_t held_back = 0;  // rows of an INSERT waiting for the array to fill
};

CursorState& state_of(const dbs_sql_cursor& cursor) {
    return static_cast<CursorState&>(*cursor.layer_data);
}

msql_session_data& session_data(const dbs_sql_cursor& cursor) {
    return msql_session_of(cursor.session());
}

const void* address(const dbs_sql_cursor& cursor) {
    return &cursor;
}

const void* handle_of(const msql_cursor* record) {
    return record ? record->statement.hstmt : nullptr;
}

ProfiledCall profile(const char* operation, const dbs_sql_cursor& cursor) {
    return {operation, cursor.session().name, cursor.sql};
}

/// For an error the layer does not know: the statement goes to the dump file and the report is an internal error.
int report_statement(const dbs_sql_cursor& cursor) {
    if (dbs_errno >= kNativeErrorBase) {
        msql_log_fatal_sql(cursor.sql);
        msql_mesg_end();
        dbs_internal_error(Condition::kUnexpected, {int64_t{dbs_errno}});
        return -1;
    }
    return msql_fail();
}

int32_t rows_per_fetch(const dbs_sql_cursor& cursor) {
    return cursor.output_buffers.rows;
}

bool array_requested(const dbs_sql_cursor& cursor) {
    return cursor.has(kPlanArrayFetch);
}

void take_out_of_break_list(msql_session_data& data, msql_cursor& record) {
    if (!record.in_break_list) return;
    data.break_list.remove(&record);
    record.in_break_list = false;
    dbs_log_trace("\nCursor %#lx removed from break list [%d].",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&record)),
                  static_cast<int>(data.break_list.size()));
}

/// The owner of a statement that another cursor takes goes on detached: it prepares anew at its next execution.
void detach_owner(msql_cursor& record) {
    if (!record.owner) return;
    state_of(*record.owner).record = nullptr;
    record.owner = nullptr;
}

int close_msql_cursor(msql_session_data& data, msql_cursor& record) {
    dbs_log_trace("\nclose_msql_cursor cursor %#lx : ",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&record)));
    take_out_of_break_list(data, record);
    detach_owner(record);
    int result = 0;
    if (record.statement.hstmt) {
        dbs_log_trace("\nmsql_close_native_cursor: %#lx",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.statement.hstmt)));
        result = msql_free_hstmt(record.statement);
        if (result < 0 && dbs_errno >= kNativeErrorBase)
            dbs_internal_error(Condition::kUnexpected, {int64_t{dbs_errno}});
        dbs_log_trace("\nmsql_close_native_cursor done ..");
    }
    data.cursors.remove_if([&](const msql_cursor& other) { return &other == &record; });
    dbs_log_trace("\nclosed and freed.");
    return result;
}

int native_cursor_open(dbs_sql_cursor& cursor, msql_cursor& record) {
    msql_session_data& data = session_data(cursor);
    if (msql_alloc_hstmt(data.connection, record.statement) < 0) return -1;
    record.rows_fetched = 0;
    if (msql_set_stmt_attr(record.statement, SQL_ATTR_ROWS_FETCHED_PTR, &record.rows_fetched) < 0) return -1;
    if (msql_set_stmt_attr(record.statement, kMsqlCursorOptions, reinterpret_cast<SQLPOINTER>(kFastForwardAutofetch)) <
        0)
        return -1;
    dbs_log_trace("\nCursor type : Fastforward only with autofetch\n");
    const bool arrays = msql_settings().has(MSQL_ARRAY_FETCH) || array_requested(cursor);
    if (arrays && rows_per_fetch(cursor) >= 2) {
        const auto rows = static_cast<SQLULEN>(rows_per_fetch(cursor));
        if (msql_set_stmt_attr(record.statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows)) < 0)
            return -1;
    }
    return 0;
}

/// Reuses the statement of the oldest broken-off cursor of the same locking.
int reuse(dbs_sql_cursor& cursor, msql_cursor& record) {
    msql_session_data& data = session_data(cursor);
    take_out_of_break_list(data, record);
    detach_owner(record);
    record.owner = &cursor;
    record.executed = false;
    dbs_log_trace("\nReset hstmt: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.statement.hstmt)));
    if (msql_reset_hstmt(record.statement, SQL_RESET_PARAMS) < 0 ||
        msql_reset_hstmt(record.statement, SQL_UNBIND) < 0) {
        if (dbs_errno >= kNativeErrorBase) dbs_internal_error(Condition::kUnexpected, {int64_t{dbs_errno}});
        const KeepErrno keep;
        close_msql_cursor(data, record);
        return -1;
    }
    record.rows_fetched = 0;
    if (msql_set_fetch_attrs(record.statement, &record.rows_fetched, rows_per_fetch(cursor), array_requested(cursor)) <
        0) {
        dbs_log_trace("\n reset_hstmt_options FAILED***");
        const KeepErrno keep;
        close_msql_cursor(data, record);
        return -1;
    }
    state_of(cursor).record = &record;
    dbs_log_trace("\nReused cursor from break list, hstmt: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.statement.hstmt)));
    return 0;
}

int open_msql_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("\nopen_msql_cursor: %#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)));
    msql_session_data& data = session_data(cursor);
    if (std::cmp_greater(data.break_list.size(), msql_settings().retained_cursors)) {
        if (data.break_list.empty()) return dbs_internal_error(Condition::kUnexpected, {int64_t{0}});
        msql_cursor& oldest = *data.break_list.back();
        if (oldest.owner && state_of(*oldest.owner).keeps_update_locks == state_of(cursor).keeps_update_locks)
            return reuse(cursor, oldest);
        if (close_msql_cursor(data, oldest) < 0) return -1;
    }
    dbs_log_trace("\ngoing to allocate and open.");
    msql_cursor& record = data.cursors.emplace_back();
    record.owner = &cursor;
    if (native_cursor_open(cursor, record) < 0) {
        if (dbs_errno >= kNativeErrorBase) dbs_internal_error(Condition::kUnexpected, {int64_t{dbs_errno}});
        const KeepErrno keep;
        close_msql_cursor(data, record);
        return -1;
    }
    state_of(cursor).record = &record;
    dbs_log_trace("\nOpened cursor, hstmt: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.statement.hstmt)));
    return 0;
}

/// The size of the column that a parameter stands for, and the stride of its array.
struct ParameterSize {
    SQLULEN column;
    SQLLEN element;
};

ParameterSize parameter_size(int32_t sql_type, int32_t length) {
    switch (sql_type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_BINARY:
        case SQL_VARBINARY: return {static_cast<SQLULEN>(length - 1), length};
        case SQL_WCHAR:
        case SQL_WVARCHAR: {
            const int32_t size = length / 2 * 2 - 2;
            return {static_cast<SQLULEN>(size), size + 2};
        }
        default: return {static_cast<SQLULEN>(length), length};
    }
}

int bind_input(MsqlStatement& statement, int number, const qdb_var& variable, const qdb_buffer& buffer) {
    int32_t sql_type = buffer.db.type;
    if (!variable.column) {
        if (sql_type == SQL_WCHAR) sql_type = SQL_WVARCHAR;
        if (sql_type == SQL_CHAR) sql_type = SQL_VARCHAR;
    }
    const std::optional<SQLSMALLINT> c_type = msql_to_sql_type(variable.type(), sql_type);
    if (!c_type) return -1;
    const ParameterSize size = parameter_size(sql_type, buffer.db.size);
    if (dbs_logging(kDbsLogDebug)) {
        dbs_log_trace("\n>>msql_bind_input : %2d name %-12s size %4d ", number,
                      variable.column ? variable.column->name.c_str() : "Special", variable.size());
        dbs_log_trace("type %3d c_type %3d db_type %3d=%-13s db_size %4d arr_ele_sz %4d",
                      static_cast<int>(variable.type()), *c_type, sql_type, msql_sql_type_name(sql_type),
                      buffer.db.size, static_cast<int>(size.element));
    }
    // The element size of an array is the buffer's stride, which holds the value's alignment too.
    const MsqlBuffer bound{*c_type, buffer.data, std::max<SQLLEN>(size.element, buffer.stride),
                           msql_indicators(buffer)};
    if (msql_odbc_bind_parameter(statement, static_cast<SQLUSMALLINT>(number), static_cast<SQLSMALLINT>(sql_type),
                                 size.column, bound) < 0) {
        return -1;
    }
    dbs_log_trace(" Done...<<");
    return 0;
}

int bind_input_table(dbs_sql_cursor& cursor, std::span<const qdb_var> list, const qdb_buffers& buffers, int& number) {
    MsqlStatement& statement = state_of(cursor).record->statement;
    dbs_log_trace("\nmsql_bind_input_table, cursor: %#lx, db_cursor: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state_of(cursor).record)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)));
    for (size_t i = 0; i < list.size(); ++i) {
        const qdb_var& variable = list[i];
        if (variable.column && variable.type() == ValueType::kBlob) {
            dbs_log_trace("\nSkip bind input for BLOB column '%s'", variable.column->name.c_str());
            continue;
        }
        ++number;
        if (bind_input(statement, number, variable, buffers.entries[i]) < 0) {
            msql_mesg_begin();
            dbs_mesg_printf("\nError during bind nr %d col %s.", number,
                            variable.column ? variable.column->name.c_str() : "Special");
            msql_log_fatal_sql(cursor.sql);
            return msql_fail();
        }
    }
    dbs_log_trace("\nmsql_bind_input_table done.");
    return 0;
}

int bind_output_table(dbs_sql_cursor& cursor) {
    MsqlStatement& statement = state_of(cursor).record->statement;
    dbs_log_trace("\nmsql_bind_output_table, cursor: %#lx, db_cursor: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state_of(cursor).record)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)));
    const std::span<qdb_output> outputs = cursor.outputs();
    for (size_t i = outputs.size(); i-- > 0;) {
        const qdb_output& output = outputs[i];
        const qdb_buffer& buffer = cursor.output_buffers.entries[i];
        dbs_log_trace("\n>>msql_bind_output :%d: ", static_cast<int>(i + 1));
        std::optional<SQLSMALLINT> c_type = msql_to_sql_type(output.type(), buffer.db.type);
        const bool wide_text = output.type() == ValueType::kTstring && TSSis_utft() &&
                               (buffer.db.type == SQL_CHAR || buffer.db.type == SQL_VARCHAR);
        if (wide_text) c_type = SQL_C_WCHAR;
        if (!c_type || msql_odbc_bind_col(statement, static_cast<SQLUSMALLINT>(i + 1),
                                          {*c_type, buffer.data, buffer.stride, msql_indicators(buffer)}) < 0) {
            msql_mesg_begin();
            dbs_mesg_printf("\nError during msql_bind_col nr %d col %s.", static_cast<int>(i + 1),
                            output.column ? output.column->name.c_str() : "Special");
            msql_log_fatal_sql(cursor.sql);
            return msql_fail();
        }
        dbs_log_trace(" Done...<<");
    }
    dbs_log_trace("\nmsql_bind_output_table done.");
    return 0;
}

int prepare_cursor(dbs_sql_cursor& cursor) {
    msql_cursor& record = *state_of(cursor).record;
    dbs_log_trace("\nmsql_prepare_cursor: %#lx, db_cursor: %#lx, hstmt: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&record)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.statement.hstmt)));
    int result;
    {
        const ProfiledCall profiled = profile("parse", cursor);
        result = msql_parse(record.statement, cursor.sql);
    }
    record.executed = false;
    if (result < 0) return report_statement(cursor);
    int number = 0;
    if (cursor.has(kPlanHasValues) && bind_input_table(cursor, cursor.values(), cursor.value_buffers, number) < 0)
        return -1;
    if (cursor.has(kPlanHasBinds) && bind_input_table(cursor, cursor.binds(), cursor.bind_buffers, number) < 0)
        return -1;
    if (cursor.has(kPlanHasOutput) && bind_output_table(cursor) < 0) return -1;
    dbs_log_trace("\nmsql_prepare_cursor done.");
    return 0;
}

/// Gets a statement for the cursor and prepares it; a statement that cannot be prepared is given up.
int attach_native_cursor(dbs_sql_cursor& cursor) {
    if (open_msql_cursor(cursor) < 0) return -1;
    if (prepare_cursor(cursor) == 0) return 0;
    const KeepErrno keep;
    if (msql_cursor* record = state_of(cursor).record) close_msql_cursor(session_data(cursor), *record);
    return -1;
}

/// The seconds that are left, 0 without a deadline, or -1 with `dbs_errno` 313 when it has passed.
int32_t seconds_left(const dbs_sql_cursor& cursor) {
    if (cursor.deadline == 0) return 0;
    const int64_t left = cursor.deadline - al_time();
    return left > 0 ? static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)) : dbs_fail(E_QDM_QUERY_TIMEOUT);
}

int apply_deadline(dbs_sql_cursor& cursor) {
    const int32_t left = seconds_left(cursor);
    if (left <= 0) return left;
    return msql_set_stmt_attr(state_of(cursor).record->statement, SQL_ATTR_QUERY_TIMEOUT,
                              reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(left)));
}

/// Makes a broken-off or detached cursor ready to execute again.
int make_ready(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    const bool has_result = state.buffered || (state.record && state.record->executed);
    if (has_result && !state.in_break && msql_break_cursor(cursor) < 0) return -1;
    if (!state.in_break) return 0;
    if (!state.record) {
        dbs_log_trace("\nmsql_exec_cursor: Cursor detached: re-opening.");
        if (open_msql_cursor(cursor) < 0 || prepare_cursor(cursor) < 0) {
            dbs_log_trace("\nmsql_exec_cursor: Re-open detached cursor failed.");
            return -1;
        }
        dbs_log_trace("\nmsql_exec_cursor: Reopened: %#lx, db_cursor: %#lx, hstmt: %#lx",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state.record)),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state.record->statement.hstmt)));
    } else {
        dbs_log_trace("\nmsql_exec_cursor: Taking cursor from break list.");
        take_out_of_break_list(session_data(cursor), *state.record);
    }
    state.in_break = false;
    return 0;
}

int fill_inputs(dbs_sql_cursor& cursor, int32_t position) {
    if (cursor.has(kPlanHasValues)) {
        if (dbs_logging(kDbsLogRow)) dbs_log_bind_list(*cursor.request.values, "QPS Input Row");
        if (msql_fill_binds(cursor.values(), cursor.value_buffers, position) < 0) return -1;
    }
    if (cursor.has(kPlanHasBinds)) {
        if (qdb_refresh_binds(cursor) < 0) return -1;
        if (msql_fill_binds(cursor.binds(), cursor.bind_buffers, 0) < 0) return -1;
    }
    if (dbs_logging(kDbsLogDbms)) {
        if (cursor.has(kPlanHasValues))
            msql_log_binds(cursor.values(), cursor.value_buffers, position, "DBMS Update Input");
        if (cursor.has(kPlanHasBinds)) msql_log_binds(cursor.binds(), cursor.bind_buffers, 0, "DBMS Where Input");
    }
    return 0;
}

int execution_failure(dbs_sql_cursor& cursor, bool flush_only) {
    CursorState& state = state_of(cursor);
    if (cursor.kind() == StatementKind::kInsert && flush_only && dbs_errno == E_QDM_DUPLICATE) return dbs_errno = 0;
    if (cursor.kind() == StatementKind::kSelect && dbs_errno == E_QDM_END_OF_FILE) {
        // The statement's cursor is closed already: the set is empty.
        state.exhausted = true;
        state.record->executed = false;
        state.record->rows_fetched = 0;
        return dbs_errno = 0;
    }
    if (cursor.kind() == StatementKind::kSelect && dbs_errno == E_QDM_LOCKED) {
        const KeepErrno keep;
        msql_close_hstmt(state.record->statement);
        state.record->executed = false;
    }
    if (dbs_errno >= kNativeErrorBase) return report_statement(cursor);
    if (cursor.kind() != StatementKind::kSelect && dbs_errno == E_QDM_END_OF_FILE) return dbs_fail(E_QDM_NO_RECORD);
    return -1;
}

int execute(dbs_sql_cursor& cursor, int32_t rows, bool flush_only, int32_t& row_count) {
    msql_cursor& record = *state_of(cursor).record;
    dbs_log_flagged(kDbsLogSql, "\n\nSQL> %s\n", cursor.sql.c_str());
    if (cursor.kind() == StatementKind::kInsert && cursor.value_buffers.rows >= 2) {
        if (msql_set_paramset_size(record.statement, static_cast<SQLULEN>(rows), &record.params_processed) < 0)
            return report_statement(cursor);
    }
    if (cursor.kind() == StatementKind::kSelect && apply_deadline(cursor) < 0) return -1;
    int32_t affected = 0;
    int result;
    {
        const ProfiledCall profiled = profile("multi_exec", cursor);
        result = msql_execute(record.statement, affected);
    }
    record.executed = cursor.kind() == StatementKind::kSelect;
    row_count += affected;
    if (result < 0) return execution_failure(cursor, flush_only);
    return 0;
}

int end_of_set(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    state.buffered = state.exhausted = true;
    state.row_index = 0;
    dbs_log_flagged(kDbsLogDbms, "\nFetch : end of set.");
    if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kAdvance)) return *result;
    return dbs_fail(E_QDM_END_OF_FILE);
}

int refill(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    msql_cursor& record = *state.record;
    dbs_log_trace("\nTrying to fetch %d rows from DBMS.", rows_per_fetch(cursor));
    const SQLULEN previous = record.rows_fetched;
    record.rows_fetched = 0;
    if (apply_deadline(cursor) < 0) return -1;
    int result;
    {
        const ProfiledCall profiled = profile("multi_fetch", cursor);
        result = msql_fetch(record.statement);
    }
    if (result < 0) {
        if (dbs_errno == E_QDM_NO_RECORD) dbs_errno = E_QDM_END_OF_FILE;
        if (dbs_errno == E_QDM_TABLE_LOCKED) dbs_errno = E_QDM_LOCKED;
        if (dbs_errno == E_QDM_END_OF_FILE) {
            dbs_log_trace("\nDBMS set exhausted.");
            state.exhausted = true;
            record.rows_fetched = 0;
        } else if (dbs_errno == E_QDM_LOCKED) {
            record.rows_fetched = previous;
            return -1;
        } else {
            msql_mesg_begin();
            dbs_mesg_printf("\nMulti fetch failed: error %d.", dbs_errno);
            return report_statement(cursor);
        }
    }
    state.buffered = true;
    state.row_index = 0;
    return 0;
}

}  // namespace

std::unique_ptr<dbs_sql_cursor> msql_open_cursor(dbs_sql_request& request) {
    dbs_log_trace("\nmsql_open_cursor ");
    const int kind = static_cast<int>(request.kind);
    if (kind < static_cast<int>(StatementKind::kSelect) || kind > static_cast<int>(StatementKind::kDelete)) {
        dbs_internal_error(Condition::kIllegal, {int64_t{kind}});
        return nullptr;
    }
    const qdb_hints hints = msql_select_hints(request);
    std::unique_ptr<dbs_sql_cursor> cursor = qdb_open_cursor(request, hints);
    msql_dialect().set_request(nullptr);
    if (!cursor) {
        msql_mesg_end();
        return nullptr;
    }
    auto state = std::make_unique<CursorState>();
    state->keeps_update_locks =
        request.kind == StatementKind::kSelect && (request.select_flags & kSelectForUpdate) != 0;
    cursor->layer_data = std::move(state);
    if (attach_native_cursor(*cursor) < 0) {
        msql_mesg_end();
        return nullptr;
    }
    dbs_log_trace("\nmsql_open_cursor: id %#lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor.get())));
    return cursor;
}

int msql_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) {
    CursorState& state = state_of(cursor);
    dbs_log_trace("\nmsql_exec_cursor: %#lx, db_cursor: %#lx, hstmt: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state.record)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(handle_of(state.record))));
    row_count = dbs_errno = 0;
    if (make_ready(cursor) < 0) return -1;
    if (!state.record) return dbs_internal_error(Condition::kIllegal, {Address{address(cursor)}, "exec"});
    state.record->rows_fetched = 0;
    const bool flush_only = (mode & kExecuteOnlyHeldBack) != 0;
    const int32_t position = cursor.kind() == StatementKind::kInsert ? state.held_back : 0;
    if (!flush_only && fill_inputs(cursor, position) < 0) return -1;
    const bool may_hold = cursor.kind() == StatementKind::kInsert && cursor.has(kPlanArrayInsert) &&
                          (mode & kExecuteMayHoldBack) && !(mode & (kExecuteNow | kExecuteWithHeldBack));
    if (!flush_only && may_hold && position < cursor.value_buffers.rows - 1) {
        ++state.held_back;
        dbs_log_trace("\nRow buffered for array insert.");
        return 0;
    }
    const int32_t rows = flush_only ? position : position + 1;
    dbs_log_trace("\nmsql_exec_cursor(): flush_only = %d, rows_to_do = %d, bind_pos = %d, do_execute = %d", flush_only,
                  rows, position, rows > 0);
    state.held_back = 0;
    if (rows == 0) {
        dbs_log_trace("\nNo rows in buffer.");
        return 0;
    }
    state.buffered = state.exhausted = false;
    state.row_index = 0;
    if (execute(cursor, rows, flush_only, row_count) < 0) return -1;
    cursor.executed = cursor.kind() == StatementKind::kSelect;
    qdb_reset_children(cursor);
    return 0;
}

int msql_fetch_cursor(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    dbs_log_trace("\nmsql_fetch_cursor: %#lx, db_cursor: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state.record)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)));
    if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kContinue)) return *result;
    if (!state.record || !cursor.executed) {
        dbs_log_trace("\nCursor not executed before fetch.");
        return dbs_internal_error(Condition::kIllegal, {Address{address(cursor)}, "fetch"});
    }
    msql_cursor& record = *state.record;
    if (!state.buffered) {
        // The first rows came with the execution.
        state.buffered = true;
        state.row_index = 0;
    }
    if (record.rows_fetched == 0 && state.row_index == 0 && state.exhausted) {
        dbs_log_trace("\nDBMS set exhausted.");
        return end_of_set(cursor);
    }
    const auto fetched = static_cast<int32_t>(record.rows_fetched);
    dbs_log_trace("\nRows left in buffer : %d.", fetched - state.row_index);
    if (state.row_index >= fetched) {
        if (state.exhausted) {
            dbs_log_trace("\nSet exhausted, no more rows to fetch.");
            return end_of_set(cursor);
        }
        if (refill(cursor) < 0) return -1;
        if (record.rows_fetched == 0) return end_of_set(cursor);
    } else {
        dbs_log_trace("\nRow taken from buffer.");
    }
    if (dbs_logging(kDbsLogDbms)) msql_log_output_row(cursor.outputs(), cursor.output_buffers, state.row_index);
    if (!cursor.skipping) {
        const FilledRow row = msql_fill_row(cursor.outputs(), cursor.output_buffers, state.row_index);
        if (row == FilledRow::kError) return -1;
        if (row == FilledRow::kNullAggregate) {
            dbs_log_trace("\nNull returned on group function -> ret error %d.", E_QDM_END_OF_FILE);
            dbs_log_flagged(kDbsLogDbms, "\nNull on group function: end of set.");
            record.rows_fetched = 0;
            return end_of_set(cursor);
        }
        dbs_log_output_row(*cursor.request.output);
    }
    ++state.row_index;
    dbs_log_trace("\nmsql_fetch_cursor done.");
    return 0;
}

int msql_break_cursor(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    dbs_log_trace("\nmsql_break_cursor: %#lx, db_cursor: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state.record)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)));
    if (state.in_break) {
        dbs_log_trace("\nCursor already in break status.");
        return 0;
    }
    if (qdb_break_children(cursor) < 0) return -1;
    if (msql_cursor* record = state.record) {
        if (std::exchange(record->executed, false) && msql_close_hstmt(record->statement) < 0) return msql_fail();
        msql_session_data& data = session_data(cursor);
        data.break_list.push_front(record);
        record->in_break_list = true;
        dbs_log_trace("\nput_cursor_in_break_list: Cursor %#lx put in break list [%d].\n",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record)),
                      static_cast<int>(data.break_list.size()));
    }
    state.buffered = state.exhausted = false;
    state.row_index = 0;
    cursor.executed = false;
    state.in_break = true;
    return 0;
}

int msql_free_session_statements(msql_session_data& data) {
    Outcome outcome;
    for (msql_cursor& record : data.cursors) {
        outcome.note(msql_free_hstmt(record.statement));
        detach_owner(record);
    }
    data.break_list.clear();
    data.cursors.clear();
    return outcome.result();
}

int msql_close_cursor(dbs_sql_cursor& cursor) {
    CursorState& state = state_of(cursor);
    dbs_log_trace("\nmsql_close_cursor: %#lx, db_cursor: %#lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state.record)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&cursor)));
    Outcome outcome;
    outcome.note(qdb_close_children(cursor));
    if (!state.record) {
        dbs_log_trace("\nCursor is detached; don't close.");
    } else if (cursor.session().layer_data) {
        dbs_log_trace("\nClosing msql_cursor %#lx ",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(state.record)));
        outcome.note(close_msql_cursor(session_data(cursor), *state.record));
    }
    state.record = nullptr;
    state.held_back = 0;
    return outcome.result();
}

}  // namespace tarv::driver
