#include "standins/call_level/implied_bound.h"

#include <algorithm>
#include <cstdlib>

#include "standins/call_level/token_spans.h"

namespace tarv::call_level {
namespace {

using postgres::begins_with;
using postgres::Token;
using postgres::Tokens;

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
        if (!bounds || !is_parameter(value)) return {};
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

bool starts_from_a_key(TokenSpan select, int first_order) {
    const size_t where = find_outermost(select, "WHERE"), position = std::abs(first_order);
    const std::vector<TokenSpan> items = split_at(select.first(find_outermost(select, "FROM")).subspan(1), ",");
    if (where == select.size() || position == 0 || position > items.size()) return false;
    const TokenSpan column = items[position - 1], condition = select.subspan(where + 1);
    if (!is_exactly(column, "_ . _") || !is_plain(condition)) return false;
    return !BoundFinder(column, first_order > 0).in(condition).empty();
}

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

}  // namespace tarv::call_level
