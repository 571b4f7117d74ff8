/*
 * Turns an SQL request into an open cursor. The text is either generated or copied from the
 * statement kept with the request, which is possible for a SELECT whose session, row limit, hints
 * and variable shapes are unchanged. The cursor then gets its tables, bind entries and buffers,
 * and a plan of several statements gets one further request per later step. The bits in `plan`
 * carry decisions from one stage to the next, so the stages depend on their order. Opening records
 * only the descriptions of query variables; their values come from qdb_refresh_binds.
 */
#include "driver/framework/sql/generator.h"

#include <algorithm>

#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/sql/statement_text.h"

namespace tarv::driver {
namespace {

// Upper limit for the rows of one array fetch. It also caps a size asked for by a hint, but has no
// part in array inserts.
constexpr int32_t kMaxArraySize = 1000;

// The names are found by distance from kSelect, so the four kinds must stay consecutive and in the
// order select, insert, update, delete.
const char* operation_name(StatementKind kind) {
    constexpr const char* kNames[] = {"qdb_open_select_cursor", "qdb_open_insert_cursor", "qdb_open_update_cursor",
                                      "qdb_open_delete_cursor"};
    return kNames[static_cast<int>(kind) - static_cast<int>(StatementKind::kSelect)];
}

/// Into `tables`, which is empty.
void list_tables_touched(const dbs_sql_request& request, std::vector<const dbs_dd*>& tables) {
    if (request.dd) tables.push_back(request.dd);
    if (request.query) {
        for (const qps_table* table : request.query->touched) tables.push_back(table->dd);
        for (const qps_dbexpr::Union& part : request.query->unions) {
            for (const qps_table* table : part.select->tables) tables.push_back(table->dd);
        }
    }
    // Shadows are appended to the vector being walked. Counting down from the size before the
    // first append keeps the new entries out of the walk, and indexing stays valid when push_back
    // reallocates. A table that is touched twice is listed twice.
    for (size_t i = tables.size(); i-- > 0;) {
        if (tables[i]->shadow && !tables[i]->is_shadow()) tables.push_back(tables[i]->shadow);
    }
}

const qp_general_hints* hints_of(const dbs_sql_request& request) {
    return request.query && request.query->hints ? &*request.query->hints : nullptr;
}

// The server flag comes first: without kSqlArrayFetch a hint cannot turn array fetching on. With
// it, a hint overrides the configured default in either direction.
bool fetches_arrays(const dbs_sql_request& request) {
    const dbs_server_property& properties = dbs_properties();
    if (request.kind != StatementKind::kSelect || !(properties.sql_flags & kSqlArrayFetch)) return false;
    const qp_general_hints* hints = hints_of(request);
    if (!hints || !hints->array_fetching) return properties.array_fetch_default;
    dbs_log_trace("\nHint used: array fetching %s", *hints->array_fetching ? "enabled" : "disabled");
    return *hints->array_fetching;
}

bool inserts_arrays(const dbs_sql_request& request) {
    const dbs_server_property& properties = dbs_properties();
    return request.kind == StatementKind::kInsert && (properties.sql_flags & kSqlArrayInsert) &&
           properties.array_insert;
}

// Reads kPlanArrayFetch, so that bit must be decided before the call. The limits apply in
// sequence: a hinted size of 5000 is cut to 1000, and with a row limit of 20 it ends at 20. A size
// of zero or less, hinted or not, means the server's default, which then passes through the same
// limits.
int32_t rows_to_fetch(const dbs_sql_cursor& cursor) {
    if (!cursor.has(kPlanArrayFetch)) return 1;
    const qdb_array_spec& output = *cursor.request.output;
    int64_t rows = output.array_size;
    if (const qp_general_hints* hints = hints_of(cursor.request); hints && hints->array_size) {
        rows = *hints->array_size;
        dbs_log_trace("\nHint used: array size set to %d", static_cast<int>(*hints->array_size));
    }
    if (rows <= 0) rows = dbs_properties().default_array_size;
    if (rows > kMaxArraySize) {
        rows = kMaxArraySize;
        dbs_log_trace("\nArray size exceeds limit: reduced to %d", kMaxArraySize);
    }
    if (output.row_limit > 0 && rows > output.row_limit) {
        rows = output.row_limit;
        dbs_log_trace("\nArray size exceeds WITH <n> ROWS: reduced to %d", output.row_limit);
    }
    return static_cast<int32_t>(rows);
}

// A row count below 1 means that the caller sets no size, so the full limit is taken. With a limit
// of 200, asking for 50 gives 50, while asking for 0 or 900 gives 200.
int32_t rows_to_insert(const dbs_sql_cursor& cursor) {
    if (!cursor.has(kPlanArrayInsert)) return 1;
    const int32_t asked = cursor.request.values->rows, limit = dbs_properties().insert_array_size;
    return asked >= 1 ? std::min(asked, limit) : limit;
}

// The array bits must be in the plan before the buffers are allocated, because rows_to_insert and
// rows_to_fetch answer 1 without them. Binds get a single row whatever the array sizes are.
int qdb_prepare_buffers(dbs_sql_cursor& cursor) {
    if (!cursor.binds().empty()) cursor.plan |= kPlanHasBinds;
    if (!cursor.values().empty()) cursor.plan |= kPlanHasValues;
    if (!cursor.outputs().empty()) cursor.plan |= kPlanHasOutput;
    if (fetches_arrays(cursor.request)) cursor.plan |= kPlanArrayFetch;
    if (inserts_arrays(cursor.request)) cursor.plan |= kPlanArrayInsert;
    if (qdb_alloc_var_buffers(cursor.value_buffers, cursor.values(), rows_to_insert(cursor)) < 0) return -1;
    if (qdb_alloc_var_buffers(cursor.bind_buffers, cursor.binds(), 1) < 0) return -1;
    return qdb_alloc_array_buffers(cursor.output_buffers, cursor.outputs(), rows_to_fetch(cursor));
}

// A plan of three statements leaves requests for steps 2 and 3 here, without opening their
// cursors. A cursor that is itself a later step is marked iterative but gets no children,
// otherwise each child would set up the whole series again.
void set_up_iteration(dbs_sql_cursor& cursor, int32_t steps) {
    if (steps <= 1) return;
    cursor.plan |= kPlanIterative;
    if (cursor.request.step > 1) return;
    cursor.plan |= kPlanHasChildren;
    for (int32_t step = 2; step <= steps; ++step) {
        cursor.later_steps.push_back({cursor.request});
        cursor.later_steps.back().request.step = step;
    }
}

// Reads the shapes through the variable pointers at the time of the call, so calling it again on a
// kept statement gives the present shapes, to be compared with the sum stored when it was written.
uint64_t shapes_of(const qdb_kept_statement& kept) {
    uint64_t shapes = 0;
    for (const auto* variables : {&kept.bound_variables, &kept.sets}) {
        for (const qps_bind_var* variable : *variables) shapes += variable->shape;
    }
    return shapes;
}

/// The request's kept statement, where it was written from what the request and the hints are now. While the
/// generator's own trace is written, the statement is written anew, so that the trace shows how.
const qdb_kept_statement* kept_statement(const dbs_sql_request& request, const qdb_hints& hints) {
    const qdb_kept_statement* kept = request.kept;
    if (!kept || !kept->written || dbs_logging(kDbsLogDebug)) return nullptr;
    const bool same = kept->session == request.session && kept->row_limit == request.output->row_limit &&
                      kept->hints == hints && kept->shapes == shapes_of(*kept);
    return same ? kept : nullptr;
}

// A plan of several statements is marked as not written, since its text covers one step and
// write_statement reports a single step for whatever it reuses. Text and variables are copied, as
// the caller still moves them out of the context into the cursor.
void keep_statement(dbs_sql_request& request, const qdb_hints& hints, const qdb_gen_context& context) {
    qdb_kept_statement* kept = request.kept;
    if (!kept) return;
    kept->written = context.iteration.steps <= 1;
    if (!kept->written) return;
    kept->session = request.session;
    kept->row_limit = request.output->row_limit;
    kept->hints = hints;
    kept->sql = context.text;
    kept->bound_variables = context.bound_variables;
    kept->sets = context.sets;
    kept->shapes = shapes_of(*kept);
}

/// The request's last cursor, renewed at its close, or a new one. Only the first statement of the complex form of a
/// SELECT keeps what it wrote.
std::unique_ptr<dbs_sql_cursor> new_cursor(dbs_sql_request& request) {
    if (request.kept && (request.step != 1 || request.kind != StatementKind::kSelect || !request.query)) {
        request.kept = nullptr;
    }
    // Releasing the closed cursor passes its ownership to the caller and leaves the slot empty, so
    // the same cursor cannot be handed out twice.
    if (!request.kept || !request.kept->closed) return std::make_unique<dbs_sql_cursor>(request);
    return std::unique_ptr<dbs_sql_cursor>(request.kept->closed.release());
}

/// Writes the statement into the new cursor; the number of statements of its plan, or nothing on failure.
std::optional<int32_t> write_statement(dbs_sql_request& request, const qdb_hints& hints, dbs_sql_cursor& cursor) {
    if (const qdb_kept_statement* kept = kept_statement(request, hints)) {
        cursor.sql = kept->sql;
        cursor.bound_variables = kept->bound_variables;
        return 1;
    }
    // The old statement is given up before generating, so a failure below does not leave it behind
    // for the next open.
    if (request.kept) request.kept->forget();
    qdb_gen_context context(request);
    if (DbStatus status = qdb_gen_statement(context, hints); !status) {
        dbs_return(status);  // the layer tells its failure by dbs_errno
        return std::nullopt;
    }
    keep_statement(request, hints, context);
    cursor.sql = std::move(context.text);
    cursor.bound_variables = std::move(context.bound_variables);
    return context.iteration.steps;
}

}  // namespace

// The bind entries must exist before qdb_prepare_buffers, which sizes the bind buffers from them,
// and the steps are set up before the plan is logged so that the iteration bits show. On failure
// the unique pointer disposes of the half-built cursor.
std::unique_ptr<dbs_sql_cursor> qdb_open_cursor(dbs_sql_request& request, const qdb_hints& hints) {
    dbs_log_trace("\n%s", operation_name(request.kind));
    std::unique_ptr<dbs_sql_cursor> cursor = new_cursor(request);
    const std::optional<int32_t> steps = write_statement(request, hints, *cursor);
    if (!steps) return nullptr;
    cursor->kept = request.kept;
    list_tables_touched(request, cursor->tables);
    for (const qps_bind_var* variable : cursor->bound_variables) {
        cursor->query_binds.entries.push_back({static_cast<const ValueDescription&>(*variable)});
    }
    if (qdb_prepare_buffers(*cursor) < 0) return nullptr;
    set_up_iteration(*cursor, *steps);
    dbs_log_flagged(kDbsLogSql, "\nSQL> %s", cursor->sql.c_str());
    dbs_log_flagged(kDbsLogPlan, "\nPlan : 0%o ", cursor->plan);
    // The open of a DELETE tells no end.
    if (request.kind != StatementKind::kDelete) dbs_log_trace("\n%s done.", operation_name(request.kind));
    return cursor;
}

// Entry i belongs to bound variable i, the order in which qdb_open_cursor added them. A variable
// without a value stops the loop with -1, and the entries before it already hold their new values.
int qdb_refresh_binds(dbs_sql_cursor& cursor) {
    for (size_t i = 0; i < cursor.bound_variables.size(); ++i) {
        const std::optional<qdb_var> value = qdb_col_to_value(*cursor.bound_variables[i]);
        if (!value) return -1;
        cursor.query_binds.entries[i] = *value;
    }
    return 0;
}

}  // namespace tarv::driver
