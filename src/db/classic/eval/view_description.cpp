/*
 * Turns a view of the query plan into the statement that its driver gets, with positions in place
 * of pointers. qp_dbv_describe takes the row layout from qp_dbv_describe_rows and adds the tables,
 * the assignments and the block that Describer builds. Describer walks conditions and operands
 * recursively. Tables, host variables and subqueries are numbered by their place in the view's
 * lists, so those lists must keep their order as long as requests refer to the numbers.
 */
#include "db/classic/eval/view_description.h"

#include <algorithm>

#include "db/classic/plan/view_columns.h"
#include "db/classic/sql_id.h"
#include "db/query/conversion.h"

namespace tarv::classic {
namespace {

using enum QpCode;

// Compares addresses and not contents, so `item` has to be the very object in the list. One that
// is not there gives the list's size, and qp_dbv_find_incol counts on that.
template <class Item>
uint16_t position_in(const std::vector<Item*>& items, const Item& item) {
    return static_cast<uint16_t>(std::ranges::find(items, &item) - items.begin());
}

/// A view with more tables than a byte counts is refused when it is written.
uint8_t table_position(const db_view& view, const qp_table& table) {
    return static_cast<uint8_t>(position_in(view.tables, table));
}

ViewOutput describe_output(const db_view& view, const qp_output& output, uint16_t position) {
    const qp_colref* use = output.column;
    ViewOutput described{
        output.function, 0, {}, position, rds_column_for_output(output.function, use ? use->column : nullptr)};
    // An output without a column keeps table 0 and an empty column name.
    if (!use) return described;
    described.table = table_position(view, use->table);
    described.column = use->column->name_proper();
    // For a company column kCompnr replaces the output's function, while the RDS column above was
    // still chosen by the original one.
    if (use->is_compnr()) described.function = QpFunction::kCompnr;
    return described;
}

class Describer {
public:
    explicit Describer(const db_view& view) : view_(view) {}

    ViewBlock own_block() const {
        const qp_select& block = view_.block;
        ViewBlock described;
        // The view's own condition list is there even when it has no members, whereas a subquery
        // without conditions gets none at all.
        described.where.emplace();
        for (const qp_node* node : view_.conditions) described.where->members.push_back(condition(*node));
        if (view_.takes_grouping) {
            // Grouping is told as output positions, so a view that takes the grouping must have
            // each grouped part among its outputs.
            for (const qp_selpart* part : block.group_by) described.group_by.push_back(*qp_output_index(view_, *part));
            described.having = chain(block.having);
        }
        for (const qpc_order_entry& item : block.order_by) {
            // A column that the database does not have is the same in all rows.
            const auto output = view_.takes_order ? qp_output_index(view_, *item.part) : std::nullopt;
            if (output) described.order_by.push_back({*output, item.descending});
        }
        described.hints = hints(block);
        return described;
    }

    ViewOperand operand(const qp_operand* given) const {
        // Null gives an empty description, so callers can pass on an absent side of a condition
        // without a test.
        if (!given) return {};
        switch (given->type) {
            case kColumn: return column(given->as<qp_colref>());
            case kHaving: return aggregate(given->as<qp_aggr>());
            case kHostvar: return {.code = kHostvar, .number = position_in(view_.hostvars, given->as<qpc_hostvar>())};
            case kCompnrTable: return company(given->as<qp_table>());
            case kCompnrOper: return composite(kCompnrOper, std::array{given->as<qpc_compnr_spec>().value});
            case kSubquery: return subquery(given->as<qp_select>());
            // Both kinds go out under the one code kCombined.
            case kCombinedColumn:
            case kCombined: return composite(kCombined, given->parts);
            case kSubexpr: return expression(*given->subexpr);
            // What is left is taken for a constant, coded by the kind of its value and not by the
            // operand's type.
            default: return {.code = given->value.kind, .constant = {qp_variable(given->value)}};
        }
    }

private:
    ViewCondition condition(const qp_node& node) const {
        // A node that is not a leaf must have a chain, for chain gives nothing when there is no
        // first node.
        if (!node.is_leaf()) return *chain(node.chain);
        return {node.oper->op, {}, operand(node.oper->first), operand(node.oper->second)};
    }

    std::optional<ViewCondition> chain(qp_node* first) const {
        if (!first) return std::nullopt;
        // The first node's connective decides for the whole list, so one chain must not mix AND
        // and OR; a mix needs a node with a chain of its own. `a AND b AND c` becomes one kAnd
        // with three members.
        ViewCondition list{first->connective == QpConnective::kAnd ? kAnd : kOr};
        for (const qp_node& node : QpChain(first)) list.members.push_back(condition(node));
        return list;
    }

    ViewOperand named(QpCode code, QpFunction function, const qp_colref& use) const {
        return {code, function, table_position(view_, use.table), 0, std::string(use.column->name_proper())};
    }

    ViewOperand column(const qp_colref& use) const {
        // A column of this view's own tables goes by name. One from another view's table arrives
        // in the input row and goes by number.
        if (plan().view_of(use.table) == &view_) return named(kColumn, QpFunction::kNone, use);
        return {.code = kInputColumn, .number = qp_dbv_find_incol(use)};
    }

    // The result is an index into the inputs that qp_dbv_describe_rows lists, where the entry
    // number that leads each record is not counted. Records before the right one add all their
    // columns, because the search fails in them: after a record of 2 columns, the second column of
    // the next gives 2 + 1 = 3.
    uint16_t qp_dbv_find_incol(const qp_colref& use) const {
        size_t number = 0;
        for (const qp_input_record& record : view_.inputs) {
            number += position_in(record.columns, use);
            // The record of the column's own view ends the count, as later records would push the
            // number too far.
            if (record.source == plan().view_of(use.table)) break;
        }
        return static_cast<uint16_t>(number);
    }

    ViewOperand aggregate(const qp_aggr& entry) const {
        return named(kHaving, qp_select_function_code(entry.kind, entry.column.column), entry.column);
    }

    ViewOperand company(qp_table& table) const {
        if (plan().view_of(table) != &view_) return column(qp_compnr_column(table));
        return {.code = kCompnrTable, .table = table_position(view_, table)};
    }

    ViewOperand composite(QpCode code, std::span<qp_operand* const> parts) const {
        ViewOperand described{code};
        for (const qp_operand* part : parts) described.operands.push_back(operand(part));
        return described;
    }

    ViewOperand expression(const qp_subexpr& subexpr) const {
        // The tree already shows the nesting, so the inner operand stands for the whole.
        if (subexpr.op == kNested) return operand(subexpr.operands.front());
        return composite(subexpr.op, std::span(subexpr.operands).first(subexpr.op == kIndexing ? 4 : 2));
    }

    ViewOperand subquery(const qp_select& block) const {
        // A subquery with a plan of its own is evaluated by the client, and add_subquery_results
        // sends its result under this same position. Any other is described in full, for the
        // driver to work out.
        if (plan().view_of(block)) return {.code = kSubqueryView, .number = position_in(view_.subqueries, block)};
        const qp_selpart& part = *block.parts.front();
        const QpFunction function =
            qp_select_function_code(part.aggregate, part.column ? part.column->column : nullptr);
        ViewOperand described =
            part.column ? named(kSubquery, function, *part.column) : ViewOperand{kSubquery, function};
        described.subquery = std::make_unique<ViewBlock>();
        // The subquery's tables share this view's numbering, so they have to be in the view's list
        // as well.
        for (const qp_table* table : block.tables) described.subquery->tables.push_back(table_position(view_, *table));
        described.subquery->where = chain(block.where);
        described.subquery->hints = hints(block);
        return described;
    }

    std::optional<ViewHints> hints(const qp_select& block) const {
        if (!block.hints) return std::nullopt;
        ViewHints described;
        static_cast<qp_general_hints&>(described) = *block.hints;
        // Tells of index hints anywhere in the block, even if the loop skips them all because
        // their tables belong to other views.
        described.has_index_hints = !block.hints->index_hints.empty();
        for (const auto& hint : block.hints->index_hints) {
            if (plan().view_of(*hint.table) != &view_) continue;
            described.index_hints.push_back({table_position(view_, *hint.table), hint.indexes, hint.direction});
        }
        for (const qp_table* table : view_.tables) {
            if (described.ordered) described.table_order.push_back(static_cast<uint8_t>(table->id));
        }
        return described;
    }

    const QueryPlan& plan() const { return view_.query.plan; }

    const db_view& view_;
};

ViewStatement::Kind kind_of(const qp_select& block) {
    if (block.has(kUpdateStatement)) return ViewStatement::Kind::kUpdate;
    return block.has(kDeleteStatement) ? ViewStatement::Kind::kDelete : ViewStatement::Kind::kSelect;
}

}  // namespace

ViewStatement qp_dbv_describe(const db_view& view) {
    const Describer describer(view);
    // This has to come first: it yields a whole new statement, which would wipe out anything set
    // before.
    ViewStatement statement = qp_dbv_describe_rows(view);
    statement.kind = kind_of(view.block);
    statement.compnr = view.query.compnr;
    for (const qp_table* table : view.tables) {
        statement.tables.push_back({driver_table_name(table->dd), static_cast<uint8_t>(table->step)});
    }
    if (!view.hostvars.empty()) statement.hostvar_count = view.hostvars.size();
    if (!view.subqueries.empty()) statement.subquery_result_count = view.subqueries.size();
    for (const auto& [use, value] : view.block.set_list) {
        statement.assignments.push_back({std::string(use->column->name_proper()), describer.operand(value)});
    }
    statement.rds_full = static_cast<uint32_t>(view.query.rds_full);
    statement.qid = view.query.qid;
    statement.block = describer.own_block();
    return statement;
}

ViewStatement qp_dbv_describe_rows(const db_view& view) {
    ViewStatement statement;
    for (uint16_t position = 0; const qp_output& output : view.outputs) {
        statement.outputs.push_back(describe_output(view, output, position++));
    }
    for (const qp_input_record& record : view.inputs) {
        statement.mappings.push_back({record.rds_in, record.rds_out});
        // Position rds_in itself is for the source's entry number, so the columns start one
        // further on: with rds_in 3 they are 4, 5 and so on. qc_dbv_put_input_row fills the row by
        // the same rule.
        for (uint16_t position = record.rds_in; const qp_colref* use : record.columns) {
            statement.inputs.push_back({++position, rds_column_from_dict(*use->column)});
        }
    }
    return statement;
}

}  // namespace tarv::classic
