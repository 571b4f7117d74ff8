/*
 * Turns the two administrative statements into parameterised SQL on the catalog tables of the
 * `db2` schema. The form is matched token by token, and the names, sizes and container paths
 * travel as parameters, so none of them needs quoting in the SQL. A statement that departs from
 * its form anywhere, up to its last token, gives nothing instead of a partial row.
 */
#include "standins/db2cli/catalog_statements.h"

#include "standins/call_level/token_reader.h"
#include "util/strings.h"

namespace tarv::db2cli {
namespace {

using postgres::Token;

constexpr int64_t kPageSize = 8192, kMegabyte = 1048576;

bool is(const Token& token, std::string_view word) {
    return equal_ignoring_case(token.text, word);
}

postgres::Parameter text(std::string value) {
    return {postgres::Type::kText, std::move(value), true};
}

/// "( FILE 'path' 100M , DEVICE 'path' 20M )" as lines of a kind, a number of pages and a path; for a space that the
/// system manages, "( 'path' , 'path' )".
std::optional<std::string> containers(std::span<const Token> tokens, bool by_database) {
    if (tokens.size() < 2 || tokens.front().text != "(" || tokens.back().text != ")") return std::nullopt;
    tokens = tokens.subspan(1, tokens.size() - 2);
    std::string lines;
    while (!tokens.empty()) {
        if (by_database) {
            if (tokens.size() < 4 || !(is(tokens[0], "FILE") || is(tokens[0], "DEVICE")) ||
                tokens[1].kind != Token::Kind::kString || tokens[2].kind != Token::Kind::kNumber ||
                !is(tokens[3], "M")) {
                return std::nullopt;
            }
            const auto megabytes = parse_integer<int32_t>(tokens[2].text);
            if (!megabytes) return std::nullopt;
            // A megabyte is 128 pages, so 100M becomes 12800. The product is taken in 64 bits
            // because 2048M already exceeds 32.
            const int64_t pages = int64_t{*megabytes} * kMegabyte / kPageSize;
            lines += formatted("%c %lld %s\n", is(tokens[0], "FILE") ? 'F' : 'D', static_cast<long long>(pages),
                               call_level::literal_text(tokens[1].text).c_str());
            tokens = tokens.subspan(4);
        } else {
            if (tokens[0].kind != Token::Kind::kString) return std::nullopt;
            // No size is written for such a path, so its page count is 0 and the line keeps three
            // fields.
            lines += "P 0 " + call_level::literal_text(tokens[0].text) + "\n";
            tokens = tokens.subspan(1);
        }
        if (!tokens.empty()) {
            if (tokens.front().text != ",") return std::nullopt;
            tokens = tokens.subspan(1);
        }
    }
    return lines;
}

}  // namespace

std::optional<CatalogStatement> catalog_statement(std::span<const Token> tokens, const std::string& schema) {
    // The pattern checks only the beginning; the length refuses further clauses. A repeated ALTER
    // replaces the pages in the pool's one row.
    if (postgres::begins_with(tokens, "ALTER BUFFERPOOL _ SIZE #") && tokens.size() == 5) {
        return CatalogStatement{
            "INSERT INTO db2.bufferpools VALUES ($1, $2, $3::integer) ON CONFLICT (database, name) "
            "DO UPDATE SET pages = excluded.pages",
            {text(schema), text(to_upper(tokens[2].text)), text(tokens[4].text)}};
    }
    if (!postgres::begins_with(tokens, "CREATE TABLESPACE _ MANAGED BY _ USING")) return std::nullopt;
    const bool by_database = is(tokens[5], "DATABASE");
    if (!by_database && !is(tokens[5], "SYSTEM")) return std::nullopt;
    // The list starts after the seven tokens matched above and must close at the statement's end,
    // so a clause behind it gives nothing.
    const auto lines = containers(tokens.subspan(7), by_database);
    if (!lines) return std::nullopt;
    // Without ON CONFLICT, a second table space of the same name in one database fails on the
    // primary key. Upper case makes names that differ only in case the same.
    return CatalogStatement{
        "INSERT INTO db2.tablespaces VALUES ($1, $2, $3, $4)",
        {text(schema), text(to_upper(tokens[2].text)), text(by_database ? "D" : "S"), text(*lines)}};
}

}  // namespace tarv::db2cli
