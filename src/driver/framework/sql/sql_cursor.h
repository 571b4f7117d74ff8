#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "driver/framework/layer_data.h"
#include "driver/framework/sql/buffers.h"
#include "driver/framework/sql/sql_request.h"

namespace tarv::driver {

struct dbs_sql_cursor;
struct qps_bind_var;

/// The numbers are those that the plan trace shows.
enum PlanFlag : uint32_t {
    kPlanHasBinds = 0x1,
    kPlanHasValues = 0x8,
    kPlanHasOutput = 0x40,
    kPlanArrayFetch = 0x400,
    kPlanArrayInsert = 0x800,
    kPlanIterative = 0x2000,
    kPlanHasChildren = 0x4000,
};

/// A later statement of an iterative plan. Its cursor is opened when the rows get that far.
struct IterationStep {
    dbs_sql_request request;
    std::unique_ptr<dbs_sql_cursor> cursor;
};

/// One prepared statement. The SQL text generator makes it and the database layer runs it; everybody else uses it
/// through cursor_calls.h.
struct dbs_sql_cursor {
    explicit dbs_sql_cursor(dbs_sql_request& request) : request(request) {}

    StatementKind kind() const { return request.kind; }
    dbs_session& session() const { return *request.session; }

    /// Whether any of `bits` is set.
    bool has(uint32_t bits) const { return (plan & bits) != 0; }

    /// As it was made for its request, keeping only the memory of its members: of a closed cursor, what the layer
    /// and the later steps held goes as it would with the cursor.
    void renew();

    // The three lists, of which each entry has a buffer.
    std::span<const qdb_var> values() const { return entries_of(request.values); }
    std::span<const qdb_var> binds() const { return entries_of(request.query ? &query_binds : request.where); }
    std::span<qdb_output> outputs() const { return request.output ? request.output->entries : std::span<qdb_output>(); }

    dbs_sql_request& request;
    std::string sql;
    uint32_t plan = 0;
    std::vector<const dbs_dd*> tables;  // those that the statement touches

    qdb_buffers value_buffers, bind_buffers, output_buffers;

    // Of the complex form: the variable of each marker, and its value; see `qdb_refresh_binds`.
    std::vector<const qps_bind_var*> bound_variables;
    qdb_var_list query_binds;

    std::vector<IterationStep> later_steps;
    int32_t current_step = 1;

    bool executed = false;   // kept by the layer: there is a result to fetch from
    bool skipping = false;   // fetched rows are not delivered
    int64_t deadline = 0;    // in seconds since 1970, after which the statement times out; 0 for none
    int32_t monitor_id = 0;  // 0 when the query monitor does not follow it
    std::unique_ptr<LayerData> layer_data;
    qdb_kept_statement* kept = nullptr;  // the request's, which takes the cursor back at its close

private:
    static std::span<const qdb_var> entries_of(const qdb_var_list* list) {
        return list ? list->entries : std::span<const qdb_var>();
    }
};

}  // namespace tarv::driver
