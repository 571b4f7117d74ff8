/*
 * Carries out Oracle's statements for users, roles, grants and tablespaces on a PostgreSQL server.
 * parse_administration turns the text into an Administration, and administer checks the caller's
 * right and hands it to the function for its kind. Users and Oracle roles become server roles with
 * a row in oracle.user_rows, while tablespaces and their files are only rows in the oracle schema.
 * Those tables come from administration_schema, whose SQL has to have run first. The functions
 * look up what exists with scalar, answer with Oracle's error codes, and send their changes
 * through run_all, which commits them together.
 */
#include "standins/oci/administration.h"

#include <algorithm>

#include "platform/process.h"
#include "standins/call_level/token_reader.h"
#include "standins/postgres/account_kinds.h"
#include "standins/postgres/owner_role.h"
#include "standins/postgres/quoting.h"
#include "standins/postgres/tokens.h"
#include "util/strings.h"

namespace tarv::ocilib {
namespace {

using postgres::Effect;
using postgres::Token;
using TokenKind = Token::Kind;
using Kind = Administration::Kind;

// Names may stand in double quotes, and a # may be part of a word, as Oracle allows in its names.
constexpr postgres::Lexicon kLexicon{.quoted_names = true, .hash_in_words = true};
constexpr int32_t kNoPrivilege = 1031, kNoTablespace = 959, kNoUserOrRole = 1917, kNoUser = 1918, kNoRole = 1919,
                  kUserConflicts = 1920, kRoleConflicts = 1921, kCascadeNeeded = 1922, kTablespaceExists = 1543,
                  kFileExists = 1537, kNotTemporary = 12911;

class Reader : public call_level::TokenReader {
public:
    using TokenReader::TokenReader;

    // Reads a number and the word M after it, and moves on only when both fit, so a failed try
    // consumes nothing. The result is still in megabytes; add_file turns it into bytes.
    std::optional<int64_t> megabytes() {
        if (at_ + 1 >= tokens_.size() || tokens_[at_].kind != TokenKind::kNumber) return std::nullopt;
        const auto size = parse_integer<int64_t>(tokens_[at_].text);
        if (!size || !equal_ignoring_case(tokens_[at_ + 1].text, "M")) return std::nullopt;
        at_ += 2;
        return size;
    }
};

// Expects the tablespace's name in `text` and moves it to names[0], because `text` then takes the
// file's name. `CREATE TABLESPACE DATA1 DATAFILE 'd1.dbf' SIZE 100 M` gives names {DATA1}, text
// d1.dbf and size 100. The statement is passed by value, so a failed try leaves the caller's copy
// as it was.
std::optional<Administration> file_clause(Reader& reader, Administration statement, std::string_view file_word) {
    if (!reader.take(file_word)) return std::nullopt;
    const auto file = reader.literal();
    if (!file || !reader.take("SIZE")) return std::nullopt;
    const auto size = reader.megabytes();
    if (!size) return std::nullopt;
    // This clause may be present or not, and nothing of it is kept.
    reader.take("DEFAULT STORAGE ( maxextents unlimited )");
    if (!reader.done()) return std::nullopt;
    statement.names.push_back(statement.text);
    statement.text = *file;
    statement.size = *size;
    return statement;
}

// Fills names with the grantee and then the table's schema if one is given, and `text` with the
// table. `GRANT SELECT, INSERT ON APP.ORDERS TO BOB` gives rights {SELECT, INSERT}, names {BOB,
// APP} and text ORDERS. An empty `text` is what marks a grant of roles or system rights later on.
std::optional<Administration> grant(Reader& reader) {
    Administration statement{Kind::kGrant};
    do {
        // The right of two words is tried first, since a name would take only the first of them.
        // In a do-while loop `continue` goes to the condition, so the comma after it is still
        // read.
        if (reader.take("query rewrite")) {
            statement.rights.emplace_back("QUERY REWRITE");
            continue;
        }
        const auto right = reader.name();
        if (!right) return std::nullopt;
        statement.rights.push_back(to_upper(*right));
    } while (reader.take(","));
    if (reader.take("ON")) {
        auto table = reader.name();
        if (!table) return std::nullopt;
        // A table of another schema names it: OWNER.TABLE.
        if (reader.take(".")) {
            const auto own = reader.name();
            if (!own) return std::nullopt;
            statement.names.push_back(*table);
            table = own;
        }
        statement.text = *table;
    }
    if (!reader.take("TO")) return std::nullopt;
    const auto grantee = reader.name();
    if (!grantee || !reader.done()) return std::nullopt;
    // The grantee is read last but belongs in front, where the functions that run the statements
    // look for the user or role.
    statement.names.insert(statement.names.begin(), *grantee);
    return statement;
}

// Tries one statement form after another. Once the opening words of a form have matched, anything
// missing or left over gives nothing, rather than a statement that is only partly understood.
std::optional<Administration> parse(const postgres::Tokens& tokens) {
    Reader reader(tokens);
    if (reader.take("CREATE USER")) {
        const auto user = reader.name();
        if (!user || !reader.take("IDENTIFIED BY")) return std::nullopt;
        const auto password = reader.quoted_name();
        if (!password || !reader.done()) return std::nullopt;
        return Administration{Kind::kCreateUser, {*user}, *password};
    }
    if (reader.take("ALTER USER")) {
        const auto user = reader.name();
        // A password change leaves one name and the password in `text`; a tablespace change leaves
        // two names, with TEMPORARY or DEFAULT in `text`. Both administer and alter_user tell them
        // apart by the number of names.
        if (user && reader.take("IDENTIFIED BY")) {
            const auto password = reader.quoted_name();
            if (!password || !reader.done()) return std::nullopt;
            return Administration{Kind::kAlterUser, {*user}, *password};
        }
        const bool temporary = reader.take("TEMPORARY TABLESPACE");
        if (!user || (!temporary && !reader.take("DEFAULT TABLESPACE"))) return std::nullopt;
        const auto tablespace = reader.name();
        if (!tablespace || !reader.done()) return std::nullopt;
        return Administration{Kind::kAlterUser, {*user, *tablespace}, temporary ? "TEMPORARY" : "DEFAULT"};
    }
    if (reader.take("DROP USER")) {
        const auto user = reader.name();
        const bool cascade = reader.take("CASCADE");
        if (!user || !reader.done()) return std::nullopt;
        return Administration{.kind = Kind::kDropUser, .names = {*user}, .cascade = cascade};
    }
    for (const auto& [pattern, kind] :
         {std::pair("CREATE ROLE", Kind::kCreateRole), std::pair("DROP ROLE", Kind::kDropRole)}) {
        if (!reader.take(pattern)) continue;
        const auto role = reader.name();
        if (!role || !reader.done()) return std::nullopt;
        return Administration{kind, {*role}};
    }
    if (reader.take("GRANT")) return grant(reader);
    const std::pair<std::string_view, std::string_view> kCreations[] = {{"CREATE TEMPORARY TABLESPACE", "TEMPORARY"},
                                                                        {"CREATE UNDO TABLESPACE", "UNDO"},
                                                                        {"CREATE TABLESPACE", "PERMANENT"}};
    for (const auto& [pattern, contents] : kCreations) {
        if (!reader.take(pattern)) continue;
        const auto tablespace = reader.name();
        if (!tablespace) return std::nullopt;
        // Tablespace names are kept in upper case, as in oracle.tablespace_rows, so that add_file
        // can compare and store them as they are.
        Administration statement{Kind::kCreateTablespace, {}, to_upper(*tablespace)};
        auto made = file_clause(reader, statement, contents == "TEMPORARY" ? "TEMPFILE" : "DATAFILE");
        // The contents go in as names[1], behind the tablespace that file_clause put at names[0];
        // add_file reads them from there when it creates.
        if (made) made->names.push_back(std::string(contents));
        return made;
    }
    if (reader.take("ALTER TABLESPACE")) {
        const auto tablespace = reader.name();
        if (!tablespace || !reader.take("ADD")) return std::nullopt;
        Administration statement{Kind::kAddFile, {}, to_upper(*tablespace)};
        // The first try works on a copy of the reader, so that when DATAFILE does not fit, the
        // second try for TEMPFILE still starts right after ADD.
        Reader data_file = reader;
        if (auto added = file_clause(data_file, statement, "DATAFILE")) return added;
        return file_clause(reader, statement, "TEMPFILE");
    }
    return std::nullopt;
}

// The openings that mark a statement as administration. A form added to parse needs its opening
// here too, or parse_administration turns the statement away before parse sees it.
constexpr std::string_view kAdministrationWords[] = {"CREATE USER",
                                                     "ALTER USER",
                                                     "DROP USER",
                                                     "CREATE ROLE",
                                                     "DROP ROLE",
                                                     "GRANT",
                                                     "CREATE TABLESPACE",
                                                     "CREATE TEMPORARY TABLESPACE",
                                                     "CREATE UNDO TABLESPACE",
                                                     "ALTER TABLESPACE"};

// What runs them.

using Outcome = std::optional<OracleError>;

// The code is padded to five digits, as Oracle prints it: 959 gives a text that begins with
// "ORA-00959: ".
OracleError error(int32_t code, const std::string& text) {
    return {code, formatted("ORA-%05d: %s", code, text.c_str())};
}

std::string literal(const std::string& text) {
    return postgres::quoted_literal(text);
}

std::string identifier(const std::string& name) {
    return postgres::quoted_identifier(name);
}

// Has three states: a failure, a value, or neither when the query found no row. Callers have to
// test `failure` first, or a failed query would look like a missing row.
struct Scalar {
    Outcome failure;
    std::optional<std::string> value;
};

Scalar scalar(postgres::Connection& connection, const std::string& sql) {
    const postgres::Reply reply = connection.run(Effect::kReads, {sql, {}, false});
    if (reply.failure) return {oracle_error(*reply.failure)};
    if (reply.rows.size() == 0) return {};
    // A NULL in the first column becomes an empty string, so that a row with NULL still differs
    // from no row at all.
    return {std::nullopt, std::string(reply.rows.value(0, 0).value_or(""))};
}

// Sends the statements as one run of changes and commits only when that succeeded. Nothing means
// success; a failed commit is reported like a failed statement.
Outcome run_all(postgres::Connection& connection, const std::vector<std::string>& statements) {
    std::vector<postgres::Request> requests;
    for (const std::string& sql : statements) requests.push_back({sql, {}, false});
    const postgres::Reply reply = connection.run(Effect::kChanges, requests);
    if (reply.failure) return oracle_error(*reply.failure);
    if (const postgres::Outcome committed = connection.commit()) return oracle_error(*committed);
    return std::nullopt;
}

/// The statements, run by an administrator that is a member of `role` for their while: the server lets only a member
/// of a role make a schema for it, drop what it owns or take its schema, and the environment's account, which is no
/// superuser, is a member of no user's role otherwise. A failure takes the membership back with the rest.
std::vector<std::string> as_member_of(const std::string& role, std::vector<std::string> statements, bool role_stays) {
    const auto membership = [&](bool joins) {
        return "DO $member$ BEGIN IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN EXECUTE "
               "format('" +
               std::string(joins ? "GRANT %I TO %I" : "REVOKE %I FROM %I") + "', " + literal(role) +
               ", current_user); END IF; END $member$";
    };
    statements.insert(statements.begin(), membership(true));
    // A role that the statements drop takes its memberships with it, and a REVOKE that names it
    // afterwards would fail. Hence only a role that stays is left explicitly.
    if (role_stays) statements.push_back(membership(false));
    return statements;
}

/// The role of a user or an Oracle role, in lower case; nothing for a name that is no role's.
std::optional<std::string> role_of(const std::string& name) {
    const auto role = postgres::account_name(name);
    if (!role) return std::nullopt;
    return role;
}

/// 'U' for a user, 'R' for a role, nothing when there is neither. The users are those that CREATE USER made, and the
/// server's administrators: the accounts of the other database kinds share the server's roles, and are none of them.
Scalar principal(postgres::Connection& connection, const std::string& role) {
    return scalar(
        connection,
        "SELECT CASE WHEN role THEN 'R' ELSE 'U' END FROM oracle.user_rows WHERE username = " + literal(role) +
            " UNION ALL SELECT 'U' FROM pg_roles WHERE rolcanlogin AND rolsuper AND rolname = " + literal(role) +
            " AND NOT EXISTS (SELECT FROM oracle.user_rows WHERE username = " + literal(role) + ")");
}

Scalar tablespace(postgres::Connection& connection, const std::string& name) {
    return scalar(connection,
                  "SELECT contents FROM oracle.tablespace_rows WHERE tablespace_name = " + literal(to_upper(name)));
}

std::string upper_name(const std::string& name) {
    return to_upper(name);
}

// Makes a server role, a schema of the same name that it owns, and its row in user_rows. The role
// starts with NOLOGIN, so the user can't log on until CONNECT or CREATE SESSION is granted to it.
Outcome create_user(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    if (!role) return error(kUserConflicts, "user name '" + upper_name(statement.names[0]) + "' is not valid");
    // The look-up is in pg_roles and not in user_rows, since a role of any kind on the server
    // already takes the name.
    const Scalar found = scalar(connection, "SELECT 1 FROM pg_roles WHERE rolname = " + literal(*role));
    if (found.failure) return found.failure;
    if (found.value) {
        return error(kUserConflicts,
                     "user name '" + upper_name(statement.names[0]) + "' conflicts with another user or role name");
    }
    const auto verifier = connection.password_verifier(*role, statement.text);
    if (!verifier) return error(988, "missing or invalid password(s)");
    // The order matters: the role has to exist before it can be marked, before the membership in
    // it can be granted, and before a schema can be given to it.
    std::vector<std::string> statements = {
        "CREATE ROLE " + identifier(*role) + " NOLOGIN PASSWORD " + literal(*verifier),
        postgres::marked_with_kind(*role, postgres::kOracleKind)};
    for (std::string& made :
         as_member_of(*role, {"CREATE SCHEMA " + identifier(*role) + " AUTHORIZATION " + identifier(*role)}, true)) {
        statements.push_back(std::move(made));
    }
    // From this row on principal knows the account as a user; false says that it is not a role.
    // USERS and TEMP are the tablespaces it starts with.
    statements.push_back("INSERT INTO oracle.user_rows VALUES (" + literal(*role) + ", 'USERS', 'TEMP', false)");
    return run_all(connection, statements);
}

/// A user's new password, which reaches the server only as its verifier.
Outcome change_password(postgres::Connection& connection, const std::string& role, const std::string& password) {
    const auto verifier = connection.password_verifier(role, password);
    if (!verifier) return error(988, "missing or invalid password(s)");
    return run_all(connection, {"ALTER ROLE " + identifier(role) + " PASSWORD " + literal(*verifier)});
}

Outcome alter_user(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    // A name that can't be a role's gives an empty Scalar, which ends in the same "does not exist"
    // error as an unknown user. Past that check `role` surely has a value. The drop functions rely
    // on the same pattern.
    const Scalar kind = role ? principal(connection, *role) : Scalar{};
    if (kind.failure) return kind.failure;
    if (kind.value != "U") return error(kNoUser, "user '" + upper_name(statement.names[0]) + "' does not exist");
    if (statement.names.size() == 1) return change_password(connection, *role, statement.text);
    const Scalar contents = tablespace(connection, statement.names[1]);
    if (contents.failure) return contents.failure;
    if (!contents.value) {
        return error(kNoTablespace, "tablespace '" + upper_name(statement.names[1]) + "' does not exist");
    }
    const bool temporary = statement.text == "TEMPORARY";
    // The two sides have to agree: DEFAULT with the tablespace TEMP compares false with true and
    // is an error, and so does TEMPORARY with USERS, the other way round.
    if (temporary != (*contents.value == "TEMPORARY")) {
        return error(kNotTemporary, temporary ? "permanent tablespace cannot be temporary tablespace"
                                              : "temporary tablespace cannot be default tablespace");
    }
    const std::string column = temporary ? "temporary_tablespace" : "default_tablespace";
    // An administrator that is a superuser may have no row in user_rows, and the UPDATE alone
    // would then change nothing. The INSERT supplies the row first and leaves an existing one
    // alone.
    return run_all(connection, {"INSERT INTO oracle.user_rows VALUES (" + literal(*role) +
                                    ", 'USERS', 'TEMP', false) "
                                    "ON CONFLICT (username) DO NOTHING",
                                "UPDATE oracle.user_rows SET " + column + " = " +
                                    literal(upper_name(statement.names[1])) + " WHERE username = " + literal(*role)});
}

Outcome drop_user(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    const Scalar kind = role ? principal(connection, *role) : Scalar{};
    if (kind.failure) return kind.failure;
    if (kind.value != "U") return error(kNoUser, "user '" + upper_name(statement.names[0]) + "' does not exist");
    // The account of postgres::Cluster::kRole is never dropped, not even by an administrator or
    // with CASCADE.
    if (*role == postgres::Cluster::kRole) return error(kNoPrivilege, "insufficient privileges");
    // Tables in the user's schema are what makes CASCADE necessary; without any, a plain DROP USER
    // goes through.
    const Scalar owns = scalar(connection, "SELECT 1 FROM pg_tables WHERE schemaname = " + literal(*role));
    if (owns.failure) return owns.failure;
    if (owns.value && !statement.cascade) {
        return error(kCascadeNeeded, "must specify CASCADE to drop '" + upper_name(statement.names[0]) + "'");
    }
    // PostgreSQL refuses to drop a role that still owns something or holds privileges, so the
    // schema and then whatever DROP OWNED finds go before the role. The row in user_rows goes in
    // the same run, so the two can't drift apart.
    return run_all(connection, as_member_of(*role,
                                            {"DROP SCHEMA IF EXISTS " + identifier(*role) + " CASCADE",
                                             "DROP OWNED BY " + identifier(*role), "DROP ROLE " + identifier(*role),
                                             "DELETE FROM oracle.user_rows WHERE username = " + literal(*role)},
                                            false));
}

// Unlike a user, a role gets no password, no schema and no tablespaces. The true in its row is
// what makes principal answer 'R' for it.
Outcome create_role(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    if (!role) return error(kRoleConflicts, "role name '" + upper_name(statement.names[0]) + "' is not valid");
    const Scalar found = scalar(connection, "SELECT 1 FROM pg_roles WHERE rolname = " + literal(*role));
    if (found.failure) return found.failure;
    if (found.value) {
        return error(kRoleConflicts,
                     "role name '" + upper_name(statement.names[0]) + "' conflicts with another user or role name");
    }
    return run_all(connection, {"CREATE ROLE " + identifier(*role) + " NOLOGIN",
                                postgres::marked_with_kind(*role, postgres::kOracleKind),
                                "INSERT INTO oracle.user_rows VALUES (" + literal(*role) + ", NULL, NULL, true)"});
}

Outcome drop_role(postgres::Connection& connection, const Administration& statement) {
    const auto role = role_of(statement.names[0]);
    const Scalar kind = role ? principal(connection, *role) : Scalar{};
    if (kind.failure) return kind.failure;
    // A user is refused here just as an unknown name is, so DROP ROLE can't remove an account that
    // belongs to DROP USER.
    if (kind.value != "R") return error(kNoRole, "role '" + upper_name(statement.names[0]) + "' does not exist");
    return run_all(connection, as_member_of(*role,
                                            {"DROP OWNED BY " + identifier(*role), "DROP ROLE " + identifier(*role),
                                             "DELETE FROM oracle.user_rows WHERE username = " + literal(*role)},
                                            false));
}

/// Connect lets the user log on; resource and query rewrite it has already; a role's rights pass to the grantee.
Outcome grant(postgres::Connection& connection, const std::string& user, const Administration& statement) {
    const auto grantee = role_of(statement.names[0]);
    const Scalar kind = grantee ? principal(connection, *grantee) : Scalar{};
    if (kind.failure) return kind.failure;
    if (!kind.value) {
        // Accounts that no administration made are the owner's alone, who holds every right already.
        const Scalar any = scalar(connection, "SELECT 1 FROM oracle.user_rows LIMIT 1");
        if (any.failure) return any.failure;
        // As long as user_rows is empty, a table grant to an unknown name succeeds and does
        // nothing. A grant of roles or system rights to such a name is an error either way.
        if (!statement.text.empty() && !any.value) return std::nullopt;
        return error(kNoUserOrRole, "user or role '" + upper_name(statement.names[0]) + "' does not exist");
    }
    std::vector<std::string> statements;
    if (!statement.text.empty()) {
        // A table's rights, granted by its owner: its schema is the one named, else the owner's.
        const std::string schema = identifier(to_lower(statement.names.size() > 1 ? statement.names[1] : user));
        std::string rights;
        for (const std::string& right : statement.rights) {
            // The rights are written into the SQL as bare words, so only these four get through.
            // The parser has put them in upper case, which makes the exact comparison enough.
            if (right != "SELECT" && right != "INSERT" && right != "UPDATE" && right != "DELETE") {
                return error(kInvalidStatement, "invalid SQL statement");
            }
            rights.append(rights.empty() ? "" : ", ").append(right);
        }
        // In PostgreSQL a right on a table is of no use without USAGE on its schema. Apart from
        // quoting, SELECT on APP.ORDERS for BOB becomes GRANT USAGE ON SCHEMA app TO bob, then
        // GRANT SELECT ON app.orders TO bob.
        statements.push_back("GRANT USAGE ON SCHEMA " + schema + " TO " + identifier(*grantee));
        statements.push_back("GRANT " + rights + " ON " + schema + "." + identifier(to_lower(statement.text)) + " TO " +
                             identifier(*grantee));
        return run_all(connection, statements);
    }
    for (const std::string& right : statement.rights) {
        if (right == "RESOURCE" || right == "QUERY REWRITE") continue;
        if (right == "CONNECT" || right == "CREATE SESSION") {
            // Only a user gets LOGIN; for a role as grantee the right is accepted without effect.
            if (kind.value == "U") statements.push_back("ALTER ROLE " + identifier(*grantee) + " LOGIN");
            continue;
        }
        // Any other right has to be the name of an Oracle role. One unknown name ends the whole
        // grant with an error before anything has run, since the statements are only collected
        // here.
        const auto role = role_of(right);
        const Scalar granted = role ? principal(connection, *role) : Scalar{};
        if (granted.failure) return granted.failure;
        if (granted.value != "R") return error(kNoRole, "role '" + right + "' does not exist");
        // A role's tables lie in its group's schema, which its members may then enter.
        statements.push_back("GRANT " + identifier(*role) + " TO " + identifier(*grantee));
    }
    // With RESOURCE alone, for instance, there is nothing to run, and the grant counts as done.
    return statements.empty() ? std::nullopt : run_all(connection, statements);
}

// Serves both CREATE TABLESPACE and ALTER TABLESPACE ... ADD, which differ in whether the
// tablespace must be absent or present. The file is only recorded as a row; nothing is made on
// disk here.
Outcome add_file(postgres::Connection& connection, const Administration& statement, bool creates) {
    const std::string& name = statement.names[0];
    const Scalar contents = tablespace(connection, name);
    if (contents.failure) return contents.failure;
    if (creates && contents.value) return error(kTablespaceExists, "tablespace '" + name + "' already exists");
    if (!creates && !contents.value) return error(kNoTablespace, "tablespace '" + name + "' does not exist");
    // The comparison ignores case and covers the files of all tablespaces. The table's primary key
    // alone would let through two names that differ only in case.
    const Scalar file = scalar(
        connection, "SELECT 1 FROM oracle.file_rows WHERE upper(file_name) = upper(" + literal(statement.text) + ")");
    if (file.failure) return file.failure;
    if (file.value) {
        return error(kFileExists, "cannot add file '" + statement.text + "' - file already part of database");
    }
    // A new tablespace brings its contents in names[1], while an added file takes the kind of the
    // tablespace it joins. That kind decides whether the file shows up in dba_temp_files or
    // dba_data_files.
    const std::string kind = creates ? statement.names[1] : *contents.value;
    std::vector<std::string> statements;
    if (creates) {
        statements.push_back("INSERT INTO oracle.tablespace_rows VALUES (" + literal(name) + ", " + literal(kind) +
                             ")");
    }
    // The size goes in as bytes: 100 megabytes become 100 * 1024 * 1024 = 104857600.
    statements.push_back("INSERT INTO oracle.file_rows VALUES (" + literal(statement.text) + ", " + literal(name) +
                         ", " + std::to_string(statement.size * 1024 * 1024) + ", " +
                         (kind == "TEMPORARY" ? "true" : "false") + ")");
    return run_all(connection, statements);
}

/// The server's superusers, and the environment's own account, which makes and drops roles without being one.
bool is_administrator(postgres::Connection& connection) {
    // The cast to text makes the server spell the boolean out as "true" or "false", which the
    // comparison below relies on. A failed query has no value and so counts as no administrator.
    const Scalar super = scalar(connection, "SELECT (rolsuper OR rolname = " + literal(postgres::kOwnerRole) +
                                                ")::text FROM pg_roles WHERE rolname = current_user");
    return super.value == "true";
}

}  // namespace

// Has three results: a statement; nothing with `refused` false, when the text is no administration
// and may be handled elsewhere; and nothing with `refused` true, when it opens like one but parse
// can't read the rest.
std::optional<Administration> parse_administration(std::string_view statement, bool& refused) {
    refused = false;
    const auto tokens = postgres::tokenize(statement, kLexicon);
    const bool named = tokens && std::ranges::any_of(kAdministrationWords, [&](std::string_view words) {
                           return postgres::begins_with(*tokens, words);
                       });
    if (!named) return std::nullopt;
    auto parsed = parse(*tokens);
    refused = !parsed;
    return parsed;
}

std::optional<OracleError> administer(postgres::Connection& connection, const std::string& user,
                                      const Administration& statement) {
    // A grant on a table needs no administrator, as it is the owner's to give; the server applies
    // its own rules to it when it runs. A grant without a table does need one.
    const bool table_grant = statement.kind == Kind::kGrant && !statement.text.empty();
    // Every user may change the password of its own.
    const bool own_password = statement.kind == Kind::kAlterUser && statement.names.size() == 1 &&
                              role_of(statement.names[0]) == role_of(user);
    // This is the only check of the caller's right before the switch, so a new kind of statement
    // is for administrators unless it is excepted here.
    if (!table_grant && !own_password && !is_administrator(connection))
        return error(kNoPrivilege, "insufficient privileges");
    switch (statement.kind) {
        case Kind::kCreateUser: return create_user(connection, statement);
        case Kind::kAlterUser: return alter_user(connection, statement);
        case Kind::kDropUser: return drop_user(connection, statement);
        case Kind::kCreateRole: return create_role(connection, statement);
        case Kind::kDropRole: return drop_role(connection, statement);
        case Kind::kGrant: return grant(connection, user, statement);
        case Kind::kCreateTablespace: return add_file(connection, statement, true);
        case Kind::kAddFile: return add_file(connection, statement, false);
    }
    return std::nullopt;
}

// The SQL that sets up the tables and views the functions above work on. The schema oracle has to
// exist already, because the first statement grants its use. Four tablespaces are entered with one
// file each, of 800, 200, 100 and 100 megabytes.
std::string administration_schema() {
    const char* root = platform::get_variable("QRV");
    // The directory is quoted as an SQL string and joined to each file name by the server with ||.
    // Without the variable the paths simply begin with /db/oradata/.
    const std::string files = literal(std::string(root ? root : "") + "/db/oradata/");
    // The final GRANT SELECT covers only the tables and views that exist when it runs, so a new
    // one has to be created before it. user_rows holds names in lower case, like the server's
    // roles, and the views turn them to upper case for Oracle's callers.
    return R"sql(
GRANT USAGE ON SCHEMA oracle TO PUBLIC;
CREATE TABLE oracle.tablespace_rows (tablespace_name varchar(30) PRIMARY KEY, contents varchar(9) NOT NULL);
CREATE TABLE oracle.file_rows (file_name varchar(513) PRIMARY KEY, tablespace_name varchar(30) NOT NULL,
    bytes bigint NOT NULL, temporary boolean NOT NULL);
CREATE TABLE oracle.user_rows (username varchar(128) PRIMARY KEY, default_tablespace varchar(30),
    temporary_tablespace varchar(30), role boolean NOT NULL);
INSERT INTO oracle.tablespace_rows VALUES ('SYSTEM', 'PERMANENT'), ('UNDOTBS1', 'UNDO'), ('TEMP', 'TEMPORARY'),
    ('USERS', 'PERMANENT');
INSERT INTO oracle.file_rows VALUES ()sql" +
           files + R"sql( || 'system01.dbf', 'SYSTEM', 838860800, false),
    ()sql" +
           files +
           R"sql( || 'undotbs01.dbf', 'UNDOTBS1', 209715200, false),
    ()sql" +
           files +
           R"sql( || 'temp01.dbf', 'TEMP', 104857600, true),
    ()sql" +
           files +
           R"sql( || 'users01.dbf', 'USERS', 104857600, false);
CREATE VIEW oracle.dba_tablespaces AS SELECT tablespace_name, contents FROM oracle.tablespace_rows;
CREATE VIEW oracle.dba_data_files AS SELECT file_name, tablespace_name, bytes FROM oracle.file_rows WHERE NOT temporary;
CREATE VIEW oracle.dba_temp_files AS SELECT file_name, tablespace_name, bytes FROM oracle.file_rows WHERE temporary;
CREATE VIEW oracle.all_users AS SELECT upper(rolname)::varchar(128) AS username FROM pg_roles
    WHERE rolname !~ '^pg_' AND (rolcanlogin OR rolname IN (SELECT username FROM oracle.user_rows WHERE NOT role));
CREATE VIEW oracle.all_tables AS SELECT upper(schemaname)::varchar(128) AS owner, upper(tablename)::varchar(128)
    AS table_name FROM pg_tables WHERE schemaname NOT IN ('pg_catalog', 'information_schema', 'oracle');
GRANT SELECT ON ALL TABLES IN SCHEMA oracle TO PUBLIC;
)sql";
}

}  // namespace tarv::ocilib
