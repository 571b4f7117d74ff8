#pragma once

#include <algorithm>
#include <vector>

#include "standins/postgres/tokens.h"

// Taking a condition's tokens apart at its own ANDs and ORs.

namespace tarv::call_level {

using TokenSpan = std::span<const postgres::Token>;

inline bool is_exactly(TokenSpan tokens, std::string_view pattern) {
    return std::ssize(tokens) == std::ranges::count(pattern, ' ') + 1 && postgres::begins_with(tokens, pattern);
}

/// At the separators that are in no parentheses of these tokens.
inline std::vector<TokenSpan> split_at(TokenSpan tokens, std::string_view separator) {
    std::vector<TokenSpan> parts;
    size_t start = 0;
    for (size_t at = 0; at < tokens.size(); ++at) {
        if (tokens[at].depth != tokens.front().depth || !postgres::begins_with(tokens.subspan(at), separator)) continue;
        parts.push_back(tokens.subspan(start, at - start));
        start = at + 1;
    }
    parts.push_back(tokens.subspan(start));
    return parts;
}

inline bool is_in_parentheses(TokenSpan tokens) {
    const auto is_outside = [&](const postgres::Token& token) { return token.depth == tokens.front().depth; };
    return postgres::begins_with(tokens, "(") && std::ranges::count_if(tokens, is_outside) == 2;
}

inline TokenSpan without_parentheses(TokenSpan tokens) {
    while (!tokens.empty() && is_in_parentheses(tokens)) tokens = tokens.subspan(1, tokens.size() - 2);
    return tokens;
}

/// A parameter, as the driver writes one that the server is to compare with a column.
inline bool is_parameter(TokenSpan value) {
    return is_exactly(value, "?") || is_exactly(value, "CAST ( ? AS _ )") || is_exactly(value, "CAST ( ? AS _ ( # ) )");
}

}  // namespace tarv::call_level
