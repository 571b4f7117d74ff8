/*
 * Translates a tokenised DB2 GRANT or REVOKE into PostgreSQL statements and returns them without
 * running them. authority_statements() reads the words before ON, then takes the database form or
 * the table form according to what follows, and resolves the single grantee. The database form
 * maps each authority to rights on the schema or on its tables, while the table form builds one
 * statement for one table. No value means that the text was not understood; an empty list means
 * that it was, but that there is nothing to run. The statements must run in the order given,
 * because a role is created before it receives anything and a database revoke is checked before it
 * is carried out.
 */
#include "standins/db2cli/authorities.h"

#include <algorithm>

#include "standins/postgres/connection.h"
#include "standins/postgres/quoting.h"
#include "util/strings.h"

namespace tarv::db2cli {
namespace {

using postgres::quoted_identifier;
using postgres::quoted_literal;
using postgres::Token;

// What DATAACCESS stands for here. The four are granted and revoked together, which
// held_or_refused() relies on.
constexpr std::string_view kTableRights = "SELECT, INSERT, UPDATE, DELETE";
// The words that the table form accepts; any other, such as REFERENCES, makes the whole statement
// not understood.
constexpr std::string_view kTablePrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "ALTER", "INDEX", "CONTROL"};

struct Authority {
    std::string_view name;
    std::string_view schema_privilege;  // empty for the tables' rights, or for nothing at all
    bool tables;
};

// BINDADD is listed so that a statement naming it is accepted, although it leads to no rights.
constexpr Authority kAuthorities[] = {
    {"CONNECT", "USAGE", false},
    {"CREATETAB", "CREATE", false},
    {"DATAACCESS", "", true},
    {"BINDADD", "", false},
};

/// Who receives or loses: a role, or everybody.
struct Grantee {
    std::string role;  // empty for PUBLIC
    std::string sql() const { return role.empty() ? "PUBLIC" : quoted_identifier(role); }
    // PostgreSQL's access lists record PUBLIC as grantee 0. For a role that does not exist the
    // subquery gives NULL, which equals no grantee, so the role counts as holding nothing.
    std::string id() const {
        return role.empty() ? "0" : "(SELECT oid FROM pg_roles WHERE rolname = " + quoted_literal(role) + ")";
    }
};

// The kind is compared too, so a symbol or literal with the same text is not taken for the
// keyword.
bool is(const Token& token, std::string_view word) {
    return token.kind == Token::Kind::kWord && equal_ignoring_case(token.text, word);
}

// Dollar quoting lets the body contain quoted literals without doubling their quotes again.
std::string block(const std::string& body) {
    return "DO $authority$ BEGIN " + body + " END $authority$";
}

// PostgreSQL has no CREATE ROLE IF NOT EXISTS, hence the block. NOLOGIN makes a role that can hold
// rights but cannot open a session. The grantee must be a role, not PUBLIC.
std::string role_made(const Grantee& grantee) {
    return block("IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = " + quoted_literal(grantee.role) +
                 ") THEN CREATE ROLE " + grantee.sql() + " NOLOGIN; END IF;");
}

/// The later tables of the schema's owner, and of the one who grants, are given or taken too.
std::string later_tables(const std::string& schema, const Grantee& grantee, bool grant) {
    const std::string change = grant ? std::string("GRANT ").append(kTableRights) + " ON TABLES TO "
                                     : std::string("REVOKE ").append(kTableRights) + " ON TABLES FROM ";
    // This text is used twice below: quoted as a literal to be joined to the owner's name, and
    // directly as part of a statement.
    const std::string in_schema = " IN SCHEMA " + quoted_identifier(schema) + " " + change + grantee.sql();
    // The owner is known only when the block runs, so that statement is assembled there and
    // executed dynamically. The regrole cast already quotes a name that needs it. The second
    // statement covers the current user and is skipped when that is the owner.
    return "DO $authority$ DECLARE owner text := (SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = " +
           quoted_literal(schema) + "); BEGIN EXECUTE 'ALTER DEFAULT PRIVILEGES FOR ROLE ' || owner || " +
           quoted_literal(in_schema) + "; IF owner <> current_user::text THEN ALTER DEFAULT PRIVILEGES" + in_schema +
           "; END IF; END $authority$";
}

// PostgreSQL lets a REVOKE of something not held pass, so this block raises kNotHeld first. For
// the tables' rights it looks for SELECT among the schema's default privileges, standing for all
// four. A schema with no access list gives no rows and so counts as not held.
std::string held_or_refused(const std::string& schema, const Authority& authority, const Grantee& grantee) {
    const std::string held =
        authority.tables
            ? "SELECT FROM pg_default_acl d, aclexplode(d.defaclacl) a WHERE d.defaclnamespace = " +
                  quoted_literal(schema) +
                  "::regnamespace AND a.privilege_type = 'SELECT' AND a.grantee = " + grantee.id()
            : "SELECT FROM pg_namespace n, aclexplode(n.nspacl) a WHERE n.nspname = " + quoted_literal(schema) +
                  " AND a.privilege_type = " + quoted_literal(authority.schema_privilege) +
                  " AND a.grantee = " + grantee.id();
    const std::string who = grantee.role.empty() ? "PUBLIC" : grantee.role;
    // The message is an argument to the format '%', so a percent sign in a name is not read as a
    // placeholder.
    return block("IF NOT EXISTS (" + held + ") THEN RAISE EXCEPTION '%', " +
                 quoted_literal(who + " does not hold " + std::string(authority.name)) + " USING ERRCODE = '" +
                 kNotHeld + "'; END IF;");
}

void database_statements(const Authority& authority, bool grant, const std::string& schema, const Grantee& grantee,
                         std::vector<std::string>& statements) {
    // BINDADD stops here, without even the check for a revoke.
    if (authority.schema_privilege.empty() && !authority.tables) return;
    // The check has to come before the REVOKE, which would remove the very entry it looks for.
    if (!grant) statements.push_back(held_or_refused(schema, authority, grantee));
    const std::string verb = grant ? "GRANT " : "REVOKE ", to = grant ? " TO " : " FROM ";
    if (authority.tables) {
        statements.push_back(verb + std::string(kTableRights) + " ON ALL TABLES IN SCHEMA " +
                             quoted_identifier(schema) + to + grantee.sql());
        // ON ALL TABLES reaches only the tables that exist when it runs; the default privileges
        // cover those made afterwards.
        statements.push_back(later_tables(schema, grantee, grant));
    } else {
        statements.push_back(verb + std::string(authority.schema_privilege) + " ON SCHEMA " +
                             quoted_identifier(schema) + to + grantee.sql());
    }
}

/// Words separated by commas up to ON; nothing when something else stands there.
std::optional<std::vector<std::string>> privileges(std::span<const Token>& tokens) {
    // Advances the caller's tokens past ON, so they then begin with the object. After "SELECT,
    // INSERT ON" the result is SELECT and INSERT.
    std::vector<std::string> words;
    while (!tokens.empty() && !is(tokens.front(), "ON")) {
        if (tokens.front().kind != Token::Kind::kWord) return std::nullopt;
        // Upper case lets the later lookups compare exactly.
        words.push_back(to_upper(tokens.front().text));
        tokens = tokens.subspan(1);
        if (!tokens.empty() && tokens.front().kind == Token::Kind::kSymbol && tokens.front().text == ",")
            tokens = tokens.subspan(1);
    }
    // Without a word, or when the tokens end before an ON, this is not a grant that can be
    // translated.
    if (words.empty() || tokens.empty()) return std::nullopt;
    tokens = tokens.subspan(1);
    return words;
}

std::optional<Grantee> grantee_of(std::span<const Token> tokens, bool grant) {
    if (tokens.empty() || !is(tokens.front(), grant ? "TO" : "FROM")) return std::nullopt;
    tokens = tokens.subspan(1);
    // The keyword is dropped only when a name follows it: "TO USER ANNA" leaves ANNA, while "TO
    // USER" takes USER itself as the name.
    if (tokens.size() == 2 && (is(tokens[0], "USER") || is(tokens[0], "GROUP") || is(tokens[0], "ROLE")))
        tokens = tokens.subspan(1);
    // Exactly one grantee is accepted; "TO ANNA, BEN" is not understood.
    if (tokens.size() != 1 || tokens[0].kind != Token::Kind::kWord) return std::nullopt;
    if (is(tokens[0], "PUBLIC")) return Grantee{};
    // A longer name would be cut to another.
    const auto role = postgres::account_name(tokens[0].text);
    if (!role) return std::nullopt;
    return Grantee{*role};
}

}  // namespace

// The schema is used by the database form only. The table form takes its schema from the qualified
// name in the text.
std::optional<std::vector<std::string>> authority_statements(std::span<const Token> tokens, const std::string& schema) {
    if (tokens.empty() || !(is(tokens.front(), "GRANT") || is(tokens.front(), "REVOKE"))) return std::nullopt;
    const bool grant = is(tokens.front(), "GRANT");
    tokens = tokens.subspan(1);
    const auto words = privileges(tokens);
    if (!words) return std::nullopt;

    std::vector<std::string> statements;
    if (!tokens.empty() && is(tokens.front(), "DATABASE")) {
        const auto grantee = grantee_of(tokens.subspan(1), grant);
        if (!grantee) return std::nullopt;
        // All words are looked up before a statement is built, so one unknown authority rejects
        // the whole text.
        std::vector<const Authority*> authorities;
        for (const std::string& word : *words) {
            const auto* found = std::ranges::find(kAuthorities, word, &Authority::name);
            if (found == std::end(kAuthorities)) return std::nullopt;
            authorities.push_back(found);
        }
        // PUBLIC on this server is every account of every database kind, not the users of this instance: it is
        // given no authority on a database, and a revoke from it finds none held.
        if (grant && grantee->role.empty()) return statements;
        if (grant) statements.push_back(role_made(*grantee));
        for (const Authority* authority : authorities)
            database_statements(*authority, grant, schema, *grantee, statements);
        return statements;
    }

    if (!tokens.empty() && is(tokens.front(), "TABLE")) tokens = tokens.subspan(1);
    // TABLE itself is optional, but the name must be qualified: schema, dot, table.
    if (tokens.size() < 3 || !postgres::begins_with(tokens, "_ . _") || !postgres::account_name(tokens[0].text) ||
        !postgres::account_name(tokens[2].text)) {
        return std::nullopt;
    }
    const auto grantee = grantee_of(tokens.subspan(3), grant);
    if (!grantee) return std::nullopt;
    for (const std::string& word : *words) {
        if (std::ranges::find(kTablePrivileges, word) == std::end(kTablePrivileges)) return std::nullopt;
    }
    // CONTROL is every right; ALTER and INDEX belong to the table's owner here, so they give nothing.
    std::vector<std::string> rights;
    for (const std::string& word : *words) {
        // CONTROL replaces whatever was gathered before it: "SELECT, CONTROL" gives just ALL
        // PRIVILEGES. Without it, repeated words are kept once, so "SELECT, SELECT, ALTER" gives
        // SELECT.
        if (word == "CONTROL") rights = {"ALL PRIVILEGES"};
        if (word == "CONTROL") break;
        if (word != "ALTER" && word != "INDEX" && std::ranges::find(rights, word) == rights.end())
            rights.push_back(word);
    }
    // The role is created even when only ALTER or INDEX was named and no GRANT follows.
    if (grant && !grantee->role.empty()) statements.push_back(role_made(*grantee));
    if (rights.empty()) return statements;
    // The table's name is a name even where it is a word that PostgreSQL reserves, as DB2 folds it.
    const std::string table =
        quoted_identifier(to_lower(tokens[0].text)) + "." + quoted_identifier(to_lower(tokens[2].text));
    // Unlike the database form, a table's REVOKE has no check before it that the right is held.
    statements.push_back((grant ? "GRANT " : "REVOKE ") + join(rights, ", ") + " ON TABLE " + table +
                         (grant ? " TO " : " FROM ") + grantee->sql());
    return statements;
}

}  // namespace tarv::db2cli
