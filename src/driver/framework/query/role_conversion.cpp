/*
 * Turns the parsed expression of a role into a condition tree in the arena of the table's query.
 * `RoleConverter` goes down through the and/or nodes to the comparisons, and from these to their
 * operands. Null travels up: one part that cannot be converted makes the whole condition null,
 * which is then logged with the role and its text. A separate function builds a condition that no
 * row meets.
 */
#include "driver/framework/query/role_conversion.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "env/log/log.h"
#include "util/overloaded.h"

namespace tarv::driver {
namespace {

using Subtree = std::unique_ptr<dbs_role_expr>;

// The tree holds a plain double, which does not say how many decimals it was written with.
constexpr uint8_t kConstantDecimals = 8;

// And and or are not listed, as `condition` handles them before it looks here.
constexpr std::pair<ExprTokenKind, QpCode> kOperators[] = {
    {ExprTokenKind::kEqual, QpCode::kEqual},
    {ExprTokenKind::kNotEqual, QpCode::kNotEqual},
    {ExprTokenKind::kGreater, QpCode::kGreater},
    {ExprTokenKind::kGreaterOrEqual, QpCode::kGreaterEqual},
    {ExprTokenKind::kLess, QpCode::kLess},
    {ExprTokenKind::kLessOrEqual, QpCode::kLessEqual},
    {ExprTokenKind::kPlus, QpCode::kAdd},
    {ExprTokenKind::kMinus, QpCode::kSubtract},
    {ExprTokenKind::kMultiply, QpCode::kMultiply},
    {ExprTokenKind::kDivide, QpCode::kDivide},
    {ExprTokenKind::kRemainder, QpCode::kRemainder},
    {ExprTokenKind::kConcatenate, QpCode::kConcatenate},
};

// A token without an entry gives kNone, so a caller must check the code before building with it.
QpCode qs_perm_map_operator(ExprTokenKind token) {
    const auto* found = std::ranges::find(kOperators, token, &std::pair<ExprTokenKind, QpCode>::first);
    return found == std::end(kOperators) ? QpCode::kNone : found->second;
}

/// Each gives null for what cannot be converted.
class RoleConverter {
public:
    // The table must already belong to a block, through which the arena is reached.
    explicit RoleConverter(qps_table& table) : table_(table), arena_(table.block->query.arena) {}

    // A negation is carried down to the comparisons instead of being a node of its own. Negating
    // "a = 1 and b > 2" gives "a <> 1 or b <= 2".
    qp_node* condition(const dbs_role_expr& tree, bool negated) {
        if (tree.token == ExprTokenKind::kAnd || tree.token == ExprTokenKind::kOr) {
            qp_node* left = side(tree.left, negated);
            qp_node* right = side(tree.right, negated);
            // With kAnd and `negated` both true this is false, so the sides are joined by or.
            const bool both = (tree.token == ExprTokenKind::kAnd) != negated;
            return left && right ? qs_join(arena_, left, right, both ? QpConnective::kAnd : QpConnective::kOr)
                                 : nullptr;
        }
        const QpCode op = qs_perm_map_operator(tree.token);
        qp_operand* left = qs_perm_convert_operand(tree.left);
        qp_operand* right = qs_perm_convert_operand(tree.right);
        // Whatever is not and/or must be a comparison here: a sum at the top of the expression is
        // refused.
        if (!is_comparison(op) || !left || !right) return nullptr;
        qs_derive_operand(arena_, left, right);
        return qp_new_leaf(arena_, {left, right, negated ? qp_negated_operator(op) : op});
    }

private:
    // Both sides of an and/or must be expressions themselves. A bare column or constant is no
    // condition and gives null.
    qp_node* side(const dbs_role_expr::Item& item, bool negated) {
        const Subtree* tree = std::get_if<Subtree>(&item);
        return tree ? condition(**tree, negated) : nullptr;
    }

    qp_operand* qs_perm_convert_operand(const dbs_role_expr::Item& item) {
        return std::visit(Overloaded{
                              [this](int32_t number) { return constant(qp_value::of(number)); },
                              [this](double number) {
                                  return constant(qp_value::of(qp_double{number, kConstantDecimals}));
                              },
                              [this](std::string_view text) { return constant(qp_value::of(text)); },
                              [this](const dbs_role_expr::Column& named) { return column(named.name); },
                              [this](const Subtree& tree) { return expression(*tree); },
                          },
                          item);
    }

    qp_operand* constant(const qp_value& value) {
        // The operand refers to the holder after this call has returned, so the holder is made in
        // the arena, not on the stack.
        qps_holder& holder = *arena_.make<qps_holder>();
        holder.assign(value);
        return qs_bind_operand(arena_, holder);
    }

    qp_operand* column(std::string_view name) {
        // The company number is not looked up in the dictionary: the table's own company use
        // stands for it, and its operand is made a bind operand in place.
        if (name == kCompnrColumn) {
            qp_operand* company = qs_column_operand(arena_, *table_.company);
            qs_make_bind_operand(arena_, *company);
            return company;
        }
        const dbs_column* column = dbs_dd_find_column(*table_.dd, name);
        return column ? qs_column_operand(arena_, qs_table_use_column(arena_, table_, column)) : nullptr;
    }

    qp_operand* expression(const dbs_role_expr& tree) {
        const QpCode op = qs_perm_map_operator(tree.token);
        qp_operand* left = qs_perm_convert_operand(tree.left);
        qp_operand* right = qs_perm_convert_operand(tree.right);
        // This relies on the order of QpCode, where comparisons come before kAdd. A comparison
        // used as an operand, as in "(a = b) + 1", is therefore refused.
        if (op < QpCode::kAdd || !left || !right) return nullptr;
        return qp_new_subexpr(arena_, op, {left, right},
                              op == QpCode::kConcatenate ? QpType::kString : QpType::kNumber);
    }

    qps_table& table_;
    qp_arena& arena_;
};

}  // namespace

qp_node* qs_perm_convert_condition(qps_table& table, const al_role_perm& entry, bool negated) {
    // Only the building of this tree may say that memory ran out, never an error left from before it.
    const int32_t earlier_errno = dbs_errno;
    // Cleared before `tree()` is called, as the test for E_QDM_MEMORY below could otherwise see an
    // old value.
    dbs_errno = 0;
    const dbs_role_expr* tree = entry.condition->tree();
    if (!tree) {
        // Running out of memory says nothing about the expression, so it is not logged as bad
        // syntax.
        if (dbs_errno == E_QDM_MEMORY) return nullptr;
        dbs_errno = E_QDM_SQL_SYNTAX;
    } else {
        // With a tree at hand the check is over, and the caller's earlier error is put back.
        dbs_errno = earlier_errno;
        if (qp_node* condition = RoleConverter(table).condition(*tree, negated)) return condition;
    }
    log_mesg("Permission syntax", 0, "Bad expression syntax in role %s : [%s]", entry.key.c_str(),
             entry.condition->text().c_str());
    return nullptr;
}

qp_node* qs_perm_false_condition(qps_table& table) {
    qp_arena& arena = table.block->query.arena;
    qps_column& key = qs_table_key_column(arena, table);
    // A key compared with itself is never unequal: 5 <> 5 is false, and null <> null is not true
    // in SQL either. Any row is thus refused by an ordinary condition on a column of the table.
    return qp_new_leaf(arena, {qs_column_operand(arena, key), qs_column_operand(arena, key), QpCode::kNotEqual});
}

}  // namespace tarv::driver
