/*
 * Carries out UPDATE and DELETE queries as one database statement each. The first execution checks
 * permissions and builds the statement, which stays in `query.update`; later ones go straight to
 * running it. Each run settles the companies of the tables, works the new values out into one row
 * buffer, prepares the cursor and executes it. The bound values point into that buffer, so it is
 * sized once and from then on only overwritten. What the database cannot evaluate alone is refused
 * with an error in the query.
 */
#include "driver/framework/query/update_query.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/companies.h"
#include "driver/framework/query/costs.h"
#include "driver/framework/query/dumps.h"
#include "driver/framework/query/evaluation.h"
#include "driver/framework/query/permission_conditions.h"
#include "driver/framework/query/planner.h"
#include "driver/framework/query/table_view.h"

namespace tarv::driver {
namespace {

// The caller's reason goes to the internal error alone, while the query gets a fixed text. The
// result is false in every case, so that a check can end with `return refuse(...)`.
bool refuse(qps_query& query, std::string_view reason) {
    dbs_internal_error(Condition::kNotImplemented, {reason});
    qs_set_error(query, E_QDM_ILLEGAL_STATE);
    qs_error_text(query, "Update queries handled by driver are not supported");
    return false;
}

// A missing permission has an error code of its own, E_QDM_PERMISSION. Permissions that depend on
// table data or on the company are reported as an unsupported statement instead, because a single
// statement could not apply them.
bool check_permission(qps_query& query) {
    const UpdatePermission permission = qs_update_permission(query);
    if (permission == UpdatePermission::kNone) {
        constexpr std::string_view kText = "No permission to execute SQL statement";
        dbs_internal_error(Condition::kIllegal, {kText});
        qs_set_error(query, E_QDM_PERMISSION);
        qs_error_text(query, kText);
        return false;
    }
    if (permission == UpdatePermission::kRestricted) {
        return refuse(query, "SQL Update/Delete with table data permissions is not supported.");
    }
    return query.has(kQueryStaticPermissions) ||
           refuse(query, "SQL Update/Delete with company nr dependent data  permissions is not supported.");
}

/// Whether the driver can work the value out before the statement runs, and one list of parts can take it.
bool is_bindable(const qps_assignment& assignment) {
    // Only company numbers may be read, as they are known before a row is. A constant reads no
    // column and passes, while a value such as another column plus 1 does not.
    ColumnUses uses;
    uses.add(assignment.value);
    return std::ranges::all_of(uses, &qps_column::is_company) && !assignment.column->has(kColArray);
}

void make_input_binds(const qps_query& query, qps_update_dbexpr& update) {
    dbs_log_trace("make_input_binds\n");
    // The buffer gets its full length before any pointer into it is taken, because a later append
    // could move it. With columns of 4 and 10 bytes it is 14 long, and the parts of the second
    // column begin at offset 4.
    for (const qps_assignment& assignment : query.assignments) update.row.append(dbs_col_size(*assignment.column), ' ');
    const char* value = update.row.data();
    for (const qps_assignment& assignment : query.assignments) {
        for (const dbs_column& part : dbs_col_parts(*assignment.column)) {
            update.values.entries.push_back({{&part}, value, kBindStored});
            value += part.size;
        }
    }
    // The request keeps the address of the list, so the update object must stay where it is for as
    // long as the statement is used.
    update.statement.request.values = &update.values;
}

bool build_update_db_expr(qps_query& query) {
    dbs_log_trace("build_update_db_expr\n");
    const qps_block& block = *query.main;
    const bool deletes = query.description.kind == ViewStatement::Kind::kDelete;
    const Conditions conditions = qs_conjuncts(query.arena, block.where);
    // Accepts one table, numbered 1, that is not the target of a reference. The comparison with
    // `deletes` catches a DELETE with assignments as well as an UPDATE without them: for a plain
    // DELETE both sides are true and the test passes. The conditions come last, so they are
    // offered to the database only when everything else fits.
    if (block.tables.size() != 1 || block.tables.front()->number != 1 || block.tables.front()->is_reference_target() ||
        deletes != query.assignments.empty() || !std::ranges::all_of(query.assignments, is_bindable) ||
        !std::ranges::all_of(conditions, [&](qp_node* node) { return qs_hand_to_database(query.arena, *node); })) {
        return refuse(query, "SQL Update/Delete that the database cannot evaluate is not supported.");
    }
    for (qp_node* condition : conditions) {
        if (!qs_dexpr_build_view(*condition, Evaluator::kDatabase)) return false;
    }
    // Once this is set, qs_exec_update() skips the preparation. Without conditions the chain is
    // null, and the statement concerns the whole table.
    query.update = query.arena.make<qps_update_dbexpr>(query, deletes ? StatementKind::kDelete : StatementKind::kUpdate,
                                                       qs_chain_of(query.arena, conditions));
    if (!deletes) make_input_binds(query, *query.update);
    return true;
}

// Writes each value over the old one, in the order and with the sizes that make_input_binds()
// used, so the bound pointers see the new values without being bound again. A DELETE has no
// assignments and passes straight through. After a failure the buffer can hold a mixture of new
// and old values, which is why the caller must not go on to execute.
bool load_new_values(qps_query& query) {
    Row rest = query.update->row;
    for (const auto& [column, operand] : query.assignments) {
        const auto size = static_cast<size_t>(dbs_col_size(*column));
        qp_value value;
        if (!qs_operand_value(*operand, value) || !build_key(value, *column, rest.first(size))) return false;
        rest = rest.subspan(size);
    }
    return true;
}

/// The statement is only prepared again when its table has moved to another company.
bool open_update_db_expr_cursor(qps_statement& statement) {
    dbs_log_trace("open_update_db_expr_cursor\n");
    return statement.prepare();
}

bool close_update_db_expr_cursor(qps_statement& statement) {
    dbs_log_trace("close_update_db_expr_cursor\n");
    return statement.close();
}

bool prepare_update_db_expr_for_exec(qps_statement& statement) {
    dbs_log_trace("prepare_update_db_expr_for_exec\n");
    // A cursor whose table has not moved is kept and prepared again; one that has moved is closed
    // first, because its statement names the table of the former company.
    if (statement.cursor() && !statement.has_moved()) {
        dbs_log_trace("re_init_update_db_expr\n");
        return statement.prepare();
    }
    if (statement.cursor()) {
        dbs_log_trace("Free old db_expr and build new\nclose_update_db_expr\n");
        if (!close_update_db_expr_cursor(statement)) return false;
    }
    dbs_log_trace("init_update_db_expr\n");
    return open_update_db_expr_cursor(statement);
}

bool exec_update_db_expr_cursor(qps_query& query) {
    dbs_log_trace("exec_update_db_expr_cursor\n");
    // The cursor is used without a test, so prepare_update_db_expr_for_exec() must have succeeded
    // before.
    dbs_sql_cursor& cursor = *query.update->statement.cursor();
    // The cursor can outlive one execution, so the deadline is set anew for each.
    cursor.deadline = query.deadline;
    int32_t row_count = 0;
    if (dbs_sql_exec_cursor(cursor, 0, row_count) < 0) return false;
    // A statement that ran but touched no row also gives false, with an error of its own to tell
    // it from a failed execution.
    if (row_count == 0) qs_set_error(query, E_QDM_NO_RECORD);
    return row_count != 0;
}

bool driver_handle_update_query(qps_query& query) {
    dbs_log_trace("driver_handle_update_query\n");
    // The values are worked out before the cursor is prepared, so an operand that fails costs no
    // work in the database.
    if (!qs_reset_evaluation(query) || !load_new_values(query)) return false;
    if (!prepare_update_db_expr_for_exec(query.update->statement)) return false;
    if (qp_tracing(kQpTraceQueryDump)) {
        qp_log(0, "Update query:\n");
        qp_dump_query(*query.main, 0);
    }
    return exec_update_db_expr_cursor(query);
}

bool qs_prepare_update(qps_query& query) {
    // The permission expressions must be in the tree before company conditions are pruned and the
    // statement is built, or both would work without them.
    qs_perm_add_static_expressions(query);
    if (!qs_prune_compnr_conditions(query)) {
        return refuse(query, "SQL Update/Delete with multiple compnr expressions is not supported.");
    }
    return check_permission(query) && build_update_db_expr(query);
}

bool break_update_db_expr_cursor(dbs_sql_cursor& cursor) {
    dbs_log_trace("break_update_db_expr_cursor\n");
    return dbs_sql_break_cursor(cursor) >= 0;
}

}  // namespace

void qs_exec_update(qps_query& query) {
    if (!query.update && !qs_prepare_update(query)) return qs_fail(query, QPS_STATUS_ERROR);
    // Set before the attempt, so the flag also stands when the execution fails.
    query.flags |= kQueryChangedByDatabase;
    // Must come before the values are loaded, since these may read the company number. When no
    // company is left, the query ends as one that found no record; any other result but kYes fails
    // without an error being set here.
    const QpResult has_company = qs_set_table_compnrs(query);
    if (has_company == QpResult::kNo) qs_set_error(query, E_QDM_NO_RECORD);
    if (has_company != QpResult::kYes || !driver_handle_update_query(query))
        return qs_fail(query, QPS_STATUS_EVAL_ERROR);
    query.state = QPS_STATUS_READY;
}

bool break_update_query(qps_query& query) {
    dbs_log_trace("break_update_query\n");
    dbs_sql_cursor* cursor = query.update ? query.update->statement.cursor() : nullptr;
    // Without a cursor there is nothing to break, which counts as success.
    return !cursor || break_update_db_expr_cursor(*cursor);
}

void close_update_query(qps_query& query) {
    dbs_log_trace("close_update_query\n");
    if (!query.update) return;
    dbs_log_trace("close_update_db_expr\n");
    // Only the cursor is closed. `query.update` stays, so another execution needs no new
    // permission check or build.
    if (query.update->statement.cursor()) close_update_db_expr_cursor(query.update->statement);
}

}  // namespace tarv::driver
