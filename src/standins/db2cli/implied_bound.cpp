#include "standins/db2cli/implied_bound.h"

#include <algorithm>
#include <cstdlib>

namespace tarv::db2cli {
namespace {

using postgres::begins_with;
using postgres::Token;
using postgres::Tokens;
using TokenSpan = std::span<const Token>;

bool is_exactly(TokenSpan tokens, std::string_view pattern) {
    return std::ssize(tokens) == std::ranges::count(pattern, ' ') + 1 && begins_with(tokens, pattern);
}

/// At the separators that are in no parentheses of these tokens.
std::vector<TokenSpan> split_at(TokenSpan tokens, std::string_view separator) {
    std::vector<TokenSpan> parts;
    size_t start = 0;
    for (size_t at = 0; at < tokens.size(); ++at) {
        if (tokens[at].depth != tokens.front().depth || !begins_with(tokens.subspan(at), separator)) continue;
        parts.push_back(tokens.subspan(start, at - start));
        start = at + 1;
    }
    parts.push_back(tokens.subspan(start));
    return parts;
}

bool is_in_parentheses(TokenSpan tokens) {
    const auto is_outside = [&](const Token& token) { return token.depth == tokens.front().depth; };
    return begins_with(tokens, "(") && std::ranges::count_if(tokens, is_outside) == 2;
}

/// A comparison of the column with a parameter, which keeps it from lying before that value in the order.
struct Bound {
    TokenSpan value;
    bool is_equality;
};

class BoundFinder {
public:
    BoundFinder(TokenSpan column, bool ascending) : column_(column), ascending_(ascending) {}

    /// A row that meets the condition meets one of these. None if that cannot be told.
    std::vector<Bound> in(TokenSpan condition) const {
        if (is_in_parentheses(condition)) return in(condition.subspan(1, condition.size() - 2));
        if (const auto alternatives = split_at(condition, "OR"); alternatives.size() > 1) return in_all(alternatives);
        if (const auto factors = split_at(condition, "AND"); factors.size() > 1) return in_any(factors);
        return in_comparison(condition);
    }

private:
    std::vector<Bound> in_all(const std::vector<TokenSpan>& alternatives) const {
        std::vector<Bound> all;
        for (const TokenSpan alternative : alternatives) {
            const std::vector<Bound> bounds = in(alternative);
            if (bounds.empty()) return {};
            all.insert(all.end(), bounds.begin(), bounds.end());
        }
        return all;
    }

    std::vector<Bound> in_any(const std::vector<TokenSpan>& factors) const {
        for (const TokenSpan factor : factors) {
            if (std::vector<Bound> bounds = in(factor); !bounds.empty()) return bounds;
        }
        return {};
    }

    std::vector<Bound> in_comparison(TokenSpan comparison) const {
        if (comparison.size() <= column_.size() ||
            !std::ranges::equal(comparison.first(column_.size()), column_, {}, &Token::text, &Token::text)) {
            return {};
        }
        const std::string& relation = comparison[column_.size()].text;
        const TokenSpan value = comparison.subspan(column_.size() + 1);
        const bool bounds =
            relation == "=" || relation == (ascending_ ? ">" : "<") || relation == (ascending_ ? ">=" : "<=");
        const bool is_parameter = is_exactly(value, "?") || is_exactly(value, "CAST ( ? AS _ )") ||
                                  is_exactly(value, "CAST ( ? AS _ ( # ) )");
        if (!bounds || !is_parameter) return {};
        return {{value, relation == "="}};
    }

    TokenSpan column_;
    bool ascending_;
};

/// Whether each AND and OR in it belongs to the condition itself, or to a BETWEEN.
bool is_plain(TokenSpan condition) {
    return std::ranges::none_of(condition, [](const Token& token) {
        return begins_with({&token, 1}, "SELECT") || begins_with({&token, 1}, "CASE");
    });
}

}  // namespace

Tokens with_implied_bound(TokenSpan select, int first_order) {
    Tokens result(select.begin(), select.end());
    const size_t where = find_outermost(select, "WHERE"), position = std::abs(first_order);
    const std::vector<TokenSpan> items = split_at(select.first(find_outermost(select, "FROM")).subspan(1), ",");
    if (where == select.size() || position > items.size()) return result;
    const TokenSpan column = items[position - 1], condition = select.subspan(where + 1);
    if (!is_exactly(column, "_ . _") || !is_plain(condition)) return result;

    // The server finds a single bound by itself, and does better with a list of values than with a range around them.
    const std::vector<Bound> bounds = BoundFinder(column, first_order > 0).in(condition);
    if (bounds.size() < 2 || std::ranges::all_of(bounds, &Bound::is_equality)) return result;

    const auto add_text = [&](const char* text) { result.push_back({Token::Kind::kTranslated, text}); };
    const auto add = [&](TokenSpan tokens) { result.insert(result.end(), tokens.begin(), tokens.end()); };
    result.resize(where + 1);
    add_text("(");
    add(condition);
    add_text(") AND");
    add(column);
    // Unlike LEAST and GREATEST, this compares by the column's collation.
    add_text(first_order > 0 ? ">= ANY (ARRAY[" : "<= ANY (ARRAY[");
    for (const Bound& bound : bounds) {
        add(bound.value);
        add_text(&bound == &bounds.back() ? "])" : ",");
    }
    return result;
}

}  // namespace tarv::db2cli
