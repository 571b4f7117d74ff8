/*
 * Writes queries, conditions and plans to the trace as indented text through qp_log. PlanDump
 * carries an optional plan through a mutual recursion: a query body prints its tables and
 * condition chains, a chain prints its nodes, a node prints its operands, and an operand may hold
 * a subquery or a view that starts the descent again. Much of the output is built piecewise: a
 * caller begins a line, and the helper goes on in it at level 0. The public functions that take a
 * plan wrap it in a PlanDump for the length of one call.
 */
#include "db/classic/dump.h"

#include <ranges>

#include "db/classic/plan/drivers.h"
#include "db/classic/select_dump.h"
#include "db/classic/sql_id.h"
#include "db/client/client.h"
#include "db/query/rds_dump.h"

namespace tarv::classic {
namespace {

using enum QpCode;

// The %p format expects a void pointer; this parameter lets a pointer to any record type convert
// implicitly.
const void* address(const void* record) {
    return record;
}

// Returns an owned string so that c_str() is terminated for %s; it lives to the end of the logging
// statement. A use without a column gives an empty name.
std::string name_proper(const qp_colref& use) {
    return use.column ? std::string(use.column->name_proper()) : std::string();
}

// Prints "table.column", or the table name alone when no column is set. It ends the line itself,
// so callers add no line break.
void qp_dump_column(const qp_colref& use, int level) {
    qp_log(level, "%s%s%s", use.table.name.c_str(), use.column ? "." : "", name_proper(use).c_str());
    // The key details appear just for a column that takes part in a search; a search without an
    // index shows key 0.
    if (use.search) {
        qp_log(0, " [key %d mode %d eq %zu]", use.search->index ? use.search->index->nr : 0, use.search->mode,
               use.search->equal_parts);
    }
    qp_log(0, "\n");
}

void qp_dump_host_var(const qpc_hostvar& variable, int level) {
    qp_log(level, "Host var: '%s' = ", variable.name.c_str());
    qp_dump_value(variable.value.value());
}

// A count prints "*" whatever column the entry holds, and an entry without a function leaves the
// name before the brackets empty.
void qp_dump_aggregate_column(const qp_aggr& entry) {
    qp_log(0, " %s ( %s )", entry.kind == Aggregate::kNone ? "" : qp_select_function_name(entry.kind),
           entry.kind == Aggregate::kCount ? "*" : name_proper(entry.column).c_str());
}

// Names the operators that can stand in a subexpression. Other codes reach qp_oper_name only if
// they are arithmetic or concatenation, so a comparison found here shows as unknown.
const char* qp_arith_oper_name(QpCode op) {
    switch (op) {
        case kRange: return "AND";
        case kNested: return "SUBEXPR";
        case kIndexing: return "INDEXING";
        default: return is_arithmetic(op) || op == kConcatenate ? qp_oper_name(op) : "Unknown operator";
    }
}

void qp_dump_driver(const qp_driver* driver, int level) {
    // The order of the tests matters: null comes first, then the marker for any driver, and only
    // after both is the first slot read. A driver that gets that far must have at least one slot.
    if (!driver) return qp_log(level, "Not known at this stage\n");
    if (qp_is_any_driver(driver)) return qp_log(level, "Driver unknown (depends on compnr)\n");
    const qpd_server& server = *driver->slot.front();
    qp_log(level, "dr_type '%s' specs '%s' (type 0%o addr %p)\n", server.name.c_str(), server.specification.c_str(),
           server.flags, address(&server));
}

void qp_dump_input_columns(const qp_input_record& record, int level) {
    // Numbering goes on from rds_in, which is raised before it is printed: with rds_in 3, two
    // columns show as RdsIdx 4 and 5.
    for (int position = record.rds_in; const qp_colref* use : record.columns) {
        qp_log(level, "Flag 0 RdsIdx %d ", ++position);
        qp_dump_column(*use, 0);
    }
}

void qp_dump_output_columns(const db_view& view, int level) {
    for (const auto& [use, function] : view.outputs) {
        // Logging an empty string at this level begins the line with its indentation; the function
        // name and the column then follow at level 0.
        qp_log(level, "%s", "");
        if (function != QpFunction::kNone) qp_log(0, "%s()", qp_function_name(function));
        if (use) {
            qp_dump_column(*use, 0);
        } else {
            qp_log(0, "InColumn\n");
        }
    }
}

/// The view's nature as one number.
unsigned view_flags(const db_view& view) {
    // The bits are distinct, so they can be joined with OR, and kSelect is set for every view. A
    // view with inputs and a row limit but nothing else gives 0x400 | 0x20 | 0x40 = 0x460, which
    // dump_view prints in octal as 02140.
    enum : unsigned {
        kGroups = 0x2,
        kLimited = 0x20,
        kHasInput = 0x40,
        kExistence = 0x80,
        kRestricted = 0x200,
        kSelect = 0x400
    };
    return kSelect | (view.takes_grouping ? kGroups : 0U) | (view.takes_row_limit ? kLimited : 0U) |
           (view.inputs.empty() ? 0U : kHasInput) | (view.tests_existence ? kExistence : 0U) |
           (view.restricted ? kRestricted : 0U);
}

/// Dumps records of the tree as a plan has used them; without a plan, as the parse left them.
class PlanDump {
public:
    explicit PlanDump(const QueryPlan* plan) : plan_(plan) {}

    void qp_dump_query_body(const qp_select& block, int level) const {
        // The select list receives the raw plan pointer, which may be null.
        qp_dump_select_list(block, level, plan_);
        qp_log(level, "Table list\n");
        qp_dump_tables(block, level + 1);
        qp_log(0, "\n");
        if (!block.set_list.empty()) qp_log(level, "Update clause\n");
        for (const auto& [use, value] : block.set_list) {
            qp_dump_column(*use, level + 1);
            qp_log(level + 1, "%s", "");
            qp_dump_operand(value, level + 1);
        }
        // With an evaluation view, the plan's own chain replaces the parsed clauses. Without a
        // plan view_of gives null, so the parsed WHERE, HAVING, ORDER BY and GROUP BY are shown
        // instead.
        if (const eval_view* plan = view_of(block)) {
            qp_dump_eval_view(*plan, level);
        } else {
            dump_clauses(block, level);
        }
        qp_log(0, "\n");
    }

    void qp_dump_oper_chain(const qp_node* chain, int level) const {
        for (const qp_node* node = chain; node; node = node->next) {
            dump_node(*node, level);
            // The connective is kept in the node to its left, so it is printed between that node
            // and the next. For A AND B the trace shows A, AND, B; the connective of the last node
            // is not printed.
            if (node->next) {
                qp_log(level, "%s (0%o)\n", node->connective == QpConnective::kAnd ? "AND" : "OR",
                       node->flags(plan_ && plan_->is_placed(*node)));
            }
        }
    }

    // Both operands pass through dump_labelled, so an operator with one operand shows the missing
    // one as " --".
    void qp_dump_oper_body(const qp_oper& condition, int level) const {
        dump_labelled("Operand1", condition.first, level);
        qp_log(level, "Operator: %s\n", qp_oper_name(condition.op));
        dump_labelled("Operand2", condition.second, level);
    }

    const eval_view* view_of(const qp_select& block) const { return plan_ ? plan_->view_of(block) : nullptr; }
    // When there is a plan, its flags replace those in the table record, so the same table can
    // print differently with and without one.
    uint32_t table_flags(const qp_table& table) const { return plan_ ? plan_->table_flags(table) : table.flags; }

    // Flag and cost are both octal here and carry no leading zero: a cost of 8 prints as 10.
    void qp_dump_table_line(const qp_table& table, int level) const {
        qp_log(level, "%s (dd: %s) flag %o cost %o\n", table.name.c_str(), table.dd.name.c_str(), table_flags(table),
               static_cast<unsigned>(table.cost));
    }

    void qp_dump_tables(const qp_select& block, int level) const {
        if (block.tables.empty()) qp_log(level, "(NIL)\n");
        for (const qp_table* table : block.tables) {
            qp_dump_table_line(*table, level);
            if (table->reference_column) {
                qp_log(level, "RefCol: %s\n", std::string(table->reference_column->name_proper()).c_str());
            }
            qp_log(level, "Columns\n");
            for (const qp_colref* use : table->columns) qp_dump_column(*use, level + 1);
        }
    }

    // Goes on in the caller's line, so the opening text uses level 0, while the closing brace
    // stands on its own line at the caller's level. Parts are numbered from 1.
    void qp_dump_combined(std::span<qp_operand* const> parts, int level) const {
        if (parts.empty()) return qp_log(0, "NIL\n");
        qp_log(0, "Combined {\n");
        for (int number = 0; const qp_operand* part : parts) {
            qp_log(level + 1, "(%d) ", ++number);
            qp_dump_operand(part, level + 1);
        }
        qp_log(level, "}\n");
    }

    // The label begins the line and the operand ends it; the level is still passed on for operands
    // that spread over further lines.
    void dump_labelled(const char* label, const qp_operand* operand, int level) const {
        qp_log(level, "%s: ", label);
        qp_dump_operand(operand, level);
    }

    void qp_dump_subexpr(const qp_subexpr& expression, int level) const {
        qp_log(0, "Sub expr: (type %d)\n", static_cast<int>(expression.type));
        // The binding follows the order in which the operands are declared, so a change of that
        // order changes which label each one gets.
        const auto [first, second, second_index, length] = expression.operands;
        dump_labelled(" Operand1", first, level + 1);
        // Indexing uses the second operand as its first index and may add a second index and a
        // length. Absent ones are left out there, whereas other operators print a missing second
        // operand as " --".
        if (expression.op != kIndexing) {
            qp_log(level + 1, " Operator: %s\n", qp_arith_oper_name(expression.op));
            return dump_labelled(" Operand2", second, level + 1);
        }
        qp_log(level + 1, "Indexing\n");
        if (second) dump_labelled("index1", second, level + 1);
        if (second_index) dump_labelled("index2", second_index, level + 1);
        if (length) dump_labelled("size", length, level + 1);
    }

    void qp_dump_order_by(const qp_select& block, int level) const {
        for (const auto& [part, descending] : block.order_by) {
            qp_log(level, descending ? "DESC " : "ASC ");
            // Level 0, because the item goes on in the line that ASC or DESC began;
            // qp_dump_group_by has no such prefix and passes its own level.
            qp_dump_select_item(*part, 0, plan_);
        }
    }

    void qp_dump_group_by(const qp_select& block, int level) const {
        for (const qp_selpart* part : block.group_by) qp_dump_select_item(*part, level, plan_);
    }

    void dump_view_tables(const db_view& view, int level) const {
        for (const qp_table* table : view.tables) {
            qp_dump_table_line(*table, level);
            // The heading is printed once for a table, before all of its specs.
            if (!table->compnr_specs.empty()) qp_log(level, "Compnr Spec\n");
            for (const qpc_compnr_spec* spec : table->compnr_specs) {
                qp_log(level + 1, "%s", "");
                qp_dump_operand(spec->value, level + 1);
            }
        }
    }

    void qp_dump_oper_head(const qp_node& node, int level) const {
        // The evaluation order comes from the plan if there is one, else from the link in the
        // node. Both links are printed as node ids, with -1 for none, so the chain can be followed
        // through the trace.
        const qp_node* const next_eval = plan_ ? plan_->next_eval_of(node) : node.next_eval;
        qp_log(level, "[%d] %s flag 0%o cost %o next_eval %d next %d\n", node.id, node.hinted ? "(hinted)" : "",
               node.flags(plan_ && plan_->is_placed(node)), node.cost, next_eval ? next_eval->id : -1,
               node.next ? node.next->id : -1);
    }

    void dump_node(const qp_node& node, int level) const {
        qp_dump_oper_head(node, level);
        // A node that is not a leaf stands for a bracketed chain and is shown one level deeper.
        // Its oper is not read, so this test has to come before the next.
        if (!node.is_leaf()) return qp_dump_oper_chain(node.chain, level + 1);
        // The end marker returns before its operands would be printed.
        if (node.oper->op == kEndQuery) return qp_log(level, "[%d] End of Query\n", node.id);
        qp_dump_oper_body(*node.oper, level);
    }

    void dump_view(const db_view& view, int level) const {
        // Prints the heading only if the section is present, and hands the flag back so that the
        // caller can guard the body with it. Loops over an empty list print nothing, so those
        // sections ignore the result.
        const auto section = [level](bool present, const char* heading) {
            if (present) qp_log(level, "Database View - %s:\n", heading);
            return present;
        };
        const int inner = level + 1;
        qp_log(0, "Database View Id %d Flag 0%o - Drivers:\n", view.remote.id, view_flags(view));
        // The first table supplies the driver, so a view must have at least one table.
        qp_dump_driver(view.tables.front()->driver, inner);
        const dbc_session* const session = view.remote.session;
        // A view may have no session; the server is then shown as null too, without reading
        // through the session.
        qp_log(inner, "db_session %p db_server %p\n", address(session), address(session ? session->server : nullptr));
        section(true, "Tables");
        dump_view_tables(view, inner);
        section(!view.conditions.empty(), "Expression");
        for (const qp_node* node : view.conditions) dump_node(*node, inner);
        section(!view.hostvars.empty(), "Host Variables");
        for (const qpc_hostvar* variable : view.hostvars) qp_dump_host_var(*variable, inner);
        section(!view.subqueries.empty(), "SubQuery Results");
        for (const qp_select* subquery : view.subqueries) qp_log(inner, "SubQuery %p\n", address(subquery));
        // Here the result must guard the body: the order and group lists belong to the block, and
        // the view's flags decide whether they are shown as part of this view.
        if (section(view.takes_order, "Order By")) qp_dump_order_by(view.block, inner);
        if (section(view.takes_grouping, "Group By")) qp_dump_group_by(view.block, inner);
        section(!view.inputs.empty(), "Input Columns");
        for (const qp_input_record& record : view.inputs) {
            qp_log(inner, "View Id %d RdsIn %d RdsOut %d\n", record.source->remote.id, record.rds_in, record.rds_out);
            qp_dump_input_columns(record, inner + 1);
        }
        if (section(!view.outputs.empty(), "Output Columns")) qp_dump_output_columns(view, inner);
        if (section(view.sets.inputs != nullptr, "RDS In")) rds_dump_info(*view.sets.inputs);
        if (section(view.sets.outputs != nullptr, "RDS Out")) rds_dump_info(*view.sets.outputs);
    }

    void dump_subquery(const qp_select& subquery, int level) const {
        // The wording tells whether the plan has an evaluation view for the subquery, which also
        // decides how its body is printed.
        qp_log(0, view_of(subquery) ? "SubQuery View of %p\n" : "Sub Query: %p\n", address(&subquery));
        qp_dump_query_body(subquery, level + 1);
    }

    /// Goes on in the line that the caller has begun.
    void qp_dump_operand(const qp_operand* operand, int level) const {
        // A missing operand still ends the line that the caller began.
        if (!operand) return qp_log(0, " --\n");
        // The type decides which record the operand is read as, so each as<> below must match the
        // kind of record stored for that type.
        switch (operand->type) {
            case kString:
            case kLong:
            case kDouble:
            case kSet:
            case kNull: return qp_dump_value(operand->value);
            case kSubexpr: return qp_dump_subexpr(*operand->subexpr, level);
            case kColumn: return qp_dump_column(operand->as<qp_colref>(), 0);
            case kHaving: return qp_dump_aggregate_column(operand->as<qp_aggr>());
            case kHostvar: return qp_dump_host_var(operand->as<qpc_hostvar>(), 0);
            case kCompnrTable: return qp_log(0, "Compnr of %s\n", operand->as<qp_table>().name.c_str());
            case kCompnrOper: return dump_labelled("CompnrSpec", operand->as<qpc_compnr_spec>().value, 0);
            case kSubquery: return dump_subquery(operand->as<qp_select>(), level);
            case kCombinedColumn:
                qp_log(0, "CombColumn: ");
                qp_dump_column(operand->as<qp_colref>(), 0);
                // The column dump has ended the line, so a new one is begun before falling through
                // to the list of parts.
                qp_log(level, "%s", "");
                [[fallthrough]];
            case kCombined: return qp_dump_combined(operand->parts, level);
            case kDbViewOperand: return dump_view(operand->as<db_view>(), level + 1);
            default: return qp_log(0, "Undefined operand type %d\n", to_int(operand->type));
        }
    }

    // An empty chain drops the heading as well.
    void dump_clause(const char* heading, const qp_node* chain, int level) const {
        if (!chain) return;
        qp_log(level, "%s\n", heading);
        qp_dump_oper_chain(chain, level + 1);
    }

    void qp_dump_eval_view(const eval_view& plan, int level) const {
        qp_log(level, "Evaluation View\n");
        // A plan that hands its rows out directly has no result set, and then just the chain is
        // shown.
        if (plan.result) rds_dump_info(*plan.result);
        qp_dump_oper_chain(plan.root, level + 1);
    }

    void dump_clauses(const qp_select& block, int level) const {
        dump_clause("Where Expression", block.where, level);
        dump_clause("Having Expression", block.having, level);
        if (!block.order_by.empty()) qp_log(level, "Order By\n");
        // Called even for an empty list, since its loop then prints nothing; just the heading
        // needs the test.
        qp_dump_order_by(block, level + 1);
        if (!block.group_by.empty()) qp_log(level, "Group By\n");
        qp_dump_group_by(block, level + 1);
    }

private:
    // Borrowed and possibly null: the plan must outlive this object, and methods here test the
    // pointer before they read through it.
    const QueryPlan* plan_;
};

}  // namespace

void qp_dump_query(const SqlId& query) {
    qp_log(0, "Dump of Query - Id : %d - Flag 0%o\n", query.pool.id(), query.plan.block_flags(query.top()));
    // The query's own plan is used, so every block below is shown as planned where the plan has a
    // view for it.
    const PlanDump dump(&query.plan);
    dump.qp_dump_query_body(query.top(), 0);
    if (!query.hostvars.empty()) qp_log(0, "Host variables:\n");
    for (const qpc_hostvar* variable : query.hostvars) qp_dump_host_var(*variable, 1);
    // The retry condition hangs on the top block and is not part of its chains, so it is printed
    // separately.
    if (query.top().retry) dump.dump_clause("Retry Expression", query.top().retry->condition, 0);
}

void qp_dump_query_body(const qp_select& block, int level, const QueryPlan* plan) {
    PlanDump(plan).qp_dump_query_body(block, level);
}

void qp_dump_oper_chain(const qp_node* chain, int level, const QueryPlan* plan) {
    PlanDump(plan).qp_dump_oper_chain(chain, level);
}

void qp_dump_oper_body(const qp_oper& condition, int level, const QueryPlan* plan) {
    PlanDump(plan).qp_dump_oper_body(condition, level);
}

std::string qp_operand_kind_name(const qp_operand& operand) {
    switch (operand.type) {
        case kString: return "[STRING]";
        case kLong:
        case kDouble: return "[NUMBER]";
        case kColumn: return name_proper(operand.as<qp_colref>());
        default: return "??";
    }
}

void qp_dump_value(const qp_value& value) {
    switch (value.kind) {
        // The text is copied into a string because %s needs a terminator.
        case kString: return qp_log(0, "'%s'\n", std::string(value.text).c_str());
        case kLong: return qp_log(0, "'%d'\n", value.integer);
        case kDouble: return qp_log(0, "'%f' (diga %d rnd %d)\n", value.real.value, value.real.diga, value.real.rnd);
        case kSet: return rds_dump_info(*value.set);
        case kNull: return qp_log(0, "NULL (unref)");
        default: return qp_log(0, "(NIL)\n");
    }
}

void qp_dump_distribution_plan(const SqlId& query) {
    qp_log(0, "Query Distribution Plan (QID : %u)\nQuery: %s\n", query.qid,
           query.text.empty() ? "??" : query.text.c_str());
    for (const db_view* view : query.plan.views | std::views::reverse) {
        qp_log(1, "Driver: ");
        qp_dump_driver(view->tables.front()->driver, 0);
        qp_log(1, "Tables:\n");
        for (const qp_table* table : view->tables)
            qp_log(2, "%s (DD: %s)\n", table->name.c_str(), table->dd.name.c_str());
    }
}

// Views are named by their first table, so this view and the source of every input must have at
// least one.
void qp_dbv_dump_tables(const db_view& view) {
    qp_log(0, "Table %s stat %d\n", view.tables.front()->name.c_str(), static_cast<int>(view.fetch_state));
    for (const qp_input_record& record : view.inputs) {
        qp_log(1, "Table: %s rds_idx in %d out %d\n", record.source->tables.front()->name.c_str(), record.rds_in,
               record.rds_out);
        qp_dump_input_columns(record, 2);
    }
}

}  // namespace tarv::classic
