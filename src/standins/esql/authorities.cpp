/*
 * Turns the tokens of a role or authority statement into PostgreSQL statements to be run in order:
 * the last does the work asked for, and one before it prepares the grantee. Names are folded by
 * name_of, then quoted as identifiers in plain SQL or as literals inside a DO block. GRANT on a
 * schema takes no expression for its name, so privilege_change has a block build that text as it
 * runs. Tokens that fit no form give nullopt, never a partial list.
 */
#include "standins/esql/authorities.h"

#include "standins/postgres/connection.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::esqllib {
namespace {

using postgres::quoted_identifier;
using postgres::quoted_literal;
using postgres::Token;

// A name in double quotes never matches, even when it spells a keyword.
bool is(const Token& token, std::string_view word) {
    return token.kind == Token::Kind::kWord && equal_ignoring_case(token.text, word);
}

/// A user's or role's name, a word or one in double quotes, as the server's roles have it.
std::optional<std::string> name_of(const Token& token) {
    if (token.kind != Token::Kind::kWord && token.kind != Token::Kind::kName) return std::nullopt;
    return postgres::account_name(token.text);
}

// Dollar quoting lets the body carry quoted literals without doubling their quotes.
std::string block(const std::string& body) {
    return "DO $authority$ BEGIN " + body + " END $authority$";
}

// CREATE ROLE has no IF NOT EXISTS, so the catalogue is asked first.
std::string role_made(const std::string& role) {
    return block("IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = " + quoted_literal(role) + ") THEN CREATE ROLE " +
                 quoted_identifier(role) + " NOLOGIN; END IF;");
}

// Default privileges cover only what the named role creates, hence the schema's owner. The
// parentheses make the query a single argument of format.
constexpr std::string_view kOwner =
    "(SELECT r.rolname FROM pg_namespace n JOIN pg_roles r ON r.oid = n.nspowner "
    "WHERE n.nspname = current_schema())";

/// The statement that gives or takes a database privilege, run where the schema's name is known.
std::optional<std::string> privilege_change(std::string_view privilege, const std::string& grantee, bool grant) {
    const std::string to = grant ? " TO " : " FROM ";
    const std::string verb = grant ? "GRANT " : "REVOKE ";
    std::string format;
    if (equal_ignoring_case(privilege, "CONNECT")) {
        format = verb + "USAGE ON SCHEMA %I" + to + "%I";
    } else if (equal_ignoring_case(privilege, "RESOURCE")) {
        format = verb + "CREATE ON SCHEMA %I" + to + "%I";
    } else if (equal_ignoring_case(privilege, "DBA")) {
        // Every right on the database and its tables, those made later too, but never the owner's role: the owner is
        // often the environment's own account, whose membership would be the whole server's.
        const std::string tables = grant ? "GRANT ALL ON TABLES TO %I" : "REVOKE ALL ON TABLES FROM %I";
        return block("EXECUTE format(" + quoted_literal(verb + "USAGE, CREATE ON SCHEMA %I" + to + "%I") +
                     ", current_schema(), " + quoted_literal(grantee) + "); EXECUTE format(" +
                     quoted_literal(verb + "ALL ON ALL TABLES IN SCHEMA %I" + to + "%I") + ", current_schema(), " +
                     quoted_literal(grantee) + "); EXECUTE format(" +
                     quoted_literal("ALTER DEFAULT PRIVILEGES FOR ROLE %I IN SCHEMA %I " + tables) + ", " +
                     std::string(kOwner) + ", current_schema(), " + quoted_literal(grantee) + ");");
    } else {
        return std::nullopt;
    }
    // For CONNECT granted to ann in schema s, this runs GRANT USAGE ON SCHEMA s TO ann.
    return block("EXECUTE format(" + quoted_literal(format) + ", current_schema(), " + quoted_literal(grantee) + ");");
}

}  // namespace

std::optional<std::vector<std::string>> authority_statements(std::span<const Token> tokens) {
    if (tokens.size() == 3 && (is(tokens[0], "CREATE") || is(tokens[0], "DROP")) && is(tokens[1], "ROLE")) {
        const auto role = name_of(tokens[2]);
        if (!role) return std::nullopt;
        return std::vector<std::string>{(is(tokens[0], "CREATE") ? "CREATE ROLE " : "DROP ROLE ") +
                                        quoted_identifier(*role) + (is(tokens[0], "CREATE") ? " NOLOGIN" : "")};
    }
    // GRANT privilege-or-role TO name, REVOKE privilege-or-role FROM name.
    if (tokens.size() != 4 || !(is(tokens[0], "GRANT") || is(tokens[0], "REVOKE"))) return std::nullopt;
    const bool grant = is(tokens[0], "GRANT");
    if (!is(tokens[2], grant ? "TO" : "FROM")) return std::nullopt;
    const auto grantee = name_of(tokens[3]);
    // PostgreSQL reserves this name, so creating such a role would fail.
    if (!grantee || *grantee == "public") return std::nullopt;

    std::vector<std::string> statements;
    // Goes first because the grant that follows names this role; a revoke creates nothing.
    if (grant) statements.push_back(role_made(*grantee));
    // Quoting decides the meaning: GRANT "clerk" TO ann grants a role, while an unquoted clerk is
    // looked up as a privilege and refused.
    if (tokens[1].kind == Token::Kind::kWord) {
        const auto change = privilege_change(tokens[1].text, *grantee, grant);
        if (!change) return std::nullopt;
        statements.push_back(*change);
        return statements;
    }
    const auto role = name_of(tokens[1]);
    if (!role) return std::nullopt;
    statements.push_back((grant ? "GRANT " : "REVOKE ") + quoted_identifier(*role) + (grant ? " TO " : " FROM ") +
                         quoted_identifier(*grantee));
    return statements;
}

}  // namespace tarv::esqllib
