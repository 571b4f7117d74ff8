// The parse actions for statements, select lists and clauses.

#include <algorithm>

#include "db/classic/parser/clause_checks.h"
#include "db/classic/parser/name_resolution.h"
#include "db/classic/parser/parse_actions.h"
#include "db/classic/parser/retry_condition.h"
#include "db/classic/parser/select_list.h"
#include "db/classic/parser/type_checks.h"
#include "util/strings.h"

namespace tarv::classic {

void ParseActions::enter_subquery() {
    outer_negations_.push_back(std::exchange(negated_, false));
    block_ = query_.blocks.emplace_back(pool_.make<qp_select>(query_, block_));
}

qp_operand* ParseActions::leave_subquery() {
    finish_block();
    qp_operand* subquery = qp_new_operand(pool_, QpCode::kSubquery, *block_);
    block_ = block_->parent;
    negated_ = outer_negations_.back();
    outer_negations_.pop_back();
    clause_ = Clause::kWhere;
    return subquery;
}

void ParseActions::finish_block() {
    qpc_finish_select(*block_);
}

void ParseActions::select_for_update(bool for_update) {
    if (for_update) block_->flags |= kSelectForUpdate;
}

qp_selpart* ParseActions::select_column(const std::string& name, Aggregate aggregate) {
    if (aggregate != Aggregate::kNone) block_->flags |= kSelectGrouped;
    qp_selpart& part = qc_new_selpart(query_, qp_selpart::Kind::kColumn, name);
    part.aggregate = aggregate;
    return &part;
}

qp_selpart* ParseActions::select_table(const std::string& table_star) {
    return &qc_new_selpart(query_, qp_selpart::Kind::kTable, table_star.substr(0, table_star.rfind('.')));
}

qp_selpart* ParseActions::select_all_tables() {
    return &qc_new_selpart(query_, qp_selpart::Kind::kAllTables, {});
}

void ParseActions::add_select_part(qp_selpart* part, const std::string& hostvar) {
    part->written = true;
    block_->parts.push_back(part);
    if (hostvar.empty()) return;
    part->hostvar = hostvar.substr(1);
    qp_where_used_add(part->hostvar, SqlHostName::Use::kReceives);
}

void ParseActions::qp_where_used_add(std::string_view name, SqlHostName::Use use) {
    if (!query_.where_used_mode || is_digit(name.front())) return;
    query_.where_used_list.push_back({use, std::string(name)});
}

void ParseActions::resolve_select_list() {
    complete_select1(*block_);
}

void ParseActions::add_table(const std::string& dictionary_name, const std::string& name, bool for_update) {
    qp_table* table = qc_find_or_add_table(*block_, dictionary_name, name);
    if (table && for_update) table->flags |= kTableForUpdate;
}

void ParseActions::qc_set_item(const std::string& column_name, qp_operand* value) {
    const int errors_before = query_.error_count;
    qp_colref* use = qc_find_column(*block_, column_name, ColumnSearch::kAddTable);
    if (!use) {
        // The lookup has mostly said why itself.
        if (query_.error_count == errors_before) qp_error("Unknown column '%s'", column_name.c_str());
    } else if (use->column->combined()) {
        qp_error("Combined columns are not supported in the SET clause");
    } else if (use->column->has(kColumnArray)) {
        qp_error("Array columns are not supported in the SET clause");
    } else if (use->table.id != 0) {
        // The column would be looked for in the table that is updated, where it is another one or none.
        qp_error("Table '%s' not in query.", use->table.name.c_str());
    } else {
        qp_check_types(*qp_new_operand(pool_, QpCode::kColumn, *use), *value);
        block_->set_list.insert(block_->set_list.begin(), {use, value});
    }
}

void ParseActions::set_where(qp_node* chain) {
    const bool is_or_chain = chain && chain->connective == QpConnective::kOr;
    block_->where = is_or_chain ? qp_wrap_node(pool_, chain) : chain;
}

void ParseActions::add_group_item(const std::string& name) {
    qpc_group_item(*block_, name);
}

void ParseActions::end_grouping(bool has_group_by) {
    if (has_group_by) block_->flags |= kSelectGrouped;
    if (block_->has(kSelectGrouped)) qpc_check_grouping(*block_);
}

void ParseActions::add_order_item(const std::string& item, bool descending) {
    block_->flags |= kSelectOrdered;
    qpc_order_item(*block_, item, descending);
}

void ParseActions::with_retry(bool repeat_last_row) {
    if (!block_->order_by.empty()) qc_generate_retry_cond(*block_, repeat_last_row);
}

}  // namespace tarv::classic
