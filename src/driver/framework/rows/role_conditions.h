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
