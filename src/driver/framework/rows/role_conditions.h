#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "expr/expression.h"

// The conditions under which a permission holds: column names, numbers and quoted strings, joined by arithmetic,
// comparisons, "and" and "or".

namespace tarv::driver {

/// One operator of a condition, with its operands. Its texts belong to the condition.
struct dbs_role_expr {
    struct Column {
        std::string_view name;
    };
    using Item = std::variant<int32_t, double, std::string_view, Column, std::unique_ptr<dbs_role_expr>>;

    ExprTokenKind token;  // kOr, kAnd, or one of kGreater to kMultiply
    Item left;
    Item right;
};

/// Null when the tokens are no operator with two operands. Operators of one class group to the right.
std::unique_ptr<dbs_role_expr> dbs_role_expr_build(std::span<const ExprToken> tokens);

/// The operator finders, for callers that split a range of tokens themselves: the first operator of one class
/// outside all parentheses. On a match `left` is the range before it and `right` the range after it, and the result
/// is the operator's token code; 0 when there is none, with both ranges left as they were.
using RoleTokens = std::span<const ExprToken>;
int32_t dbs_find_or(RoleTokens tokens, RoleTokens& left, RoleTokens& right);
int32_t dbs_find_and(RoleTokens tokens, RoleTokens& left, RoleTokens& right);
int32_t dbs_find_compare(RoleTokens tokens, RoleTokens& left, RoleTokens& right);         // > < >= <= <> =
int32_t dbs_find_additive(RoleTokens tokens, RoleTokens& left, RoleTokens& right);        // - +
int32_t dbs_find_concat(RoleTokens tokens, RoleTokens& left, RoleTokens& right);          // &
int32_t dbs_find_multiplicative(RoleTokens tokens, RoleTokens& left, RoleTokens& right);  // \ / *

/// Marks every word but "and" and "or", so that the expression compiler takes none for one of its functions.
std::string dbs_cond_to_expr(std::string_view condition);

class RoleCondition {
public:
    explicit RoleCondition(std::string text);
    RoleCondition(const RoleCondition&) = delete;

    const std::string& text() const { return text_; }

    /// None when the compiler refused the text.
    yy_expr compiled() const { return compiled_; }

    /// Built at the first call; null when the condition has no tree.
    const dbs_role_expr* tree();

private:
    void dbs_cond_strip_names();

    std::string text_;
    std::vector<ExprToken> block_;  // the tokens of `compiled_`, and behind them their texts
    yy_expr compiled_;
    std::unique_ptr<dbs_role_expr> tree_;
};

}  // namespace tarv::driver
