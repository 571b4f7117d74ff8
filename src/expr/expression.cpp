/*
 * Turns expression text into a handle, and builds, compares and frees the block that a handle may
 * point to. Compiling cuts the text at a NUL and scans it; a result that is no constant is copied
 * into one allocation, tokens first and their texts behind. Scanned tokens carry offsets, which
 * relocation replaces by addresses, so a bytewise copy of a finished block would still point into
 * the old one.
 */
#include "expr/expression.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "expr/evaluate.h"
#include "expr/lexer.h"
#include "memory/allocator.h"
#include "util/strings.h"

namespace tarv {

namespace {

/// None unless the tokens are just a 0 or a 1.
yy_expr constant_of(std::span<const ExprToken> tokens) {
    // The second token is the closing `kEnd`: "1" has two tokens and becomes a constant, "1+0" has
    // four and gets a block.
    if (tokens.size() != 2 || tokens[0].kind != ExprTokenKind::kInteger || tokens[0].integer > 1) return {};
    return yy_expr::constant(tokens[0].integer == 1);
}

bool same_token(const ExprToken& a, const ExprToken& b) {
    if (a.kind != b.kind) return false;
    if (a.has_text()) return a.text() == b.text();
    if (a.kind == ExprTokenKind::kInteger) return a.integer == b.integer;
    return a.kind != ExprTokenKind::kReal || a.real == b.real;
}

}  // namespace

yy_expr yy_compile(std::string_view text, const ExprAllocator& allocate) {
    expr_err() = 0;
    yy_clear_binary_length();
    text = up_to_nul(text);
    if (expression_trace_on()) {
        std::fprintf(stderr, "YY: before compile: expr_len = %zu expr = '%s'\n", text.size() + 2,
                     std::string(text).c_str());
    }
    if (text.empty()) return yy_expr::constant(false);

    const auto [tokens, string_area] = scan_expression(text);
    if (const yy_expr constant = constant_of(tokens)) return constant;

    // The extra byte is the NUL that relocation puts between the tokens and the string area.
    void* block = allocate(tokens.size() * sizeof(ExprToken) + 1 + string_area.size());
    if (block == nullptr) {
        expr_err() = kExpressionFailed;
        return {};
    }
    if (expression_trace_on()) std::fprintf(stderr, "YY: after  compile: nr of tokens %zu\n", tokens.size());
    return yy_expr_relocate(block, tokens, string_area);
}

yy_expr yy_compile(std::string_view text) {
    return yy_compile(
        text, [](size_t size) { return mal_allocater(static_cast<int64_t>(size), kMalDefault | kMalHeader, 0); });
}

void yy_free(yy_expr expression) {
    yy_clear_binary_length();
    // `tokens()` is null for none and the constants, so their small handle values never reach
    // `mal_free` as addresses.
    mal_free(const_cast<ExprToken*>(expression.tokens()));
}

yy_expr yy_expr_relocate(void* target, std::span<const ExprToken> tokens, std::string_view string_area) {
    auto* const first = static_cast<ExprToken*>(target);
    ExprToken* const end = std::uninitialized_copy(tokens.begin(), tokens.end(), first);
    char* strings = reinterpret_cast<char*>(end);
    *strings++ = '\0';
    std::ranges::copy(string_area, strings);

    // The tokens passed in must still hold offsets; a text at offset 3 now starts at the fourth
    // byte of the copied string area.
    for (ExprToken& token : std::span(first, end)) {
        if (token.has_text()) token.characters = strings + token.offset;
    }
    return yy_expr(first);
}

bool yy_expr_differs(yy_expr a, yy_expr b) {
    const ExprToken* from_a = a.tokens();
    const ExprToken* from_b = b.tokens();
    if (from_a == nullptr || from_b == nullptr) return a != b;
    // A shorter list mismatches at its `kEnd`, so neither pointer runs past its block.
    for (; same_token(*from_a, *from_b); ++from_a, ++from_b) {
        if (from_a->kind == ExprTokenKind::kEnd) return false;
    }
    return true;
}

}  // namespace tarv
