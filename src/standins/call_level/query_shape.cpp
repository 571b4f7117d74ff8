/*
 * Answers questions about a statement's form from its tokens alone: which tables to lock, which
 * positions order it, whether it reads one table and where selects nest in it. `has` looks only at
 * the outermost level, while `has_anywhere` goes into parentheses too, so the choice between them
 * decides whether a subquery can change an answer. Spans are views, so the caller's tokens must
 * outlive the pieces cut from them.
 */
#include "standins/call_level/query_shape.h"

#include <algorithm>

#include "util/strings.h"

namespace tarv::call_level {

using postgres::begins_with;
using postgres::find_outermost;

// A pattern that is not found leaves `tokens` whole and gives an empty tail, as find_outermost
// then returns the size.
TokenSpan cut_from(TokenSpan& tokens, std::string_view pattern) {
    const TokenSpan tail = tokens.subspan(find_outermost(tokens, pattern));
    tokens = tokens.first(tokens.size() - tail.size());
    return tail;
}

bool has(TokenSpan tokens, std::string_view pattern) {
    return find_outermost(tokens, pattern) < tokens.size();
}

TokenSpan from_clause(TokenSpan select) {
    TokenSpan clause = cut_from(select, "FROM");
    cut_from(clause, "WHERE");
    return clause;
}

// PostgreSQL refuses to lock the nullable side of an outer join, so tables between a LEFT and the
// ON of the same depth are passed over.
std::string locking_clause(TokenSpan from) {
    std::vector<std::string> tables;
    std::optional<int> optional_side;  // the depth of the LEFT JOIN whose right operand this is
    for (; !from.empty(); from = from.subspan(1)) {
        if (optional_side) {
            if (from.front().depth == *optional_side && begins_with(from, "ON")) optional_side.reset();
        } else if (begins_with(from, "LEFT")) {
            optional_side = from.front().depth;
        } else if (begins_with(from, "FROM _ . _ _") || begins_with(from, ", _ . _ _") ||
                   begins_with(from, "( _ . _ _")) {
            // In `FROM S . T AS A` the alias is token 5, without AS token 4. A condition `( A . C
            // IS NULL` has the same shape, so IS is ruled out.
            const bool with_as = begins_with(from.subspan(4), "AS _");
            if (!begins_with(from.subspan(4), "IS")) tables.push_back(from[4 + with_as].text);
        }
    }
    return tables.empty() ? " FOR UPDATE" : " FOR UPDATE OF " + join(tables, ",");
}

// `ORDER BY 2 DESC , 1` gives {-2, 1}. Anything else, such as a column's name or ASC, gives
// nothing.
std::optional<std::vector<int>> positions(TokenSpan order_by) {
    std::vector<int> order;
    for (size_t at = 2; at < order_by.size(); ++at) {
        if (const auto position = parse_integer<int16_t>(order_by[at].text); position && *position > 0) {
            order.push_back(*position);
        } else if (!order.empty() && begins_with(order_by.subspan(at), "DESC")) {
            order.back() = -order.back();
        } else if (order_by[at].text != ",") {
            return std::nullopt;
        }
    }
    return order;
}

bool has_anywhere(TokenSpan tokens, std::string_view pattern) {
    for (size_t at = 0; at < tokens.size(); ++at) {
        if (begins_with(tokens.subspan(at), pattern)) return true;
    }
    return false;
}

// Another connection's commits then reach the pages behind the one at hand, as they reach the later blocks of a
// blocking cursor that reads without locks. A join written with a comma and an outer join are read through a server
// cursor.
bool reads_one_table(TokenSpan select) {
    const TokenSpan from = from_clause(select);
    const auto any_of = [](TokenSpan tokens, std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&](std::string_view word) { return has(tokens, word); });
    };
    // An aggregate counts at any depth, even in a subquery of the condition.
    const bool aggregates =
        std::ranges::any_of(std::initializer_list<std::string_view>{"MIN (", "MAX (", "SUM (", "AVG (", "COUNT ("},
                            [&](std::string_view call) { return has_anywhere(select, call); });
    // The owner may be a quoted name, as Informix's is.
    const bool one_name = begins_with(from, "FROM _ . _") || begins_with(from, "FROM \" . _");
    return one_name && !any_of(from, {",", "LEFT", "RIGHT", "FULL"}) &&
           !any_of(select, {"DISTINCT", "GROUP", "UNION"}) && !aggregates;
}

bool is_made_whole(TokenSpan select) {
    return has(select, "GROUP BY") || has(select, "SELECT DISTINCT");
}

bool nests_only_in_conditions(TokenSpan select) {
    if (select.empty() || has(select, "UNION") || has(select, "EXCEPT") || has(select, "INTERSECT")) return false;
    const int depth = select.front().depth;
    TokenSpan conditions = cut_from(select, "WHERE");
    if (has_anywhere(select.subspan(1), "SELECT")) return false;
    for (size_t at = 0; at < conditions.size(); ++at) {
        // A select in parentheses, as in `K IN (SELECT ...)`, lies deeper than `depth` and passes.
        if (conditions[at].depth == depth && begins_with(conditions.subspan(at), "SELECT")) return false;
    }
    return true;
}

}  // namespace tarv::call_level
