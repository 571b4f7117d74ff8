/*
 * Compiles the text of a permission condition and, on demand, splits its tokens into an operator
 * tree. `RoleCondition` marks the names in the text, has the compiler put the tokens into a block
 * it owns, and then removes the marks from those tokens. The tree is built later from the same
 * block by cutting at the weakest operator outside parentheses and repeating this on both sides.
 * Its names and strings are views, so a tree must not outlive its condition.
 */
#include "driver/framework/rows/role_conditions.h"

#include <new>
#include <optional>
#include <utility>

#include "driver/common/errors.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

using Tokens = std::span<const ExprToken>;
using enum ExprTokenKind;

// Consists of characters that `name_length` accepts, so a marked name still scans as one word.
constexpr std::string_view kNameMark = "$_";

// Both ends are included. A match compares enumerator values, so the kinds of one class must stay
// adjacent in `ExprTokenKind`.
struct OperatorClass {
    ExprTokenKind first;
    ExprTokenKind last;
};

/// The weakest first.
constexpr OperatorClass kOperatorClasses[] = {
    {kOr, kOr},
    {kAnd, kAnd},
    {kGreater, kEqual},
    {kMinus, kPlus},
    {kConcatenate, kConcatenate},
    {kRemainder, kMultiply},
};

// Compares the whole word: "AND" is a keyword, while "android" is a name.
bool dbs_is_cond_keyword(std::string_view word) {
    return equal_ignoring_case(word, "and") || equal_ignoring_case(word, "or");
}

bool starts_name(char c) {
    return is_letter(c) || c == '_';
}

// The dot belongs to the name, which keeps "tccom001.pos" in one piece.
size_t name_length(std::string_view text) {
    size_t end = 0;
    for (const char c : text) {
        if (!starts_name(c) && !is_digit(c) && c != '$' && c != '.') break;
        ++end;
    }
    return end;
}

// For "12.5e-3 and" the end moves to 2, 3, 4, 5, 6 and 7, so "12.5e-3" is taken. A second dot ends
// the number: "1.2.3" gives 3.
size_t number_length(std::string_view text) {
    size_t end = 0;
    const auto take = [&](std::string_view choices) {
        const bool present = end < text.size() && choices.find(text[end]) != choices.npos;
        end += present;
        return present;
    };
    const auto take_digits = [&] { end = std::min(text.find_first_not_of("0123456789", end), text.size()); };
    take_digits();
    if (take(".")) take_digits();
    if (take("eE")) {
        take("+-");
        take_digits();
    }
    return end;
}

// The text must not be empty. The result is at least 1, on which the loop in `dbs_cond_to_expr`
// relies to finish. A string without its closing quote takes all the rest of the text.
size_t word_length(std::string_view text) {
    if (starts_name(text.front())) return name_length(text);
    if (is_digit(text.front()) || text.front() == '.') return number_length(text);
    return text.front() == '"' ? std::min(text.find('"', 1), text.size() - 1) + 1 : 1;
}

/// The position of the first token of the class outside all parentheses. A closing one counts as outside.
std::optional<size_t> find_outside_parentheses(Tokens tokens, OperatorClass wanted) {
    // The depth changes before the test, so in "(a)" it runs 1, 1, 0 and the closing parenthesis
    // is seen at depth 0. `without_outer_parentheses` needs this to find the partner of the first
    // one.
    int depth = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const ExprTokenKind kind = tokens[i].kind;
        depth += (kind == kOpenParenthesis) - (kind == kCloseParenthesis);
        if (depth == 0 && kind >= wanted.first && kind <= wanted.last) return i;
    }
    return std::nullopt;
}

// Removes a pair only when the first parenthesis is closed by the last token. "((a = b))" loses
// both pairs; "(a) = (b)" keeps its own, since the first closing one is at index 2 and not 6.
Tokens without_outer_parentheses(Tokens tokens) {
    while (!tokens.empty() && tokens.front().kind == kOpenParenthesis &&
           find_outside_parentheses(tokens, {kCloseParenthesis, kCloseParenthesis}) == tokens.size() - 1) {
        tokens = tokens.subspan(1, tokens.size() - 2);
    }
    return tokens;
}

enum class Side { kLeft, kRight };

std::optional<dbs_role_expr::Item> build_item(Tokens tokens, Side side) {
    // An empty range takes this path as well: the right side of "a =" has no tokens, yields no
    // tree and makes the condition corrupt.
    if (tokens.size() != 1) {
        std::unique_ptr<dbs_role_expr> tree = dbs_role_expr_build(tokens);
        if (!tree) {
            dbs_errno = E_QDM_ROLE_CORRUPT;
            return std::nullopt;
        }
        return tree;
    }
    switch (const ExprToken& token = tokens.front(); token.kind) {
        case kString: return token.text();
        case kName: return dbs_role_expr::Column{token.text()};
        case kInteger: return token.integer;
        case kReal: return token.real;
        default:
            log_mesg("handle_operands", 0, side == Side::kLeft ? "Invalid token1 [%d]" : "Invalid token3 [%d]",
                     static_cast<int>(token.kind));
            dbs_errno = E_QDM_ROLE_CORRUPT;
            return std::nullopt;
    }
}

// The operator at `at` belongs to neither side. The right operand is not built once the left has
// failed, so the error of the left one stands.
std::unique_ptr<dbs_role_expr> build_operation(Tokens tokens, size_t at) {
    std::optional<dbs_role_expr::Item> left = build_item(tokens.first(at), Side::kLeft);
    std::optional<dbs_role_expr::Item> right = left ? build_item(tokens.subspan(at + 1), Side::kRight) : std::nullopt;
    if (!right) return nullptr;
    std::unique_ptr<dbs_role_expr> node(new (std::nothrow)
                                            dbs_role_expr(tokens[at].kind, std::move(*left), std::move(*right)));
    if (!node) dbs_errno = E_QDM_MEMORY;
    return node;
}

// Leaves out the end token. Without tokens it gives 0, and the callers then work on an empty
// range.
size_t token_count(yy_expr expression) {
    const ExprToken* tokens = expression.tokens();
    size_t count = 0;
    while (tokens && tokens[count].kind != kEnd) ++count;
    return count;
}

}  // namespace

namespace {

// `tokens` is passed by value, so a caller may give the range it is splitting as `left` or
// `right`.
int32_t find_split(Tokens tokens, OperatorClass wanted, Tokens& left, Tokens& right) {
    const std::optional<size_t> at = find_outside_parentheses(tokens, wanted);
    if (!at) return 0;
    left = tokens.first(*at);
    right = tokens.subspan(*at + 1);
    return static_cast<int32_t>(tokens[*at].kind);
}

}  // namespace

// The index, here and in the finders below, is a position in `kOperatorClasses`; moving a class
// there changes what these find.
int32_t dbs_find_or(Tokens tokens, Tokens& left, Tokens& right) {
    return find_split(tokens, kOperatorClasses[0], left, right);
}
int32_t dbs_find_and(Tokens tokens, Tokens& left, Tokens& right) {
    return find_split(tokens, kOperatorClasses[1], left, right);
}
int32_t dbs_find_compare(Tokens tokens, Tokens& left, Tokens& right) {
    return find_split(tokens, kOperatorClasses[2], left, right);
}
int32_t dbs_find_additive(Tokens tokens, Tokens& left, Tokens& right) {
    return find_split(tokens, kOperatorClasses[3], left, right);
}
int32_t dbs_find_concat(Tokens tokens, Tokens& left, Tokens& right) {
    return find_split(tokens, kOperatorClasses[4], left, right);
}
int32_t dbs_find_multiplicative(Tokens tokens, Tokens& left, Tokens& right) {
    return find_split(tokens, kOperatorClasses[5], left, right);
}

std::unique_ptr<dbs_role_expr> dbs_role_expr_build(Tokens tokens) {
    tokens = without_outer_parentheses(tokens);
    // In "a = 1 and b = 2 or c = 3" the class of `or` matches first, at index 7. The left operand
    // gets the seven tokens before it and is split at `and` in its turn.
    for (const OperatorClass& operators : kOperatorClasses) {
        if (const auto at = find_outside_parentheses(tokens, operators)) return build_operation(tokens, *at);
    }
    return nullptr;
}

// Turns `pos = "a b" AND amt > 5` into `pos$_ = "a b" AND amt$_ > 5`. A quoted string is one word
// that starts with its quote, so names inside it stay unmarked.
std::string dbs_cond_to_expr(std::string_view condition) {
    std::string marked;
    while (!condition.empty()) {
        const std::string_view word = condition.substr(0, word_length(condition));
        marked += word;
        if (starts_name(word.front()) && !dbs_is_cond_keyword(word)) marked += kNameMark;
        condition.remove_prefix(word.size());
    }
    return marked;
}

RoleCondition::RoleCondition(std::string text) : text_(std::move(text)) {
    // The compiler refuses the text when it cannot have its block.
    const yy_expr compiled = yy_compile(dbs_cond_to_expr(text_), [this](size_t size) -> void* {
        try {
            // The division rounds down and the added token covers the remainder: 100 bytes with
            // tokens of 24 would give 5 tokens, or 120 bytes. The compiled expression lies in this
            // memory, so the vector must not be resized afterwards.
            block_.resize(size / sizeof(ExprToken) + 1);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return block_.data();
    });
    // Leaves `compiled_` empty, by which `add_entry` recognizes a refused text.
    if (expr_err() != 0) return;
    compiled_ = compiled;
    dbs_cond_strip_names();
}

void RoleCondition::dbs_cond_strip_names() {
    for (ExprToken& token : std::span(block_).first(token_count(compiled_))) {
        // The kind is tested first, so a quoted string that happens to end in the mark keeps it.
        if (token.kind != kName || !token.text().ends_with(kNameMark)) continue;
        token.length -= kNameMark.size();
        // Readers that go by the length and readers that stop at the nul must see the same name:
        // "pos$_" goes from length 5 to 3, and the nul replaces the "$".
        const_cast<char*>(token.characters)[token.length] = '\0';
    }
}

const dbs_role_expr* RoleCondition::tree() {
    // A null result is not remembered, so a condition without a tree is tried again at the next
    // call.
    if (!tree_) tree_ = dbs_role_expr_build(Tokens(block_).first(token_count(compiled_)));
    return tree_.get();
}

}  // namespace tarv::driver
