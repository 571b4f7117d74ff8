/*
 * Keeps a statement's cursor open across executions and replaces it only when a table or the shape
 * of a variable calls for it. prepare() checks the tables first, rebuilding the conditions and the
 * lists drawn from them if need be, and then computes the variables, whose summed shape decides
 * whether the cursor can stay.
 */
#include "driver/framework/query/statement.h"

#include <algorithm>

#include "driver/framework/query/evaluation.h"
#include "driver/framework/query/permission_conditions.h"
#include "driver/framework/query/tree_walk.h"
#include "driver/framework/server/query_monitor.h"

namespace tarv::driver {

// The request points at the member expression and the query keeps this address, so the statement
// must not be moved.
qps_statement::qps_statement(qps_query& query, StatementKind kind, std::vector<qps_table*> tables, qp_node* where)
    : query_(query), conditions_(where) {
    expression.tables = std::move(tables);
    expression.where = where;
    request.kind = kind;
    request.session = query.session;
    request.query = &expression;
    query.statements.push_back(this);
}

bool qps_statement::has_moved() const {
    for (size_t i = 0; i < prepared_for_.size(); ++i) {
        const qps_table& table = *expression.touched[i];
        const dbs_dd& before = *prepared_for_[i];
        // Without a permission only the physical company counts: going from company 100 to 200
        // keeps the cursor if both are stored in 100. With one, any other dd reopens it.
        if (table.dd != &before && (table.permission || table.dd->phys_compnr != before.phys_compnr)) return true;
    }
    return false;
}

bool qps_statement::prepare() {
    if (!cursor_ || has_moved()) {
        if (!close()) return false;
        // This comes before the walk below, which must also find the variables and subqueries in
        // the permission conditions.
        qs_dexpr_refresh_permissions();
        qs_dexpr_touched_tables();
    }
    uint32_t shape = 0;
    // Needed even when the cursor stays, since each execution takes new values.
    if (!compute_variables(shape)) return false;
    if (cursor_ && shape == shape_) return true;
    if (!close()) return false;

    shape_ = shape;
    request.dd = expression.tables.front()->dd;
    const MonitoredQuery monitored(static_cast<int32_t>(query_.description.qid));
    cursor_ = dbs_sql_open_cursor(request);
    return cursor_ != nullptr;
}

bool qps_statement::close() {
    return dbs_sql_close_cursor(cursor_) >= 0;
}

void qps_statement::qs_dexpr_refresh_permissions() {
    expression.where = conditions_;
    permission_nodes_.clear();
    for (qps_table* table : expression.tables) {
        if (!table->permission) continue;
        const qp_node* restriction = qs_perm_table_expression(*table->permission).for_database;
        if (!restriction) continue;
        // The list never moves its nodes, so the chain may link them. With condition A and
        // restrictions P1 and P2 on two tables, the chain becomes P2, P1, A.
        qp_node& node = permission_nodes_.emplace_front(*restriction);
        node.next = std::exchange(expression.where, &node);
    }
}

void qps_statement::qs_dexpr_touched_tables() {
    expression.touched = expression.tables;
    computed_.clear();
    const OperandVisitor note = [this](const qp_operand& operand) {
        if (operand.type == QpCode::kServerSubquery) {
            // Tables of subqueries count too, so that has_moved() notices a change in them.
            std::ranges::copy(operand.as<qps_select>().tables, std::back_inserter(expression.touched));
        }
        if (operand.type != QpCode::kBindVar) return true;
        auto& variable = operand.as<qps_bind_var>();
        if (qs_variable_is_computed(variable)) computed_.push_back(&variable);
        return false;
    };
    do_on_chain(expression.where, note);
    do_on_chain(expression.having, note);
    prepared_for_.clear();
    for (const qps_table* table : expression.touched) prepared_for_.push_back(table->dd);
}

bool qps_statement::compute_variables(uint32_t& shape) {
    for (qps_bind_var* variable : computed_) {
        if (variable->source) {
            qp_value value;
            if (!qs_operand_value(*variable->source, value)) return false;
            variable->holder->assign(value);
        }
        if (!qs_adapt_variable(*variable)) return false;
        shape += variable->shape;
    }
    return true;
}

}  // namespace tarv::driver
