// The parse actions for conditions and predicates.

#include "db/classic/parser/compnr_conditions.h"
#include "db/classic/parser/constant_set.h"
#include "db/classic/parser/parse_actions.h"
#include "db/classic/parser/select_list.h"
#include "db/classic/parser/type_checks.h"

namespace tarv::classic {
namespace {

// Reports only; the caller still builds its leaf, and the counted error makes the parse fail.
void require_one_column(const qp_operand& subquery, QpCode op) {
    if (subquery.as<qp_select>().parts.size() > 1) {
        qp_error("Subquery may return only one column for operator '%s'", qp_oper_name(op));
    }
}

/// Only the existence of rows matters, so the select list becomes one part that asks for that.
void select_existence(qp_select& subquery) {
    if (subquery.tables.empty()) return;
    qp_selpart& part = qc_new_selpart(subquery.query, qp_selpart::Kind::kColumn, {});
    part.aggregate = Aggregate::kExists;
    part.written = true;
    part.column = &qp_count_column(*subquery.tables.front());
    qc_set_part_type(part, QDM_LONG, number_size(QDM_LONG));
    // Replaces the whole list, so an EXISTS subquery may select * or several columns.
    subquery.parts = {&part};
}

bool allowed_in(Clause clause, const char* what, QpCode code) {
    const bool in_where = clause == Clause::kWhere;
    // kNone stands for no operator and passes in either clause.
    if (code == QpCode::kNone || (in_where ? qp_oper_in_where(code) : qp_oper_in_having(code))) return true;
    qp_error("%s %s not allowed in %s", what, qp_oper_name(code), in_where ? "WHERE" : "HAVING");
    return false;
}

}  // namespace

bool ParseActions::qpc_check_operand(const qp_operand& operand) const {
    return allowed_in(clause_, "Operand", operand.type);
}

bool ParseActions::qpc_check_operator(QpCode op) const {
    return allowed_in(clause_, "Operator", op);
}

// Negation is worked into the operators instead of staying in the tree. NOT IN outside a NOT gives
// the negated operator; inside a NOT the two cancel out and kIn remains.
QpCode ParseActions::effective(QpCode op, bool negated) const {
    return negated == negated_ ? op : qp_negated_operator(op);
}

qp_node* ParseActions::connect(qp_node* left, qp_node* right, QpConnective connective) {
    // Goes with the negated leaves: NOT (a = 1 AND b = 2) becomes a <> 1 OR b <> 2.
    if (negated_) connective = connective == QpConnective::kAnd ? QpConnective::kOr : QpConnective::kAnd;
    return qc_connect(pool_, left, right, connective);
}

// Checks the left side and the operator before the right side is known. comparison() checks only
// the right operand, so both calls are needed for each comparison.
void ParseActions::begin_comparison(const qp_operand* left, QpCode op) {
    qpc_check_operand(*left);
    qpc_check_operator(effective(op, false));
}

qp_node* ParseActions::comparison(qp_operand* left, QpCode op, qp_operand* right) {
    qpc_check_operand(*right);
    qp_node* leaf = qp_new_leaf(pool_, {left, right, effective(op, false)});
    qp_oper& condition = *leaf->oper;
    // Must come before the company check, which may replace both the operand and the operator
    // named in the message.
    if (right->type == QpCode::kSubquery) require_one_column(*right, condition.op);
    // A refused company condition has been reported already, so its types are not checked as well.
    if (qpc_compnr_condition(pool_, condition)) qp_check_types(*condition.first, *condition.second);
    return leaf;
}

qp_node* ParseActions::in_constants(qp_operand* tested, bool negated) {
    // Takes the collected elements and leaves the list empty for the next IN, even if no set can
    // be made of them.
    qp_operand* set = qc_constant_set(pool_, *tested, std::exchange(set_elements_, {}));
    if (!set) return nullptr;
    qp_node* leaf = qp_new_leaf(pool_, {tested, set, effective(QpCode::kIn, negated)});
    qpc_compnr_condition(pool_, *leaf->oper);
    return leaf;
}

qp_node* ParseActions::in_subquery(qp_operand* tested, bool negated, qp_operand* subquery) {
    require_one_column(*subquery, QpCode::kIn);
    qp_node* leaf = qp_new_leaf(pool_, {tested, subquery, effective(QpCode::kIn, negated)});
    qpc_compnr_condition(pool_, *leaf->oper);
    return leaf;
}

qp_node* ParseActions::exists(qp_operand* subquery) {
    select_existence(subquery->as<qp_select>());
    // The first operand is null because EXISTS tests no value. NOT EXISTS comes from the negation
    // around it.
    return qp_new_leaf(pool_, {nullptr, subquery, effective(QpCode::kExists, false)});
}

qp_node* ParseActions::alike(qp_operand* tested, bool negated, const std::string& pattern, const std::string* escape) {
    const QpCode op = effective(QpCode::kAlike, negated);
    qp_operand* const text = constant(qp_value::of(pattern));
    qp_operand* second = text;
    if (escape) {
        if (escape->size() != 1) qp_error("Invalid escape sequence '%s'", escape->c_str());
        // With an escape character, pattern and escape travel together as one subexpression in the
        // second operand. The type check below still looks at the pattern alone.
        second = qp_new_subexpr(pool_, op, {text, constant(qp_value::of(*escape))}, QpType::kString);
    }
    qp_check_types(*tested, *text);
    return qp_new_leaf(pool_, {tested, second, op});
}

qp_node* ParseActions::like(qp_operand* tested, bool negated, std::string pattern) {
    if (!query_.top().has(kSelectStatement)) qp_error("Operator LIKE not supported in UPDATE/DELETE statements.");
    // Anchors the pattern at both ends so that it has to match the whole value: `abc` becomes
    // `^abc$`, `^abc` gets only the `$`, and an empty pattern becomes `^$`.
    if (!pattern.starts_with('^')) pattern.insert(0, 1, '^');
    if (!pattern.ends_with('$')) pattern += '$';
    qp_operand* const text = constant(qp_value::of(pattern));
    qp_check_types(*tested, *text);
    return qp_new_leaf(pool_, {tested, text, effective(QpCode::kLike, negated)});
}

qp_node* ParseActions::range(qp_operand* tested, bool negated, QpCode op, qp_operand* lower, qp_operand* upper) {
    // Both bounds are checked, so that each wrong one is reported.
    const bool lower_fits = qp_check_types(*tested, *lower);
    const bool compatible = qp_check_types(*tested, *upper) && lower_fits;
    const QpType type = compatible ? qc_type_class(*lower) : QpType::kIllegal;
    // The negation is applied first, so the replacement below concerns only a range that is still
    // kInRange afterwards.
    op = effective(op, negated);
    if (op == QpCode::kInRange && !is_combined(lower->type)) op = QpCode::kBetween;
    qp_node* leaf = qp_new_leaf(pool_, {tested, qp_new_subexpr(pool_, QpCode::kRange, {lower, upper}, type), op});
    // A range on the company column ends in an error here, as only kEqual and kIn may choose
    // companies.
    qpc_compnr_condition(pool_, *leaf->oper);
    return leaf;
}

qp_node* ParseActions::refers_to(qp_operand* value, const std::string& from, const std::string& target,
                                 QpCode unref_mode) {
    // The path collected so far is handed over and emptied, so that the next reference does not
    // inherit it.
    return qc_reference(*block_, {ReferenceForm::kRefersTo, value, target, from, std::exchange(path_, {}), unref_mode});
}

qp_node* ParseActions::referred_by(const std::string& target, qp_operand* value, QpCode unref_mode) {
    return qc_reference(*block_, {ReferenceForm::kReferredBy, value, target, {}, std::exchange(path_, {}), unref_mode});
}

}  // namespace tarv::classic
