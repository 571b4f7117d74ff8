/*
 * Runs SQL cursors on an Informix connection: open, execute, fetch, break and close, with the
 * session's lists and its statement cache kept in step. Opening prepares a statement and, for a
 * query or an array INSERT, declares a database cursor; executing binds the inputs and opens or
 * runs it, and a query's rows then come one per fetch. A break closes the database cursor but
 * keeps the statement for the next execution, until a limit makes the oldest broken cursor give it
 * up. An execution therefore checks first whether it has to prepare anew. A statement that the
 * database reports as stale is prepared again and the call repeated once.
 */
#include "driver/informix/cursors.h"

#include <algorithm>
#include <list>
#include <source_location>
#include <utility>
#include <vector>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/measurement.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/session.h"
#include "driver/framework/sql/generator.h"
#include "driver/framework/sql/iteration.h"
#include "driver/informix/connections.h"
#include "driver/informix/dialect.h"
#include "driver/informix/dumps.h"
#include "driver/informix/errors.h"
#include "driver/informix/library.h"
#include "driver/informix/operations.h"
#include "driver/informix/records.h"
#include "driver/informix/settings.h"
#include "driver/informix/values.h"
#include "env/files/paths.h"
#include "env/log/log.h"
#include "env/time/clock.h"
#include "util/strings.h"

namespace tarv::driver {

void inf_trace_caller(std::source_location caller) {
    if (!dbs_logging(kDbsLogDebug)) return;
    const std::string_view file = al_base_name(caller.file_name());
    dbs_log_trace("\n(%.*s, %d) ", static_cast<int>(file.size()), file.data(), static_cast<int>(caller.line()));
}

namespace {

// The layer's own calls of its cursor operations, each traced with its caller's file and line first; the framework
// calls them through the layer's table.

std::unique_ptr<dbs_sql_cursor> open_cursor(dbs_sql_request& request,
                                            std::source_location caller = std::source_location::current()) {
    // The default argument is evaluated where the wrapper is called, so the trace names that place
    // and not this function.
    inf_trace_caller(caller);
    return inf_open_cursor(request);
}

int exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count,
                std::source_location caller = std::source_location::current()) {
    inf_trace_caller(caller);
    return inf_exec_cursor(cursor, mode, row_count);
}

int fetch_cursor(dbs_sql_cursor& cursor, std::source_location caller = std::source_location::current()) {
    inf_trace_caller(caller);
    return informix_fetch(cursor);
}

int break_cursor(dbs_sql_cursor& cursor, std::source_location caller = std::source_location::current()) {
    inf_trace_caller(caller);
    return inf_break_cursor(cursor);
}

int close_cursor(dbs_sql_cursor& cursor, std::source_location caller = std::source_location::current()) {
    inf_trace_caller(caller);
    return inf_close_cursor(cursor);
}

/// The host variables of one list, pointing into the framework's buffers at one row.
struct HostVariables {
    std::vector<esql::DescriptorEntry> entries;
    esql::Descriptor descriptor{};

    // Sets count and address anew at each call, because `entries` may have grown or been moved
    // since the last one. The pointer holds until the list changes or the object goes.
    const esql::Descriptor* get() {
        descriptor.count = static_cast<int32_t>(entries.size());
        descriptor.entries = entries.data();
        return &descriptor;
    }
};

/// The explicit-locking cursor of an UPDATE or DELETE: a SELECT FOR UPDATE of the table's first key under the same
/// condition, read to its end before each execution, so that the rows are locked before they change.
struct Companion {
    dbs_sql_request request;
    qdb_array_spec output;
    std::vector<std::vector<char>> values;
    // Declared last and so destroyed first, while the request, the output list and the buffers
    // that it was opened with still exist.
    std::unique_ptr<dbs_sql_cursor> cursor;
};

// The flags tell what exists in the database: `prepared` a statement to run, `declared` a cursor
// under `number`, `open` that this cursor is open. They are not one scale: after a cache eviction
// a cursor can be declared without being prepared. `on_break_list` must change together with the
// session's `broken` list, as the code tests the flag and does not search the list.
struct InfCursor final : LayerData {
    int32_t number = 0;     // of the cursor "cN"
    int32_t statement = 0;  // of the statement "sN"
    bool prepared = false;
    bool declared = false;
    bool open = false;  // the database cursor
    bool on_break_list = false;
    bool exhausted = false;
    bool puts = false;                  // an INSERT through a cursor, whose rows PUT holds until its FLUSH
    // It is also the index of the buffer row that the next INSERT fills.
    int32_t held_back = 0;              // rows of the value buffers that wait for the next execution
    // Null when the cursor has a statement of its own, which free_statement must then free itself.
    CachedStatement* cached = nullptr;  // the statement that it shares with other cursors of the session
    std::unique_ptr<Companion> companion;
    /// Bound once the query is opened, into the output buffers, which stay where they are for the cursor's life:
    /// each FETCH of the execution writes into the same variables.
    HostVariables outputs;
    /// Bound anew at each execution, in the room of the last one.
    HostVariables inputs;
};

// Needs `layer_data` to be set; inf_open_cursor sets it before its first use, and inf_close_cursor
// tests it first.
InfCursor& state_of(const dbs_sql_cursor& cursor) {
    return static_cast<InfCursor&>(*cursor.layer_data);
}

inf_session& session_of(const dbs_sql_cursor& cursor) {
    return static_cast<inf_session&>(*cursor.session().layer_data);
}

std::list<dbs_sql_cursor*>& break_list(inf_session& session) {
    return session.broken;
}

/// The session's cursors that are not in the break list.
int open_count(const inf_session& session) {
    // A broken cursor stays in `cursors` as well, so the difference is the number of those not
    // broken.
    return static_cast<int>(session.cursors.size() - session.broken.size());
}

/// The seconds that are left, 0 without a deadline, or -1 with `dbs_errno` 313 when it has passed.
int32_t seconds_left(const dbs_sql_cursor& cursor) {
    // With a deadline of 1000, a clock at 997 leaves 3 seconds; at 1000 nothing is left and the
    // call fails. A time limit that has just run out is thus never passed on as 0, which stands
    // for no deadline.
    if (cursor.deadline == 0) return 0;
    const int64_t left = cursor.deadline - al_time();
    return left > 0 ? static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)) : dbs_fail(E_QDM_QUERY_TIMEOUT);
}

int16_t* indicator_of(const qdb_buffer& buffer, int32_t row) {
    return buffer.indicators ? static_cast<int16_t*>(buffer.indicators) + row : nullptr;
}

/// Fills the host variables of a list from the values at row `row` of its buffers.
int fill_inputs(std::span<const qdb_var> variables, const qdb_buffers& buffers, int32_t row,
                std::vector<esql::DescriptorEntry>& entries) {
    // Appends one entry per variable in list order, with variables and buffers matched by index.
    // The entries hold addresses into the buffers, not copies, so the buffers must stay in place
    // until the statement has run. For a null the value buffer is left as it was.
    for (size_t i = 0; i < variables.size(); ++i) {
        const qdb_var& variable = variables[i];
        const qdb_buffer& buffer = buffers.entries[i];
        int16_t* indicator = indicator_of(buffer, row);
        const bool null = (variable.flags & kBindNull) != 0;
        // Written for values too, since the buffer is used again: a -1 from the last execution
        // would otherwise make the new value null.
        if (indicator) *indicator = null ? -1 : 0;
        if (!null && inf_fill_input(variable, static_cast<int16_t>(buffer.db.type),
                                    {buffer.value(row), static_cast<size_t>(buffer.db.size)}) < 0) {
            return -1;
        }
        entries.push_back(
            {static_cast<int16_t>(buffer.db.type), buffer.db.size, buffer.value(row), indicator, nullptr, {}});
    }
    return 0;
}

int bind_inputs(dbs_sql_cursor& cursor, HostVariables& inputs) {
    // The list is emptied but keeps its room, so a repeated execution need not allocate it again.
    inputs.entries.clear();
    // Host variables are matched to the statement's placeholders by position. SET or VALUES stands
    // before WHERE in the text, so its entries must go in first: with 2 values and 1 condition,
    // entries 0 and 1 are the values and entry 2 is the condition.
    if (cursor.has(kPlanHasValues)) {
        dbs_log_trace("\nFill SET/VALUES clause ...");
        if (fill_inputs(cursor.values(), cursor.value_buffers, 0, inputs.entries) < 0) return -1;
    }
    if (cursor.has(kPlanHasBinds)) {
        // The refresh comes before the fill, which reads the variables' flags and values.
        if (qdb_refresh_binds(cursor) < 0) return -1;
        dbs_log_trace("\nFill WHERE clause...");
        if (fill_inputs(cursor.binds(), cursor.bind_buffers, 0, inputs.entries) < 0) return -1;
    }
    if (dbs_logging(kDbsLogDbms)) {
        int number = 0;
        if (cursor.has(kPlanHasValues))
            number = inf_dump_binds(cursor.values(), cursor.value_buffers, 0, number, "DBMS Update Input");
        if (cursor.has(kPlanHasBinds))
            inf_dump_binds(cursor.binds(), cursor.bind_buffers, 0, number, "DBMS Where Input");
    }
    return 0;
}

/// The host type of a result column: a BLOB column comes as the text of its header and its row's identifier.
int16_t output_host_type(const qdb_output& output, const qdb_buffer& buffer) {
    return output.type() == ValueType::kBlob ? esql::kHostText : static_cast<int16_t>(buffer.db.type);
}

// Columns and buffers are matched by index, and every entry points at row 0, the row that
// deliver_row reads.
HostVariables output_variables(const dbs_sql_cursor& cursor) {
    HostVariables outputs;
    const std::span<const qdb_output> columns = cursor.outputs();
    outputs.entries.reserve(cursor.output_buffers.entries.size());
    for (size_t i = 0; i < cursor.output_buffers.entries.size(); ++i) {
        const qdb_buffer& buffer = cursor.output_buffers.entries[i];
        outputs.entries.push_back({output_host_type(columns[i], buffer),
                                   buffer.db.size,
                                   buffer.value(0),
                                   indicator_of(buffer, 0),
                                   nullptr,
                                   {}});
    }
    return outputs;
}

ProfiledCall profile(const char* operation, const dbs_sql_cursor& cursor) {
    return {operation, cursor.session().name, cursor.sql};
}

// Gives -1 whether or not it logs, so that a caller can return it directly. Errors below the
// native base are left to the caller without a log of the statement.
int report_statement(const dbs_sql_cursor& cursor) {
    if (dbs_errno >= kNativeErrorBase) {
        dbs_log_trace("\nExecute failed: error %d.", dbs_errno);
        inf_log_fatal_sql(cursor.sql);
    }
    return -1;
}

std::vector<CachedTable> tables_of(const dbs_sql_cursor& cursor) {
    std::vector<CachedTable> tables;
    for (const dbs_dd* dd : cursor.tables) tables.push_back({dd->phys_name, static_cast<int16_t>(dd->phys_compnr)});
    // A plan that names no tables falls back to the table of the request, so that a cached
    // statement is still filed under it.
    if (tables.empty() && cursor.request.dd) {
        tables.push_back({cursor.request.dd->phys_name, static_cast<int16_t>(cursor.request.dd->phys_compnr)});
    }
    return tables;
}

// Declared ahead for make_room, which frees the statements of broken cursors.
int free_statement(dbs_sql_cursor& cursor);

}  // namespace

/// Those of its cache, and those of cursors without it.
size_t inf_statements_held(const inf_session& session) {
    // A cached statement counts once, however many cursors share it: 5 in the cache and 2 cursors
    // with statements of their own give 7.
    size_t held = session.cache ? session.cache->size() : 0;
    for (const dbs_sql_cursor* cursor : session.cursors) {
        const InfCursor& state = state_of(*cursor);
        if (state.prepared && !state.cached) ++held;
    }
    return held;
}

namespace {

/// Before a new statement, at the session's limit: the oldest broken cursor gives up its statement, else the cache
/// its least fit one. -1 with `dbs_errno` 509 when neither has one to give.
int make_room(inf_session& session) {
    const size_t limit = static_cast<size_t>(std::max(inf_session_statement_limit(), 1));
    // The test is >=, so that there is room for one more afterwards: with a limit of 10 and 10
    // held, one must go. Each turn shortens the break list or evicts an entry, so the loop ends.
    while (inf_statements_held(session) >= limit) {
        if (!session.broken.empty()) {
            // Broken cursors are put in at the front, so the back holds the one that was broken
            // longest ago.
            dbs_sql_cursor* oldest = session.broken.back();
            session.broken.pop_back();
            state_of(*oldest).on_break_list = false;
            if (free_statement(*oldest) < 0) return -1;
            // The count is taken anew, because a cursor with a cached statement only gives back
            // its reference: the number held stays the same, and the loop goes on to the next
            // broken cursor or to the cache.
            continue;
        }
        if (!session.cache || session.cache->evict() != 0) {
            log_mesg("get_used_entry", 0, "No entry found in get_used_entry. Error %d.\n", E_QDM_BAD_CURSOR);
            return dbs_fail(E_QDM_BAD_CURSOR);
        }
    }
    return 0;
}

/// The statement of the cursor's text: the session's cached one, or one prepared now.
int prepare_statement(dbs_sql_cursor& cursor, uint32_t flags) {
    // Leaves `prepared` to the caller. A hit takes over the number of the cached statement and
    // needs no room, as nothing new is prepared. A miss makes room, takes the next number and
    // prepares, then offers the statement to the cache if there is one.
    InfCursor& state = state_of(cursor);
    inf_session& session = session_of(cursor);
    StatementCache* cache = session.cache.get();
    if (CachedStatement* hit = cache ? cache->lookup(cursor.sql, cursor.kind()) : nullptr) {
        dbs_log_trace("\nSTMT_CACHE: inf_cursor[%p]-reusing stmt(%p) from cache\n", static_cast<void*>(&cursor),
                      static_cast<void*>(hit));
        state.statement = hit->number;
        state.cached = hit;
        return 0;
    }
    if (make_room(session) < 0) return -1;
    state.statement = inf_names_of(session).next_statement();
    // `profiled` lives to the end of the `if`, so it spans the call in the condition.
    if (const ProfiledCall profiled = profile("parse", cursor); inf_prepare(state.statement, cursor.sql, flags) < 0)
        return -1;
    if (!cache) return 0;
    state.cached = cache->make(cursor.sql, cursor.kind(), tables_of(cursor), state.statement);
    if (state.cached) return 0;
    // The cache did not take the statement, and `prepared` is not yet set, so free_statement would
    // pass it over: it has to be freed here. The error of the failed step is kept over that call.
    const KeepErrno keep;
    inf_free(state.statement, 0, kInfTraceStatementFree);
    return -1;
}

/// Frees what the cursor holds in the database: its own cursor, and its statement unless the cache keeps it.
int free_statement(dbs_sql_cursor& cursor) {
    // May be called on a cursor that holds little or nothing: each step depends on its flag, and
    // the flags are cleared at the end even after a failure, so a second call does nothing. A
    // failed step does not stop the later ones; the outcome is returned at the end.
    InfCursor& state = state_of(cursor);
    Outcome outcome;
    // The cursor goes before the statement for which it was declared.
    if (state.declared) outcome.note(inf_free_cursor(state.number));
    if (state.prepared && state.cached) {
        dbs_log_trace("\nSTMT_CACHE: Decrementing no. of references on stmt[%p]\n", static_cast<void*>(state.cached));
        StatementCache::release(*state.cached);
        dbs_log_trace("STMT_CACHE: Decrementing no. of references - Done\n");
    } else if (state.prepared) {
        outcome.note(inf_free(state.statement, state.number, kInfTraceStatementFree));
    }
    state.cached = nullptr;
    state.prepared = state.declared = state.open = false;
    return outcome.result();
}

/// The flags of a cursor's PREPARE and DECLARE: a query is declared WITH HOLD, and prepared deferred unless the
/// session's cache keeps its statement.
uint32_t prepare_flags(const dbs_sql_cursor& cursor) {
    return cursor.kind() == StatementKind::kSelect && !session_of(cursor).cache ? uint32_t{kInfDeferPrepare} : 0u;
}

uint32_t declare_flags(const dbs_sql_cursor& cursor) {
    return cursor.kind() == StatementKind::kSelect ? uint32_t{kInfWithHold} : 0u;
}

// Serves both the opening and a later execution of a cursor that lost its statement. An UPDATE, a
// DELETE or a single-row INSERT ends up with a statement alone, to be executed directly; a query
// or an array INSERT also gets a declared cursor.
int prepare(dbs_sql_cursor& cursor) {
    InfCursor& state = state_of(cursor);
    // A cursor whose statement was evicted still has its own.
    if (state.declared && inf_free_cursor(state.number) < 0) return -1;
    state.declared = false;
    state.number = inf_names_of(session_of(cursor)).next_cursor();
    dbs_log_trace("Allocating cursor...\n");
    dbs_log_trace("\n\tmax_binds\t= %zu\n",
                  std::max(cursor.values().size() + cursor.binds().size(), cursor.outputs().size()));
    dbs_log_trace("Prepare SQL Statement.\n");
    const bool select = cursor.kind() == StatementKind::kSelect;
    // An INSERT goes through PUT only if its setting is on and the value buffers have room for
    // more than one row; with one row there is nothing to gather, and it is executed directly.
    state.puts = cursor.kind() == StatementKind::kInsert && (inf_resources().inf_init & kInfArrayInsert) &&
                 cursor.value_buffers.rows > 1;
    const auto failed = [&] {
        dbs_log_trace("\nPrepare SQL Statement - ERROR\n");
        return report_statement(cursor);
    };
    if (prepare_statement(cursor, prepare_flags(cursor)) < 0) return failed();
    // Set before the DECLARE, so that if that fails, free_statement in inf_open_cursor finds the
    // statement and releases it.
    state.prepared = true;
    if (select || state.puts) {
        if (inf_declare(state.statement, state.number, declare_flags(cursor)) < 0) return failed();
        state.declared = true;
    }
    state.open = false;
    dbs_log_trace("\nPrepare SQL Statement - Processed.\n");
    return 0;
}

/// 1 when the cursor was in the break list, else 0.
int take_off_break_list(dbs_sql_cursor& cursor) {
    InfCursor& state = state_of(cursor);
    if (!state.on_break_list) return 0;
    inf_session& session = session_of(cursor);
    break_list(session).remove(&cursor);
    state.on_break_list = false;
    dbs_log_trace("Cursor %p removed from break list[%zu].\n", static_cast<void*>(&cursor), session.broken.size());
    return 1;
}

/// The oldest broken cursors beyond the limit give up their statements.
void bound_break_list(inf_session& session) {
    // With a limit of 2, breaking A, B and C in turn gives the list C, B, A, and A loses its
    // statement. A limit of 0 or less takes the statement even from the cursor that was just
    // broken. Such a cursor stays usable, as its next execution prepares it again.
    std::list<dbs_sql_cursor*>& list = break_list(session);
    const size_t limit = static_cast<size_t>(std::max(inf_resources().inf_retained_cursors, 0));
    while (list.size() > limit) {
        dbs_log_trace("\nTaking last of %zu break_cursors.\n", list.size());
        dbs_sql_cursor* oldest = list.back();
        list.pop_back();
        state_of(*oldest).on_break_list = false;
        free_statement(*oldest);
    }
}

// After the database found a prepared statement no longer valid (1710), as a table that it names was altered since:
// the statement is prepared again under its name, and the cursors declared for it are declared again.

int redo_prepare(dbs_sql_cursor& cursor) {
    InfCursor& state = state_of(cursor);
    dbs_log_trace("Start informix_redo_prepare().\n");
    // Freed and prepared under the same number, so that the cache entry and the other cursors that
    // refer to this number need no change.
    inf_free(state.statement, state.number, 0);
    if (inf_prepare(state.statement, cursor.sql, prepare_flags(cursor)) < 0) return -1;
    dbs_log_trace("informix_redo_prepare() done.\n");
    return 0;
}

// Leaves the cursor declared under its old number but closed; the caller opens it. A cursor
// without a declaration, such as that of an UPDATE, has nothing to redo.
int redo_declare(dbs_sql_cursor& cursor) {
    InfCursor& state = state_of(cursor);
    if (!state.declared) return 0;
    inf_close_if_open(state.number);
    state.open = false;
    inf_free_cursor(state.number);
    // Cleared until the DECLARE has succeeded, so that after a failure free_statement does not
    // free a cursor that is no longer there.
    state.declared = false;
    if (inf_declare(state.statement, state.number, declare_flags(cursor)) < 0) return -1;
    state.declared = true;
    dbs_log_trace("informix_redo_declare() done.\n");
    return 0;
}

/// The broken cursors that share the statement through the cache. One that cannot be declared again gives up its
/// statement, so that its next execution prepares anew.
int redeclare_break_list(const dbs_sql_cursor& cursor) {
    const int32_t statement = state_of(cursor).statement;
    for (dbs_sql_cursor* other : session_of(cursor).broken) {
        // The cursor itself was dealt with by redo_declare. The others are found by statement
        // number, which cursors sharing a cache entry have in common.
        if (other == &cursor || state_of(*other).statement != statement) continue;
        dbs_log_trace("redeclare cursor (%p) in break list : ", static_cast<void*>(other));
        if (redo_declare(*other) < 0) {
            dbs_log_trace("informix_redo_declare() failed\n");
            // The failed cursor stays in the break list without a statement; inf_exec_cursor takes
            // it off and prepares it. The error of the DECLARE is kept over the freeing.
            const KeepErrno keep;
            free_statement(*other);
            return -1;
        }
    }
    return 0;
}

int redo_statement(dbs_sql_cursor& cursor) {
    // The order matters: a cursor can be declared only for a statement that is prepared, so the
    // PREPARE comes first, and a failure stops the steps after it.
    return redo_prepare(cursor) < 0 || redo_declare(cursor) < 0 || redeclare_break_list(cursor) < 0 ? -1 : 0;
}

/// A query's cursor with its inputs, a PUT cursor without.
int open_database_cursor(dbs_sql_cursor& cursor, const esql::Descriptor* inputs, uint32_t flags) {
    InfCursor& state = state_of(cursor);
    // One retry and no more: a second failure is returned, even if it is the same error. The
    // inputs are not bound again, as their values still stand in the buffers.
    if (inf_open(state.number, inputs, flags) < 0) {
        if (dbs_errno != kStalePlanError) return -1;
        dbs_log_trace("inf_open() failed; prepared stmt is invalid ! prepare stmt, declare and open cursors again\n");
        if (redo_statement(cursor) < 0 || inf_open(state.number, inputs, flags) < 0) return -1;
    }
    state.open = true;
    return 0;
}

int execute_statement(dbs_sql_cursor& cursor, HostVariables& inputs, int32_t timeout, int32_t& row_count) {
    InfCursor& state = state_of(cursor);
    if (inf_execute(state.statement, inputs.get(), timeout) < 0) {
        if (dbs_errno != kStalePlanError) return -1;
        dbs_log_trace("inf_execute() failed; prepared stmt is invalid ! prepare it again\n");
        // A new PREPARE is enough here. Queries and PUT cursors take other paths, so this cursor
        // has no declaration to redo.
        if (redo_prepare(cursor) < 0 || inf_execute(state.statement, inputs.get(), timeout) < 0) return -1;
    }
    // Read straight after the execution, before another statement can change the count.
    row_count = inf_rows_processed();
    return 0;
}

/// A FETCH that found its statement no longer valid: prepared, declared and opened again, with its inputs bound anew,
/// the cursor fetches from its first row.
int fetch_again(dbs_sql_cursor& cursor, HostVariables& outputs, int32_t timeout) {
    InfCursor& state = state_of(cursor);
    dbs_log_trace(
        "informix_fetch() failed; prepared stmt is invalid ! prepare stmt, declare cursors, open crrent "
        "cursor, fetch again\n");
    HostVariables& inputs = state.inputs;
    // The inputs were bound for the execution, so they are filled again before the query is opened
    // anew.
    if (redo_statement(cursor) < 0 || bind_inputs(cursor, inputs) < 0) return -1;
    dbs_log_trace("Start informix_redo_open().\n");
    // Calls inf_open itself and not open_database_cursor, which would answer another stale
    // statement with a further round of preparing.
    if (inf_open(state.number, inputs.get(), kInfUsingDescriptor) < 0) return -1;
    state.open = true;
    dbs_log_trace("informix_redo_open() done.\n");
    outputs = output_variables(cursor);
    return inf_fetch(state.number, outputs.get(), timeout);
}

/// PUTs the rows from `first` on and FLUSHes them. After a failed row the runtime has inserted those before it.
int put_rows(dbs_sql_cursor& cursor, int32_t first, int32_t rows) {
    // The rows were converted when exec_insert_cursor put them in the buffers, so here the entries
    // are merely pointed at one row after another. `rows` is the end of the range, not a count
    // from `first`.
    InfCursor& state = state_of(cursor);
    HostVariables values;
    for (int32_t row = first; row < rows; ++row) {
        values.entries.clear();
        for (const qdb_buffer& buffer : cursor.value_buffers.entries) {
            values.entries.push_back({static_cast<int16_t>(buffer.db.type),
                                      buffer.db.size,
                                      buffer.value(row),
                                      indicator_of(buffer, row),
                                      nullptr,
                                      {}});
        }
        if (const ProfiledCall profiled = profile("multi_exec", cursor); inf_put(state.number, values.get()) < 0)
            return -1;
    }
    dbs_log_trace("\nFLUSH CURSOR ID %d\n", state.number);
    return inf_flush(state.number);
}

/// The held rows go in one FLUSH; a duplicate is counted and passed over, and the rows after it go on. Rows out are
/// those inserted and the duplicates.
int buffer_inserts(dbs_sql_cursor& cursor, int32_t rows, bool ignore_duplicates, int32_t& row_count) {
    // Say 5 rows are sent and the third is a duplicate. The first round inserts 2 and fails, so
    // inserted is 2 and duplicates 1; the next starts at index 3 and inserts the other 2, and 4 +
    // 1 ends the loop. A failure other than a duplicate ends it at once, with the rows after it
    // unsent.
    InfCursor& state = state_of(cursor);
    dbs_log_trace("In buffer_inserts(): rows_to_do = %d, no_rows = %d\n", rows, rows);
    if (open_database_cursor(cursor, nullptr, 0) < 0) return -1;
    int32_t inserted = 0, duplicates = 0;
    int result = 0;
    while (inserted + duplicates < rows) {
        // Cleared so that the test below sees the error of this round and not that of an earlier
        // duplicate.
        dbs_errno = 0;
        const int put = put_rows(cursor, inserted + duplicates, rows);
        // Counted even after a failure, since the rows before the failed one are in the table; the
        // next round would otherwise send them again.
        inserted += inf_rows_processed();
        if (put == 0) break;
        if (dbs_errno != E_QDM_DUPLICATE) {
            result = -1;
            break;
        }
        ++duplicates;
        if (!ignore_duplicates) result = -1;
    }
    {
        const KeepErrno keep;
        // Closed however the loop ended. With `open` cleared, the next batch opens the cursor
        // afresh and does not have to break it first.
        if (inf_close(state.number) < 0 && result == 0) result = -1;
        state.open = false;
    }
    // A duplicate that was passed over must not leave its error behind on success.
    if (result == 0) dbs_errno = 0;
    row_count = inserted + duplicates;
    dbs_log_trace("Out buffer_inserts() dbs_errno = %d no_insert = %d, no_dupl = %d\n", dbs_errno, inserted,
                  duplicates);
    return result;
}

/// With `inf_init`'s bit for it, an INSERT that runs now first locks its table in exclusive mode.
int lock_before_insert(const dbs_sql_cursor& cursor) {
    // Anything but an INSERT with a table, under that setting, passes without a lock.
    if (cursor.kind() != StatementKind::kInsert || !(inf_resources().inf_init & kInfLockBeforeInsert) ||
        !cursor.request.dd) {
        return 0;
    }
    if (inf_execute_immediate(formatted("lock table %s in exclusive mode;\n", cursor.request.dd->phys_name.c_str())) >=
        0) {
        return 0;
    }
    // A table held by another user is reported to the caller as a lock conflict, the same error
    // that execution_failure and informix_fetch give for it.
    return dbs_errno == E_QDM_TABLE_LOCKED ? dbs_fail(E_QDM_LOCKED) : -1;
}

int execution_failure(const dbs_sql_cursor& cursor) {
    // Native errors are logged with their statement and go out unchanged. For a statement that is
    // not a query a locked table becomes E_QDM_LOCKED; other mapped errors stay as they are.
    if (dbs_errno >= kNativeErrorBase) return report_statement(cursor);
    if (cursor.kind() != StatementKind::kSelect && dbs_errno == E_QDM_TABLE_LOCKED) return dbs_fail(E_QDM_LOCKED);
    return -1;
}

int end_of_rows(dbs_sql_cursor& cursor) {
    dbs_log_flagged(kDbsLogDbms, "\nFetch : end of set.");
    // The iteration may have a further step to run, in which case its result is the answer to this
    // fetch. Only without one is the set really at its end.
    if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kAdvance)) return *result;
    if (break_cursor(cursor) < 0) return -1;
    // The break has cleared `executed`. Without this flag a further fetch would be taken for one
    // on a cursor that was never executed, and give an internal error in place of the end of the
    // set.
    state_of(cursor).exhausted = true;
    return dbs_fail(E_QDM_END_OF_FILE);
}

int deliver_row(dbs_sql_cursor& cursor) {
    // A row that is being skipped counts as fetched, but its values are not converted.
    if (cursor.skipping) return 0;
    const std::span<qdb_output> outputs = cursor.outputs();
    if (dbs_logging(kDbsLogDbms)) inf_dump_results(outputs, cursor.output_buffers, 0, "DBMS Output Row");
    for (size_t i = 0; i < outputs.size(); ++i) {
        qdb_output& output = outputs[i];
        const qdb_buffer& buffer = cursor.output_buffers.entries[i];
        const int16_t* indicator = indicator_of(buffer, 0);
        if (indicator && *indicator != 0) {
            output.state = ValueState::kNull;
            // In SQL a function such as MAX over no rows still returns one row, holding null. For
            // an output so marked this null is reported as the end of the set. The database cursor
            // stays open here; the next execution, break or close ends it.
            if (output.null_ends_set) {
                state_of(cursor).exhausted = true;
                dbs_log_trace("Null returned on group function -> ret error %d.\n", E_QDM_END_OF_FILE);
                dbs_log_flagged(kDbsLogDbms, "\nNull on group function: end of set.");
                return dbs_fail(E_QDM_END_OF_FILE);
            }
            // The output is marked as null, and its data area keeps what it held before.
            continue;
        }
        output.state = ValueState::kLoaded;
        if (inf_fill_output(output, static_cast<int16_t>(buffer.db.type),
                            {buffer.value(0), static_cast<size_t>(buffer.db.size)}) < 0) {
            return -1;
        }
    }
    if (cursor.request.output) dbs_log_output_row(*cursor.request.output);
    dbs_log_trace("Fetch SQL cursor - Processed\n");
    return 0;
}

/// An INSERT of an array: the row waits in the value buffers while more may follow.
int exec_insert_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) {
    // With buffers of 3 rows and three calls that may hold back, the first two leave `held_back`
    // at 1 and 2 and return without touching the database; the third makes `rows` 3, which fills
    // the buffers, so all three rows are sent. A held row reports a row count of 0, as
    // inf_exec_cursor set it.
    InfCursor& state = state_of(cursor);
    const bool flush_only = (mode & kExecuteOnlyHeldBack) != 0;
    const int32_t position = state.held_back;
    if (!flush_only) {
        // The entries are thrown away: what counts is the conversion into the buffers at
        // `position`, from which put_rows makes its own entries. If it fails, `held_back` is
        // unchanged and the earlier rows still wait.
        std::vector<esql::DescriptorEntry> converted;
        if (fill_inputs(cursor.values(), cursor.value_buffers, position, converted) < 0) return -1;
    }
    const int32_t rows = flush_only ? position : position + 1;
    // Compared as a whole, not as a bit: any further bit in the mode sends the row now, together
    // with those that wait.
    const bool holds_back = mode == kExecuteMayHoldBack && rows < cursor.value_buffers.rows;
    // Reset before the rows are sent, so that a batch that fails is not sent a second time by the
    // next call.
    state.held_back = holds_back ? rows : 0;
    if (holds_back || rows == 0) {
        dbs_log_trace(holds_back ? "\nRow buffered for array insert." : "\nNo rows in buffer.");
        return 0;
    }
    if (lock_before_insert(cursor) < 0) return -1;
    // Only rows that may be duplicates are held back.
    const bool ignore_duplicates = flush_only || (position > 0 && (mode & kExecuteMayHoldBack));
    const int result = [&] {
        const ProfiledCall profiled = profile("exec", cursor);
        return buffer_inserts(cursor, rows, ignore_duplicates, row_count);
    }();
    if (result < 0) return execution_failure(cursor);
    // The rows out of a PUT cursor's execution count the execution, not the rows it sent.
    row_count = 1;
    qdb_reset_children(cursor);
    return 0;
}

// A companion is itself a SELECT, so this is false for it and it gets no companion of its own.
bool wants_companion(const dbs_sql_request& request) {
    const uint32_t init = inf_resources().inf_init;
    return request.dd && ((request.kind == StatementKind::kUpdate && (init & kInfLockingUpdate)) ||
                          (request.kind == StatementKind::kDelete && (init & kInfLockingDelete)));
}

int open_companion(dbs_sql_cursor& cursor) {
    dbs_log_trace("Open Explicit Locking: DML type = %d\n", static_cast<int>(cursor.kind()));
    const dbs_dd& dd = *cursor.request.dd;
    // The SELECT reads the parts of the first index, so a table without one cannot be locked this
    // way, and the open fails.
    if (dd.indexes.empty() || dd.indexes.front().parts.empty()) return dbs_internal_error(Condition::kIllegal);
    auto companion = std::make_unique<Companion>();
    for (const dbs_column* part : dd.indexes.front().parts) {
        // A key of two columns with sizes 4 and 10 gets two buffers of 4 and 10 bytes. At least
        // one byte is allotted, so that `data` has storage to point to.
        companion->values.emplace_back(static_cast<size_t>(std::max(part->size, 1)));
        qdb_output output;
        output.column = part;
        // Stays valid as `values` grows: its inner vectors are then moved, and their storage stays
        // where it is.
        output.data = companion->values.back().data();
        companion->output.entries.push_back(output);
    }
    companion->request = {.kind = StatementKind::kSelect,
                          .session = cursor.request.session,
                          .dd = &dd,
                          .select_flags = kSelectForUpdate,
                          .where = cursor.request.where,
                          .query = cursor.request.query,
                          .output = &companion->output};
    companion->cursor = open_cursor(companion->request);
    if (!companion->cursor) return -1;
    state_of(cursor).companion = std::move(companion);
    return 0;
}

/// Reads the companion's rows, which locks them.
int lock_through_companion(dbs_sql_cursor& cursor) {
    Companion* companion = state_of(cursor).companion.get();
    if (!companion) return 0;
    int32_t rows = 0;
    if (exec_cursor(*companion->cursor, 0, rows) < 0) return -1;
    // Ends at the first failure, which is expected to be the end of the set; any other error means
    // that not all rows were locked, and the change must not run. The values read are not used.
    while (fetch_cursor(*companion->cursor) == 0) {
    }
    if (dbs_errno != E_QDM_END_OF_FILE) return -1;
    // The end of the companion's rows is no error of the statement that follows.
    dbs_errno = 0;
    return inf_use_session_connection(session_of(cursor));
}

}  // namespace

std::unique_ptr<dbs_sql_cursor> inf_open_cursor(dbs_sql_request& request) {
    dbs_log_trace("\nRequest: Open SQL Cursor \n");
    std::unique_ptr<dbs_sql_cursor> cursor = qdb_open_cursor(request, inf_plan_hints(request));
    if (!cursor) return nullptr;
    cursor->layer_data = std::make_unique<InfCursor>();
    // Needs `layer_data`, set just above, since both steps and the cleanup reach the state through
    // it.
    if (inf_use_session_connection(session_of(*cursor)) < 0 || prepare(*cursor) < 0) {
        // The cursor is not in the session's list yet, so it is enough to free what was prepared;
        // the object goes with its unique_ptr.
        free_statement(*cursor);
        return nullptr;
    }
    inf_session& session = session_of(*cursor);
    // The list holds a plain pointer while the caller owns the object. inf_close_cursor takes it
    // out again, so it must run before the cursor is destroyed, unless the session's cursors were
    // freed already.
    session.cursors.push_front(cursor.get());
    dbs_log_trace("Cursor %p put in open list [%d].\n", static_cast<void*>(cursor.get()), open_count(session));
    if (wants_companion(request) && open_companion(*cursor) < 0) {
        // By now the session lists the cursor, so it needs a full close: a mere free would leave
        // the list pointing at a destroyed object. The error of the companion is kept.
        const KeepErrno keep;
        close_cursor(*cursor);
        return nullptr;
    }
    dbs_log_trace("\nOpened SQL cursor. Addr = %p", static_cast<void*>(cursor.get()));
    return cursor;
}

int inf_exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) {
    static_cast<void>(mode);
    row_count = dbs_errno = 0;
    if (inf_use_session_connection(session_of(cursor)) < 0) return -1;
    if (lock_through_companion(cursor) < 0) return -1;
    dbs_log_trace("Request: Execute/Open SQL Cursor Addr: %p, Plan = %#o\n", static_cast<void*>(&cursor), cursor.plan);
    InfCursor& state = state_of(cursor);
    // Executing again without a break in between is allowed. The break puts the cursor in the
    // break list and, under a small limit, may take its statement, which is why the list and
    // `prepared` are tested after it.
    if (state.open && break_cursor(cursor) < 0) return -1;
    if (state.on_break_list) {
        dbs_log_trace("Taking cursor (%d) from break list.\n", state.number);
        take_off_break_list(cursor);
        dbs_log_trace("Cursor %p put in open list [%d].\n", static_cast<void*>(&cursor),
                      open_count(session_of(cursor)));
    }
    // The statement may be gone through the limit on broken cursors, a cache eviction or
    // inf_close_cursors_on.
    if (!state.prepared) {
        dbs_log_trace("Cursor detached: re-opening.\n");
        if (prepare(cursor) < 0) {
            dbs_log_trace("Re-open detached cursor failed.\n");
            return -1;
        }
    }
    state.exhausted = false;
    cursor.executed = false;
    if (state.puts) return exec_insert_cursor(cursor, mode, row_count);
    HostVariables& inputs = state.inputs;
    if (bind_inputs(cursor, inputs) < 0) return -1;
    if (lock_before_insert(cursor) < 0) return -1;
    // Measured after the locking steps, so that the time they took is counted. A deadline that has
    // passed fails here, before the statement is sent.
    const int32_t timeout = seconds_left(cursor);
    if (timeout < 0) return -1;
    const int result = [&] {
        const ProfiledCall profiled = profile("exec", cursor);
        return cursor.kind() == StatementKind::kSelect ? open_database_cursor(cursor, inputs.get(), kInfUsingDescriptor)
                                                       : execute_statement(cursor, inputs, timeout, row_count);
    }();
    if (result < 0) return execution_failure(cursor);
    // Lets informix_fetch go ahead; other statements return no rows.
    cursor.executed = cursor.kind() == StatementKind::kSelect;
    if (cursor.executed) state.outputs = output_variables(cursor);
    qdb_reset_children(cursor);
    return 0;
}

int informix_fetch(dbs_sql_cursor& cursor) {
    dbs_log_trace("Request: Fetch SQL cursor. Addr: %p\n", static_cast<void*>(&cursor));
    if (inf_use_session_connection(session_of(cursor)) < 0) return -1;
    // A running iteration may answer the fetch by itself, and then this cursor is not read.
    if (const std::optional<int> result = qdb_iteration_step(cursor, IterationMode::kContinue)) return *result;
    InfCursor& state = state_of(cursor);
    // Tested before `executed`, which the break at the end of the set has cleared: a fetch past
    // the end is an ordinary result, one without an execution an internal error.
    if (state.exhausted) {
        dbs_log_trace("Set exhausted, no more rows to fetch.\n");
        return dbs_fail(E_QDM_END_OF_FILE);
    }
    if (!cursor.executed || !state.open) {
        dbs_log_trace("Cursor not executed before fetch.\n");
        return dbs_internal_error(Condition::kIllegal, {Address{&cursor}, Octal{cursor.plan}, "fetch"});
    }
    const int32_t timeout = seconds_left(cursor);
    if (timeout < 0) return -1;
    const bool repeatable = (cursor.request.select_flags & kSelectSharedLock) != 0;
    if (repeatable) {
        dbs_log_flagged(kDbsLogSql, "Set isolation to REPEATABLE READ\n");
        if (inf_set_isolation(Isolation::kRepeatableRead) < 0) return -1;
    }
    HostVariables& outputs = state.outputs;
    // One row a FETCH: the descriptor holds one row.
    dbs_log_trace("Fetching %d rows from DBMS.\n", 1);
    int fetched = [&] {
        const ProfiledCall profiled = profile("multi_fetch", cursor);
        return inf_fetch(state.number, outputs.get(), timeout);
    }();
    // Done once; if the repeated fetch fails too, its error is handled below like that of a first
    // one.
    if (fetched < 0 && dbs_errno == kStalePlanError) fetched = fetch_again(cursor, outputs, timeout);
    if (repeatable) {
        // Runs after a failed fetch as well, so that the higher level does not stay on the
        // connection. The fetch's error is kept, as the tests below depend on it.
        const KeepErrno keep;
        dbs_log_flagged(kDbsLogSql, "Set isolation to DIRTY READ\n");
        inf_set_isolation(Isolation::kDirtyRead);
    }
    if (fetched < 0) {
        if (dbs_errno == E_QDM_NO_RECORD || dbs_errno == E_QDM_END_OF_FILE) return end_of_rows(cursor);
        if (dbs_errno >= kNativeErrorBase) {
            dbs_log_trace("\nFetch failed: error %d.", dbs_errno);
            inf_dump_null_results(cursor.outputs(), cursor.output_buffers, 0);
            inf_log_fatal_sql(cursor.sql);
            // A native error ends the query: the cursor is broken, and the caller gets the fetch's
            // error, not one from the break.
            const KeepErrno keep;
            break_cursor(cursor);
            return -1;
        }
        // Mapped errors such as a lock leave the cursor open and executed, so the caller can fetch
        // again.
        return dbs_errno == E_QDM_TABLE_LOCKED ? dbs_fail(E_QDM_LOCKED) : -1;
    }
    dbs_log_trace("Fetched %d rows from DBMS.\n", 1);
    return deliver_row(cursor);
}

// Breaks the dependents first, then the companion, then the cursor itself. Statement and
// declaration remain, so the next execution need only open the cursor again, unless
// bound_break_list takes them. Breaking twice does no harm: the second call returns 0.
int inf_break_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("Request: Break SQL cursor. Addr: %p\n", static_cast<void*>(&cursor));
    InfCursor& state = state_of(cursor);
    if (qdb_break_children(cursor) < 0) return -1;
    if (state.companion && break_cursor(*state.companion->cursor) < 0) return -1;
    cursor.executed = false;
    if (state.on_break_list || (!state.prepared && !state.open)) {
        dbs_log_trace("SQL Cursor already in break status.\n");
        return 0;
    }
    if (inf_use_session_connection(session_of(cursor)) < 0) return -1;
    if (state.open) {
        // Cleared before the close, so that a failed close is not tried again. In that case the
        // cursor does not go into the break list either.
        state.open = false;
        if (inf_close(state.number) < 0) {
            dbs_log_trace("\nBreak cursor failed: dbs_errno %d.", dbs_errno);
            return report_statement(cursor);
        }
    }
    inf_session& session = session_of(cursor);
    break_list(session).push_front(&cursor);
    state.on_break_list = true;
    dbs_log_trace("Cursor %p removed from open list[%d]\n", static_cast<void*>(&cursor), open_count(session));
    dbs_log_trace("Cursor %p put in break list [%zu].\n", static_cast<void*>(&cursor), session.broken.size());
    bound_break_list(session);
    return 0;
}

// Goes on after a failed step, so that one error does not leave the rest unreleased, and returns
// the outcome at the end. The object itself is not destroyed here.
int inf_close_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("Request: Close SQL cursor. Addr %p\n", static_cast<void*>(&cursor));
    Outcome outcome;
    outcome.note(qdb_close_children(cursor));
    if (!cursor.layer_data) return outcome.result();
    InfCursor& state = state_of(cursor);
    if (state.companion) {
        outcome.note(close_cursor(*state.companion->cursor));
        state.companion.reset();
    }
    inf_session& session = session_of(cursor);
    // The lists are left before the database is called, so that they no longer point at the cursor
    // even if a later step fails.
    const bool was_broken = take_off_break_list(cursor) != 0;
    session.cursors.remove(&cursor);
    if (!was_broken) {
        dbs_log_trace("Cursor %p removed from open list[%d]\n", static_cast<void*>(&cursor), open_count(session));
    }
    // `declared` counts too: after an eviction the cursor has lost its statement but still has its
    // database cursor.
    if (state.prepared || state.declared) {
        outcome.note(inf_use_session_connection(session_of(cursor)));
        if (state.open) outcome.note(inf_close_if_open(state.number));
        outcome.note(free_statement(cursor));
    }
    cursor.executed = false;
    return outcome.result();
}

// Tables are compared by physical name without regard to case. The cursors remain in the session's
// list and can be executed later, which prepares them again. A shared statement loses just their
// references here and is not itself freed.
int inf_close_cursors_on(dbs_session& session, const dbs_dd& dd) {
    dbs_log_trace("Close & Free open cursors on this table\n");
    if (!session.layer_data) return 0;
    Outcome outcome;
    for (dbs_sql_cursor* cursor : static_cast<inf_session&>(*session.layer_data).cursors) {
        const bool reads = std::ranges::any_of(
            cursor->tables, [&](const dbs_dd* other) { return equal_ignoring_case(other->phys_name, dd.phys_name); });
        dbs_log_trace("table_in_cursor: %s %03d\t%p\t - %s\n", dd.name.c_str(), dd.phys_compnr,
                      static_cast<void*>(cursor), reads ? "Y" : "N");
        if (!reads || (!state_of(*cursor).prepared && !state_of(*cursor).declared)) continue;
        outcome.note(break_cursor(*cursor));
        // Without a statement the cursor has nothing to give up, so it must not take a place in
        // the break list. If the limit already took its statement during the break, free_statement
        // finds nothing left to do.
        take_off_break_list(*cursor);
        outcome.note(free_statement(*cursor));
    }
    return outcome.result();
}

// Must run before the cached statement is destroyed, as the cursors hold its address. With
// `prepared` cleared, their next execution prepares anew; `declared` stays set so that the old
// database cursor is still freed.
void inf_detach_cached_users(inf_session& session, const CachedStatement& statement) {
    for (dbs_sql_cursor* cursor : session.cursors) {
        InfCursor& state = state_of(*cursor);
        if (state.cached != &statement) continue;
        dbs_log_trace("\nSTMT_CACHE: inf_cursor->inf_stmt set to null for %p\n", static_cast<void*>(cursor));
        state.cached = nullptr;
        state.prepared = false;
    }
}

int inf_free_session_cursors(dbs_session& session, std::source_location caller) {
    inf_trace_caller(caller);
    dbs_log_trace("\nIn free cursors on close session...\n");
    if (!session.layer_data) return 0;
    inf_session& own = static_cast<inf_session&>(*session.layer_data);
    std::list<dbs_sql_cursor*>& list = break_list(own);
    Outcome outcome;
    // The cursors still in use are broken first, which closes them in the database and puts them in the break list.
    const std::vector<dbs_sql_cursor*> in_use(own.cursors.begin(), own.cursors.end());
    for (dbs_sql_cursor* cursor : in_use) {
        if (!state_of(*cursor).on_break_list) outcome.note(break_cursor(*cursor));
    }
    while (!list.empty()) {
        dbs_sql_cursor* cursor = list.front();
        // Taken off before the freeing, so that flag and list agree if the freeing fails.
        list.pop_front();
        state_of(*cursor).on_break_list = false;
        outcome.note(free_statement(*cursor));
    }
    // This forgets the cursors without destroying them: they belong to whoever opened them.
    own.cursors.clear();
    dbs_log_trace("\nOut Free cursors on close session\n");
    return outcome.result();
}

}  // namespace tarv::driver
