/*
 * Builds a query's tree piece by piece as the grammar recognises its parts. Calls follow the order
 * of the text: small calls collect the indexes of a hint, the elements of a set or the names of a
 * path in members, for the call that completes the hint or predicate. The current block, the
 * clause and the pending negation are shared by the actions, so the same name can give a different
 * operand in another place. Nodes come from the query's pool.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/classic/parser/references.h"
#include "db/classic/parser/scanner.h"
#include "db/classic/query.h"

namespace tarv::classic {

// Decides what a column name becomes: a column operand in WHERE, an entry among the block's
// aggregates in HAVING.
enum class Clause { kWhere, kHaving };

/// What the grammar's rules do: they build the query's tree and check it. An error is reported and the parse goes
/// on. An operand is then one without type, never null; a condition may be null.
class ParseActions {
public:
    // Work starts in the query's top block. The query and its pool are held by reference and must
    // outlive this object.
    explicit ParseActions(qp_query& query) : query_(query), pool_(query.pool), block_(&query.top()) {}

    // Statements, select lists and clauses.
    void begin_statement(SelectFlag kind) { block_->flags |= kind; }
    void enter_subquery();
    qp_operand* leave_subquery();
    void finish_block();
    void select_for_update(bool for_update);
    qp_selpart* select_column(const std::string& name, Aggregate aggregate = Aggregate::kNone);
    qp_selpart* select_table(const std::string& table_star);
    qp_selpart* select_all_tables();
    void add_select_part(qp_selpart* part, const std::string& hostvar = {});
    void resolve_select_list();
    void add_table(const std::string& dictionary_name, const std::string& name, bool for_update);
    void qc_set_item(const std::string& column_name, qp_operand* value);
    // Has to be called before the names of a clause are read, since column() looks at the clause
    // at that moment. The setting holds until the next call.
    void begin_clause(Clause clause) { clause_ = clause; }
    void set_where(qp_node* chain);
    void set_having(qp_node* chain) { block_->having = chain; }
    void add_group_item(const std::string& name);
    void end_grouping(bool has_group_by);
    void add_order_item(const std::string& item, bool descending);
    void with_retry(bool repeat_last_row);
    void as_prepared_set() { block_->flags |= kSelectPrepared; }
    void with_rows(qp_operand* rows) { block_->rows = rows; }

    // Hints.
    void begin_hints() { block_->hints.emplace(); }
    // Indexes gather here until hint_indexes names their table and empties the list. The hint
    // methods write into the block's hints without testing that they exist, so begin_hints must
    // come first; calling it again starts from empty hints.
    void add_hinted_index(const std::string& number);
    void hint_indexes(const std::string& table_name, HintDirection direction);
    void hint_row_mode(HintRowMode mode);
    void hint_array_fetching(bool on);
    void hint_array_size(const std::string& size);
    void hint_buffer_size(const std::string& rows);
    void hint_text(const std::string& text);
    void hint_ordered();
    void hint_no_hints();

    // Conditions. NOT is pushed down to the predicates; `negated` is a NOT written within one.
    void flip_negation() { negated_ = !negated_; }
    qp_node* connect(qp_node* left, qp_node* right, QpConnective connective);
    void begin_comparison(const qp_operand* left, QpCode op);
    qp_node* comparison(qp_operand* left, QpCode op, qp_operand* right);
    // Keeps the token's address and not a copy, so the token must live until the set has been
    // built.
    void add_set_element(const qpc_token& element) { set_elements_.push_back(&element); }
    qp_node* in_constants(qp_operand* tested, bool negated);
    qp_node* in_subquery(qp_operand* tested, bool negated, qp_operand* subquery);
    qp_node* exists(qp_operand* subquery);
    qp_node* alike(qp_operand* tested, bool negated, const std::string& pattern, const std::string* escape);
    qp_node* like(qp_operand* tested, bool negated, std::string pattern);
    qp_node* range(qp_operand* tested, bool negated, QpCode op, qp_operand* lower, qp_operand* upper);
    // Names are copied, so unlike set elements they do not depend on the caller's string.
    void add_path_name(const std::string& name) { path_.push_back(name); }
    qp_node* refers_to(qp_operand* value, const std::string& from, const std::string& target, QpCode unref_mode);
    qp_node* referred_by(const std::string& target, qp_operand* value, QpCode unref_mode);

    // Expressions.
    qp_operand* constant(const qp_value& value) { return qp_new_constant(pool_, value); }
    qp_operand* column(const std::string& name);
    qp_operand* table_or_column(const std::string& name);
    qp_operand* aggregate(Aggregate kind, const std::string& column_name);
    qp_operand* host_variable(const std::string& marked_name);
    // The date and the timestamp each have their own variable in the query, passed by reference so
    // that the first use can create it.
    qp_operand* current_date() { return pseudo_variable(query_.current_date); }
    qp_operand* current_timestamp() { return pseudo_variable(query_.current_timestamp); }
    // Starts an empty list; once its parts are in, end_value_set may turn it into a
    // kCombinedColumn.
    qp_operand* begin_value_set() { return qp_new_combined(pool_, QpCode::kCombined, {}); }
    qp_operand* end_value_set(qp_operand* list);
    qp_operand* make_sub_expr(qp_operand* left, qp_operand* right, QpCode op);
    qp_operand* indexing(qp_operand* base, qp_operand* index, qp_operand* second_index, qp_operand* length);

private:
    void qp_where_used_add(std::string_view name, SqlHostName::Use use);
    QpCode effective(QpCode op, bool negated) const;
    bool qpc_check_operand(const qp_operand& operand) const;
    bool qpc_check_operator(QpCode op) const;
    // Makes a new operand for each failure, so a change to one cannot show up in another.
    qp_operand* no_operand() { return pool_.make<qp_operand>(); }
    qp_operand* pseudo_variable(qpc_hostvar*& variable);
    qp_operand* limit_depth(qp_operand* expression);

    qp_query& query_;
    qp_arena& pool_;
    // Where name lookup starts. It is set from the constructor on, so the actions use it without a
    // null test.
    qp_select* block_;
    Clause clause_ = Clause::kWhere;
    // Flipped and not set by a NOT, so two in a row cancel out.
    bool negated_ = false;
    std::vector<bool> outer_negations_;
    // Filled by limit_depth and keyed by the address of the node, so it counts on nodes staying in
    // place in the pool during the parse.
    std::unordered_map<const qp_subexpr*, size_t> expression_depths_;

    // The lists of the hint or the predicate that is being read.
    std::vector<uint8_t> hinted_indexes_;
    std::vector<const qpc_token*> set_elements_;
    std::vector<std::string> path_;
};

}  // namespace tarv::classic
