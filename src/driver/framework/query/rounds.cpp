#include "driver/framework/query/rounds.h"

#include "db/query/rds_dump.h"
#include "driver/common/errors.h"
#include "driver/common/resources.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/permission_conditions.h"
#include "driver/framework/query/planner.h"
#include "driver/framework/query/row_descriptors.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/server/server.h"
#include "driver/framework/server/transaction.h"

namespace tarv::driver {
namespace {

using enum QpResult;

constexpr uint8_t kFloatInputDecimals = 6;
constexpr uint8_t kDoubleInputDecimals = 9;

bool optimise(qps_query& query) {
    qs_perm_add_static_expressions(query);
    qs_prune_compnr_conditions(query);
    if (!qs_complete_sql(query)) return false;
    if (qp_tracing(kQpTraceDriverPlan)) qp_dump_eval_plan(query);
    return true;
}

qp_value input_value(const rds_column& column, ConstRow row) {
    if (column.state != RdsState::kValue) return qp_value::null();
    qp_value value = rds_value_from_row(column, row);
    value.real.diga = column.type == RdsType::kFloat ? kFloatInputDecimals : kDoubleInputDecimals;
    return value;
}

QpResult qs_next_input_row(qps_query& query) {
    qp_rds& set = *query.sets.inputs;
    // A copy, since the set keeps the row to unpack the next one onto.
    query.input_row.resize(set.row_size);
    if (const QpResult fetched = rds_fetch_next(set, query.input_row); fetched != kYes) return fetched;
    if (dbs_client_needs_conversion()) {
        qp_rds_convert_row_floats(set, query.input_row, dbs_client_float_format(), kDriverFloatFormat);
    }
    for (size_t i = 0; i < query.inputs.size(); ++i) {
        query.inputs[i].assign(input_value(set.columns[query.description.inputs[i].position], query.input_row));
    }
    return kYes;
}

/// Readies the plan for the next input row, or for the one run of a query that has no input. kNo when none is left.
QpResult start_run(qps_query& query) {
    if (query.sets.inputs) {
        if (const QpResult next = qs_next_input_row(query); next != kYes) return next;
    }
    const QpResult has_company = qs_set_table_compnrs(query);
    query.main->finished = has_company == kNo;
    return has_company == kError ? kError : kYes;
}

bool has_more_input(const qps_query& query) {
    return query.sets.inputs && !rds_at_end(*query.sets.inputs);
}

/// Whether the rows are packed straight from the values: unless a row has to be whole first to be converted or to take
/// inputs. Then also which of them need no conversion. Neither the outputs nor the set's columns change while the
/// query lives, so that the query decides once.
bool packs_straight(qps_query& query) {
    if (query.packs_straight) return *query.packs_straight;
    const qp_rds& set = *query.sets.outputs;
    const std::vector<qps_column*>& outputs = query.main->outputs;
    query.packs_straight = !dbs_client_needs_conversion() && query.description.mappings.empty() && set.is_packed() &&
                           set.columns.size() == outputs.size();
    if (*query.packs_straight) qs_straight_columns(outputs, set.columns, query.straight_outputs);
    return *query.packs_straight;
}

bool qs_store_result_row(qps_query& query, bool straight) {
    qp_rds& set = *query.sets.outputs;
    const Row row = query.output_row;
    const std::vector<qps_column*>& outputs = query.main->outputs;
    if (straight) return rds_put_packed_row(set, qs_pack_values(outputs, query.straight_outputs, row, set));
    for (size_t i = 0; i < outputs.size(); ++i) qs_copy_value(*outputs[i], set.columns[i], row);
    if (dbs_client_needs_conversion())
        qp_rds_convert_row_floats(set, row, kDriverFloatFormat, dbs_client_float_format());
    for (const auto& [input, output] : query.description.mappings) {
        const ConstRow number = query.sets.inputs->columns[input].bytes(ConstRow(query.input_row));
        copy_bytes(number, set.columns[output].bytes(row));
    }
    return rds_put_row(set, row);
}

/// kYes when the reply is full and more rows may follow. A reply has a row at least, also under a limit that counts
/// none.
QpResult qs_eval_round(qps_query& query) {
    qps_block& block = *query.main;
    qp_rds& outputs = *query.sets.outputs;
    const int32_t limit = qs_rows_per_reply(query);
    const bool straight = packs_straight(query);
    for (;;) {
        if (block.finished) {
            if (!has_more_input(query)) return kNo;
            if (!qs_reset_evaluation(query) || start_run(query) == kError) return kError;
        }
        if (outputs.tot_entry > 0 && outputs.tot_entry >= limit) return kYes;
        const QpResult next = qp_eval_next(block);
        if (next == kError || (next == kYes && !qs_store_result_row(query, straight))) return kError;
    }
}

QpResult next_rows(qps_query& query) {
    rds_reset(*query.sets.outputs);
    if (dbs_session_begin(*query.session) < 0) return kError;
    if (query.state != QPS_STATUS_EVAL) {
        if (query.sets.inputs) rds_rewind(*query.sets.inputs);
        if (const QpResult started = start_run(query); started != kYes) return started;
    }
    return qs_eval_round(query);
}

}  // namespace

int32_t qs_rows_per_reply(const qps_query& query) {
    return query.rows_per_reply != 0 ? query.rows_per_reply : rds_full_default(dbs_settings().rds_full);
}

void qs_fetch_message(qps_query& query) {
    if (query.state == QPS_STATUS_PARSED) {
        if (!optimise(query)) return qs_fail(query, QPS_STATUS_ERROR);
        query.state = QPS_STATUS_OPTIMISED;
    }
    const QpResult round = next_rows(query);
    if (qp_tracing(kQpTraceWire)) rds_info(*query.sets.outputs);
    query.state = round == kYes ? QPS_STATUS_EVAL : QPS_STATUS_READY;
    if (round == kError) qs_fail(query, QPS_STATUS_EVAL_ERROR);
    if (round != kYes && !qs_reset_evaluation(query)) qs_fail(query, QPS_STATUS_EVAL_ERROR);
}

}  // namespace tarv::driver
