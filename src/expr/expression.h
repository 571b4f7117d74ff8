#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "expr/diagnostics.h"
#include "expr/token.h"

namespace tarv {

/// The handle of a compiled expression: none, one of two constants, or an immutable block of tokens and their
/// texts. Plain data that does not own the block.
class yy_expr {
public:
    constexpr yy_expr() = default;
    explicit yy_expr(const ExprToken* tokens) : handle_(reinterpret_cast<uintptr_t>(tokens)) {}

    static constexpr yy_expr constant(bool value) {
        yy_expr expression;
        expression.handle_ = value ? kTrue : kFalse;
        return expression;
    }

    /// The tokens, of which the last is `kEnd`; null for none and for the constants.
    const ExprToken* tokens() const { return handle_ > kTrue ? reinterpret_cast<const ExprToken*>(handle_) : nullptr; }

    /// Whether there is an expression.
    constexpr explicit operator bool() const { return handle_ != 0; }
    constexpr bool operator==(const yy_expr&) const = default;

private:
    static constexpr uintptr_t kFalse = 1;
    static constexpr uintptr_t kTrue = 2;

    uintptr_t handle_ = 0;
};

/// Returns memory aligned for a pointer.
using ExprAllocator = std::function<void*(size_t size)>;

/// Turns TSS text into tokens. The texts "", "0" and "1" give constants and allocate nothing. Syntax errors show
/// only at evaluation; a bad pattern sets `expr_err`, which is cleared first. None when `allocate` fails.
yy_expr yy_compile(std::string_view text, const ExprAllocator& allocate);

/// The same in the allocator's default pool.
yy_expr yy_compile(std::string_view text);

/// For any handle whose block, if it has one, can be given to `mal_free`.
void yy_free(yy_expr expression);

/// Builds a block in `target`, which has room for the tokens, one spare byte and the string area.
yy_expr yy_expr_relocate(void* target, std::span<const ExprToken> tokens, std::string_view string_area);

bool yy_expr_differs(yy_expr a, yy_expr b);

/// A compiled expression that frees itself.
class Expression {
public:
    Expression() = default;
    explicit Expression(std::string_view text) : handle_(yy_compile(text)) {}
    Expression(std::string_view text, const ExprAllocator& allocate) : handle_(yy_compile(text, allocate)) {}
    Expression(Expression&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Expression& operator=(Expression&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~Expression() { yy_free(handle_); }

    yy_expr get() const { return handle_; }

private:
    yy_expr handle_;
};

}  // namespace tarv
