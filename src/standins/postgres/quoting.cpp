/*
 * Puts a text between two quote marks and doubles each one inside it: with single quotes, it's
 * becomes 'it''s', which the server reads back unchanged.
 */
#include "standins/postgres/quoting.h"

namespace tarv::postgres {
namespace {

std::string quoted(std::string_view text, char quote) {
    std::string result(1, quote);
    for (const char c : text) {
        if (c == quote) result += quote;
        result += c;
    }
    return result += quote;
}

}  // namespace

std::string quoted_identifier(std::string_view name) {
    return quoted(name, '"');
}

std::string quoted_literal(std::string_view text) {
    return quoted(text, '\'');
}

}  // namespace tarv::postgres
