/*
 * Builds and runs the driver's own queries on a single table. The first two functions shape a
 * query object: its outputs, then a condition with one host variable for each column. The others
 * find the query by its id and run as steps that report the error recorded in it. Binding relies
 * on the order in which the condition was built, and fetching works only in the state that a
 * successful qs_exec leaves.
 */
#include "driver/framework/query/table_query.h"

#include "driver/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/layer_status.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/planner.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/server/server.h"

namespace tarv::driver {
namespace {

/// Runs one step of a query, which fails with the error that the query records. The query processor takes
/// `dbs_errno` for an error that comes without a number, so the step starts with none and leaves it as it was.
template <class Step>
DbStatus with_query(int32_t id, Step step) {
    qps_query* query = dbs_get_server().ids.find<qps_query>(id);
    if (!query) return dbs_status(dbs_internal_error(Condition::kUnexpected, {int64_t{id}}));
    // An error left by an earlier step would otherwise be returned as this one's.
    qs_clear_error(*query);
    const QueryErrorScope scope(*query);
    const int32_t pending = std::exchange(dbs_errno, 0);
    step(*query);
    // Restored whatever the step did, so a failure reaches the caller only through the returned
    // status.
    dbs_errno = pending;
    return query->error != 0 ? DbStatus(DbFailure{query->error}) : DbStatus();
}

/// A value that is not there is zeros; one that could not be had leaves the caller's bytes.
void copy_outputs(const qps_query& query, Row key) {
    Row rest = key;
    for (const qps_column* use : query.main->outputs) {
        // Cut to the room that is left: with 12 bytes for two outputs of 8, the second gets 4 and
        // later ones none.
        const Row bytes = rest.first(std::min(static_cast<size_t>(dbs_col_size(*use->column)), rest.size()));
        if (use->state == ValueState::kLoaded) {
            use->value.copy(bytes.data(), bytes.size());
        } else if (use->state != ValueState::kError) {
            std::ranges::fill(bytes, '\0');
        }
        // Skipped in every state, so that the next column keeps its offset even after a value that
        // could not be had.
        rest = rest.subspan(bytes.size());
    }
}

}  // namespace

DbStatus qs_build_table_query(qps_query& query, dbs_dd& dd, KeyOutput output) {
    std::vector<const dbs_column*> key = qs_primary_key(dd);
    // Checked before the query is touched, and it makes the resize to one column below a pure
    // shortening.
    if (key.empty()) return DbFailure{E_QDM_BAD_KEY};
    qps_block& block = *query.main;
    qps_table& table = qs_new_table(query, dd);
    table.block = &block;
    block.tables = {&table};
    if (output == KeyOutput::kFirstColumn) key.resize(1);
    for (const dbs_column* column : key) block.outputs.push_back(&qs_table_use_column(query.arena, table, column));
    query.flags |= kQueryOfRowActions;
    query.state = QPS_STATUS_PARSED;
    return {};
}

// Call it once, on a query that has no host variables yet: qs_bind pairs variable i with column i,
// and the condition is set as the whole where, not joined to an earlier one.
DbStatus qs_add_key_condition(qps_query& query, ColumnList columns) {
    if (columns.empty()) return DbFailure{E_QDM_BAD_KEY};
    qp_arena& arena = query.arena;
    std::vector<qp_operand*> uses;
    std::vector<qp_operand*> variables;
    for (const dbs_column* column : columns) {
        uses.push_back(qs_column_operand(arena, qs_table_use_column(arena, *query.tables.front(), column)));
        variables.push_back(qs_bind_operand(arena, query.hostvars.emplace_back()));
    }
    // The columns are compared as one row value: for two of them, (a, b) = (:1, :2).
    qp_operand* key = qp_new_combined(arena, QpCode::kServerColumnList, std::move(uses));
    qp_operand* values = qp_new_combined(arena, QpCode::kServerCombined, std::move(variables));
    qs_derive_operand(arena, key, values);
    query.main->where = qp_new_leaf(arena, {key, values, QpCode::kEqual});
    return {};
}

// Needs the condition made by qs_add_key_condition, from which it reads the columns. Sizes 4 and
// 10 take bytes 0 to 3 and 4 to 13 of the key. A key of 12 bytes fails at the second column, when
// the first variable is already assigned; bytes beyond the last column are ignored.
DbStatus qs_bind(int32_t id, std::string_view key) {
    return with_query(id, [key](qps_query& query) mutable {
        const std::vector<qp_operand*>& parts = query.main->where->oper->first->parts;
        for (size_t i = 0; i < parts.size(); ++i) {
            const dbs_column& column = *parts[i]->as<qps_column>().column;
            const auto size = static_cast<size_t>(dbs_col_size(column));
            if (key.size() < size) return qs_set_error(query, E_QDM_BAD_KEY);
            const std::optional<qp_value> value = define_operand(column, key.substr(0, size));
            if (!value) return;
            query.hostvars[i].assign(*value);
            key.remove_prefix(size);
        }
    });
}

DbStatus qs_exec(int32_t id, int compnr) {
    return with_query(id, [compnr](qps_query& query) {
        update_query_handled_by_dbms(query);
        // Relies on the order of the status values: this one and those after it refuse the run and
        // are kept.
        if (query.state >= QPS_STATUS_EVAL_ERROR) return qs_fail(query, query.state);
        // The plan is completed only while it has no top, so later runs reuse it.
        if (!query.main->top && !qs_complete_sql(query)) return qs_fail(query, QPS_STATUS_ERROR);
        if (!qs_find_query_dd(query, compnr)) return qs_fail(query, QPS_STATUS_EVAL_ERROR);
        // Set last, so that after a failure above qs_fetch does not evaluate.
        query.state = QPS_STATUS_EVAL;
    });
}

DbStatus qs_fetch(int32_t id, Row key) {
    // What the query's last step failed with, which stays until this one starts.
    const qps_query* known = dbs_get_server().ids.find<qps_query>(id);
    // Read before with_query, which clears it. An unknown id gives 0 here and is reported there.
    const int32_t earlier = known ? known->error : 0;
    return with_query(id, [key, earlier](qps_query& query) {
        if (query.state != QPS_STATUS_EVAL) return qs_set_error(query, earlier != 0 ? earlier : E_QDM_END_OF_FILE);
        const QpResult next = qp_eval_next(*query.main);
        if (next == QpResult::kYes) return copy_outputs(query, key);
        // The end is recorded as an error and the state leaves QPS_STATUS_EVAL, so a further fetch
        // finds 110 as the earlier error and fails with it again without evaluating.
        if (next == QpResult::kNo) qs_set_error(query, E_QDM_END_OF_FILE);
        qs_fail(query, next == QpResult::kNo ? QPS_STATUS_READY : QPS_STATUS_EVAL_ERROR);
        qs_reset_evaluation(query);
    });
}

DbStatus qs_close(int32_t id) {
    // The step starts by clearing the recorded error, so closing also forgets what an earlier step
    // failed with.
    return with_query(id, update_query_handled_by_dbms);
}

}  // namespace tarv::driver
