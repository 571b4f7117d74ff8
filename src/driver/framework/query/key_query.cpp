/*
 * Builds and runs queries that select the rows of one table by key, in the form (columns) =
 * (variables). The condition is made once, on opening; then the variables are bound, the query is
 * started, and its rows are fetched until the end, as often as needed. The steps after the opening
 * go through with_query, which turns an error recorded in the query into dbs_errno.
 */
#include "driver/framework/query/key_query.h"

#include "driver/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/planner.h"
#include "driver/framework/query/query_messages.h"
#include "driver/framework/query/table_view.h"
#include "driver/framework/server/server.h"

namespace tarv::driver {
namespace {

bool qs_build_table_query(qps_query& query, dbs_dd& dd, KeyQueryOutput output) {
    qps_block& block = *query.main;
    qps_table& table = qs_new_table(query, dd);
    table.block = &block;
    block.tables = {&table};
    for (const dbs_column* column : qs_primary_key(dd)) {
        block.outputs.push_back(&qs_table_use_column(query.arena, table, column));
        // With a primary key of (a, b, c), kFirstKeyPart puts out just a and stops after one row.
        // A table without key columns makes the function return false, and the caller then frees
        // the query.
        if (output == KeyQueryOutput::kFirstKeyPart) {
            block.row_limit = 1;
            break;
        }
    }
    return !block.outputs.empty();
}

// The table must have been added before, as the uses belong to the query's first table. Part i of
// the key is compared with hostvars[i], an order that qs_bind relies on.
void qs_add_key_condition(qps_query& query, ColumnList columns) {
    qp_arena& arena = query.arena;
    std::vector<qp_operand*> uses;
    std::vector<qp_operand*> variables;
    for (const dbs_column* column : columns) {
        uses.push_back(qs_column_operand(arena, qs_table_use_column(arena, *query.tables.front(), column)));
        variables.push_back(qs_bind_operand(arena, query.hostvars.emplace_back()));
    }
    qp_operand* key = qp_new_combined(arena, QpCode::kServerColumnList, std::move(uses));
    qp_operand* values = qp_new_combined(arena, QpCode::kServerCombined, std::move(variables));
    qs_derive_operand(arena, key, values);
    query.main->where = qp_new_leaf(arena, {key, values, QpCode::kEqual});
}

/// Runs one step of a key query, and turns what the query records into `dbs_errno`.
template <class Step>
int with_query(int32_t id, Step step) {
    qps_query* query = dbs_get_server().ids.find<qps_query>(id);
    if (!query) return dbs_internal_error(Condition::kUnexpected, {int64_t{id}});
    qs_clear_error(*query);
    const QueryErrorScope scope(*query);
    // The step starts with dbs_errno at 0, and success puts the former value back: 110 before a
    // good step is 110 after it. A failure replaces it by the query's error.
    const int32_t pending = std::exchange(dbs_errno, 0);
    step(*query);
    if (query->error != 0) return dbs_fail(query->error);
    dbs_errno = pending;
    return 0;
}

}  // namespace

int32_t qs_open_key_query(dbs_session& session, dbs_dd& dd, int compnr, ColumnList columns, KeyQueryOutput output) {
    int32_t id = 0;
    qps_query& query = *get_qps_top(id, session.id);
    query.flags |= kQueryOfRowActions;
    query.compnr = compnr;
    if (columns.empty() || !qs_build_table_query(query, dd, output)) {
        qs_free_query(id);
        return dbs_fail(E_QDM_BAD_KEY);
    }
    qs_add_key_condition(query, columns);
    query.state = QPS_STATUS_PARSED;
    return id;
}

int qs_bind(int32_t query_id, std::string_view key) {
    return with_query(query_id, [key](qps_query& query) mutable {
        const std::vector<qp_operand*>& parts = query.main->where->oper->first->parts;
        for (size_t i = 0; i < parts.size(); ++i) {
            const dbs_column& column = *parts[i]->as<qps_column>().column;
            // With columns of 4 and 8 bytes, the first variable takes bytes 0 to 3 and the second
            // 4 to 11. A short key fails with the earlier variables already assigned; surplus
            // bytes are ignored.
            const auto size = static_cast<size_t>(dbs_col_size(column));
            if (key.size() < size) return qs_set_error(query, E_QDM_BAD_KEY);
            query.hostvars[i].assign(define_operand(column, key.substr(0, size)));
            key.remove_prefix(size);
        }
    });
}

int qs_exec(int32_t query_id, int compnr) {
    return with_query(query_id, [compnr](qps_query& query) {
        update_query_handled_by_dbms(query);
        if (query.state >= QPS_STATUS_EVAL_ERROR) return qs_fail(query, query.state);
        // A plan from an earlier run is kept; only the table is looked up again for the company of
        // this run.
        if (!query.main->top && !qs_complete_sql(query)) return qs_fail(query, QPS_STATUS_ERROR);
        if (!qs_find_query_dd(query, compnr)) return qs_fail(query, QPS_STATUS_EVAL_ERROR);
        query.state = QPS_STATUS_EVAL;
    });
}

int qs_fetch(int32_t query_id, std::string& key) {
    return with_query(query_id, [&key](qps_query& query) {
        // Outside the state that qs_exec sets last, a fetch answers as it does at the end of the
        // rows. The caller's key then keeps its old contents.
        if (query.state != QPS_STATUS_EVAL) return qs_set_error(query, E_QDM_END_OF_FILE);
        const QpResult next = qp_eval_next(*query.main);
        if (next == QpResult::kYes) {
            key.clear();
            for (const qps_column* use : query.main->outputs) key.append(use->value, 0, dbs_col_size(*use->column));
            return;
        }
        if (next == QpResult::kNo) qs_set_error(query, E_QDM_END_OF_FILE);
        qs_fail(query, next == QpResult::kNo ? QPS_STATUS_READY : QPS_STATUS_EVAL_ERROR);
        qs_reset_evaluation(query);
    });
}

// Does what qs_exec does first, so a new run needs no close before it.
int qs_close(int32_t query_id) {
    return with_query(query_id, update_query_handled_by_dbms);
}

}  // namespace tarv::driver
