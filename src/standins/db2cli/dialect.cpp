#include "standins/db2cli/dialect.h"

#include <algorithm>

#include "standins/call_level/implied_bound.h"
#include "standins/call_level/query_shape.h"
#include "standins/call_level/rows_behind.h"
#include "standins/postgres/padded_text.h"
#include "standins/postgres/quoting.h"
#include "standins/postgres/tokens.h"
#include "util/strings.h"

namespace tarv::db2cli {
namespace {

using postgres::Rule;
using postgres::Token;
using Kind = Translation::Kind;
using namespace call_level;

constexpr std::pair<std::string_view, Kind> kStatements[] = {
    {"SELECT", Kind::kQuery},
    {"INSERT INTO", Kind::kInsert},
    {"UPDATE", Kind::kChange},
    {"DELETE FROM", Kind::kChange},
    {"ALTER TABLE _ . _ VOLATILE", Kind::kNothing},
    {"ALTER TABLE _ . _ NOT VOLATILE", Kind::kNothing},
    {"ALTER TABLE", Kind::kDefinition},
    {"CREATE TABLE", Kind::kDefinition},
    {"CREATE INDEX", Kind::kDefinition},
    {"CREATE UNIQUE INDEX", Kind::kDefinition},
    {"DROP TABLE", Kind::kDefinition},
    {"DROP INDEX", Kind::kDefinition},
    {"LOCK TABLE", Kind::kDefinition},
    {"CREATE TABLESPACE", Kind::kCatalog},
    {"ALTER BUFFERPOOL", Kind::kCatalog},
    {"GRANT", Kind::kAuthority},
    {"REVOKE", Kind::kAuthority},
    {"SET CURRENT QUERY OPTIMIZATION = #", Kind::kNothing},
    {"FREE LOCATOR ?", Kind::kFreeLocator},
};

// A text parameter has the type of its buffer.
constexpr Rule kMarkerRules[] = {
    {"CAST ( ? AS VARCHAR ( # ) )", "%1"},
    {"CAST ( ? AS VARGRAPHIC ( # ) )", "%1"},
    {"CAST ( ? AS VARCHAR )", "%1"},
    {"CAST ( ? AS VARGRAPHIC )", "%1"},
};

constexpr Rule kRules[] = {
    // Types. DB2 computes with small integers as with large ones.
    {"SMALLINT", "integer"},
    {"DOUBLE", "double precision"},
    // A cast to a fixed string pads to its length, which a column's type leaves to the stored form; texts of a
    // varying length are padded text too.
    {"AS CHAR ( # ) )", "AS bpchar(%1) )"},
    {"AS VARCHAR ( # ) )", "AS bpchar )"},
    {"AS VARGRAPHIC ( # ) )", "AS bpchar )"},
    {"CHAR ( # ) FOR BIT DATA", "bytea"},
    {"CHAR ( # ) NOT NULL DEFAULT '", "bpchar COLLATE \"C\" NOT NULL DEFAULT db2.stored(rpad(%2, %1))"},
    {"CHAR ( # )", "bpchar COLLATE \"C\""},
    {"VARGRAPHIC ( # ) NOT NULL DEFAULT '", "bpchar COLLATE \"und-x-icu\" NOT NULL DEFAULT db2.stored(rpad(%2, %1))"},
    {"VARGRAPHIC ( # ) NOT NULL DEFAULT UX '",
     "bpchar COLLATE \"und-x-icu\" NOT NULL DEFAULT db2.stored(rpad(db2.ux(%2), %1))"},
    {"VARGRAPHIC ( # )", "bpchar COLLATE \"und-x-icu\""},
    {"BLOB ( # G )", "bytea"},
    {"DATE NOT NULL DEFAULT '", "date NOT NULL DEFAULT %1"},
    {"TIMESTAMP NOT NULL DEFAULT '", "timestamp NOT NULL DEFAULT %1"},
    // A cast to an integer truncates in DB2, and would round here.
    {"CAST ( AVG (", "CAST(trunc(avg("},
    {"AS DOUBLE ) ) AS INTEGER", "AS double precision))) AS integer"},
    // Literals
    {"TIMESTAMP ( ' )", "timestamp %1"},
    // Durations: a number of days or seconds, written (n DAY) and (n SECOND) beside a date or a timestamp.
    {"DAY )", ")"},
    {"SECOND )", "* interval '1 second' )"},
    {"BLOB ( X ' )", "decode(%1, 'hex')"},
    {"X '", "decode(%1, 'hex')"},
    {"UX '", "db2.stored(db2.ux(%1))"},
    {"'", "db2.stored(%1)"},
    // Functions
    {"SUBSTR (", "db2.substr("},
    {"DAYS (", "db2.days("},
    {"YEAR (", "db2.year("},
    {"MONTH (", "db2.month("},
    {"DAY (", "db2.day("},
    {"HOUR (", "db2.hour("},
    {"MINUTE (", "db2.minute("},
    {"SECOND (", "db2.second("},
    {"CHAR ( DATE (", "db2.iso_date("},
    {") , ISO )", ")"},
    {"TIMESTAMP (", "db2.timestamp("},
    {"LTRIM (", "db2.ltrim("},
    {"RTRIM (", "db2.rtrim("},
    {"LOWER (", "db2.lower("},
    {"MOD (", "db2.mod("},
    {"CONCAT (", "byteacat("},
    {"LIKE ? ESCAPE ?", "LIKE db2.pattern(%1, %2)"},
    {"LIKE ? ESCAPE '", "LIKE db2.pattern(%1, db2.stored(%2))"},
    {"LIKE ' ESCAPE ?", "LIKE db2.pattern(db2.stored(%1), %2)"},
    {"LIKE ' ESCAPE '", "LIKE db2.pattern(db2.stored(%1), db2.stored(%2))"},
    {"LIKE ?", "LIKE db2.pattern(%1, '')"},
    {"LIKE '", "LIKE db2.pattern(db2.stored(%1), '')"},
    {"LIKE", "unknown_form_of_like"},
    // Clauses
    {"SET _ . _ . _ =", "SET %3 ="},
    {", _ . _ . _ = ( SELECT", ", %3 = (SELECT"},
    {"TABLE _ . _ ADD COLUMN", "TABLE %1.%2 ADD COLUMN"},
    {"ADD COLUMN", ", ADD COLUMN"},
    {"ALLOW REVERSE SCANS", ""},
    {"INDEX IN _", ""},
    {") IN _", ")"},
};

// The operators are found before PostgreSQL's own, because they match two bpchar operands exactly.
// What the administrative interface keeps of the instance, where psql reads it: each database with the path, code
// set, territory and collation it was made with, its table spaces and buffer pools, and the configuration values
// that were set.
constexpr std::string_view kCatalog = R"sql(
CREATE TABLE IF NOT EXISTS db2.databases (name text PRIMARY KEY, path text NOT NULL, codeset text NOT NULL,
    territory text NOT NULL, collating text NOT NULL, collating_type integer NOT NULL, page_size integer NOT NULL);
CREATE TABLE IF NOT EXISTS db2.tablespaces (database text, name text, managed char(1) NOT NULL,
    containers text NOT NULL, PRIMARY KEY (database, name));
CREATE TABLE IF NOT EXISTS db2.configuration (database text, token integer, value text NOT NULL,
    PRIMARY KEY (database, token));
CREATE TABLE IF NOT EXISTS db2.bufferpools (database text, name text, pages integer NOT NULL,
    PRIMARY KEY (database, name));
GRANT SELECT ON db2.databases, db2.tablespaces, db2.configuration, db2.bufferpools TO PUBLIC;
)sql";

constexpr std::string_view kFunctions = R"sql(
CREATE FUNCTION db2.ux(digits text) RETURNS text STABLE LANGUAGE sql RETURN unistr(regexp_replace(digits, '....', '\\\&', 'g'));
CREATE FUNCTION db2.ltrim(s bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN db2.stored(ltrim(db2.plain(s)));
CREATE FUNCTION db2.rtrim(s bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN db2.stored(rtrim(db2.plain(s)));
CREATE FUNCTION db2.lower(s bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN db2.stored(lower(db2.plain(s) COLLATE "und-x-icu"));
CREATE FUNCTION db2.mod(a bigint, b bigint) RETURNS bigint IMMUTABLE LANGUAGE sql RETURN a % b;
CREATE FUNCTION db2.mod(a integer, b integer) RETURNS integer IMMUTABLE LANGUAGE sql RETURN a % b;
CREATE FUNCTION db2.mod(a float8, b float8) RETURNS float8 IMMUTABLE LANGUAGE sql RETURN a - b * trunc(a / b);

CREATE FUNCTION db2.extent(whole integer, start float8, size float8) RETURNS integer IMMUTABLE LANGUAGE plpgsql AS $$
BEGIN
    size := trunc(coalesce(size, whole - trunc(start) + 1));
    IF start < 1 OR size < 0 OR trunc(start) + size - 1 > whole THEN
        RAISE substring_error USING MESSAGE = 'an argument of SUBSTR is out of range';
    END IF;
    RETURN size;
END $$;
CREATE FUNCTION db2.substr(s bpchar, start float8, size float8 = NULL) RETURNS bpchar STABLE LANGUAGE sql
    RETURN db2.stored(substr(db2.plain(s), trunc(start)::integer, db2.extent(length(db2.plain(s)), start, size)));
CREATE FUNCTION db2.substr(s bytea, start float8, size float8 = NULL) RETURNS bytea STABLE LANGUAGE sql
    RETURN substr(s, trunc(start)::integer, db2.extent(length(s), start, size));

CREATE FUNCTION db2.integer(s bpchar) RETURNS integer STABLE LANGUAGE sql RETURN trim(db2.plain(s))::integer;
CREATE FUNCTION db2.integer(n bigint) RETURNS integer IMMUTABLE LANGUAGE sql RETURN n::integer;
CREATE FUNCTION db2.integer(n float8) RETURNS integer IMMUTABLE LANGUAGE sql RETURN trunc(n)::integer;
CREATE FUNCTION db2.integer(n numeric) RETURNS integer IMMUTABLE LANGUAGE sql RETURN trunc(n)::integer;
CREATE FUNCTION db2.days(d date) RETURNS integer IMMUTABLE LANGUAGE sql RETURN d - date '0001-01-01' + 1;
CREATE FUNCTION db2.days(t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql RETURN db2.days(t::date);
CREATE FUNCTION db2.year(t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql RETURN extract(year FROM t)::integer;
CREATE FUNCTION db2.month(t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql RETURN extract(month FROM t)::integer;
CREATE FUNCTION db2.day(t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql RETURN extract(day FROM t)::integer;
CREATE FUNCTION db2.hour(t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql RETURN extract(hour FROM t)::integer;
CREATE FUNCTION db2.minute(t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql RETURN extract(minute FROM t)::integer;
CREATE FUNCTION db2.second(t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql RETURN floor(extract(second FROM t))::integer;
CREATE FUNCTION db2.iso_date(t timestamp) RETURNS bpchar STABLE LANGUAGE sql RETURN db2.stored(to_char(t, 'YYYY-MM-DD'));
CREATE FUNCTION db2.timestamp(s bpchar) RETURNS timestamp STABLE LANGUAGE sql RETURN db2.plain(s)::timestamp;

CREATE FUNCTION db2.joined(a bpchar, b bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN db2.stored(db2.plain(a) || db2.plain(b));
CREATE OPERATOR db2.|| (FUNCTION = db2.joined, LEFTARG = bpchar, RIGHTARG = bpchar);

CREATE FUNCTION db2.pattern(p bpchar, e bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN like_escape(db2.plain(p), db2.plain(e));
CREATE FUNCTION db2.is_like(s bpchar, p bpchar) RETURNS boolean STABLE STRICT LANGUAGE sql RETURN db2.plain(s) LIKE concat(p);
CREATE FUNCTION db2.is_unlike(s bpchar, p bpchar) RETURNS boolean STABLE LANGUAGE sql RETURN NOT db2.is_like(s, p);
CREATE OPERATOR db2.~~ (FUNCTION = db2.is_like, LEFTARG = bpchar, RIGHTARG = bpchar);
CREATE OPERATOR db2.!~~ (FUNCTION = db2.is_unlike, LEFTARG = bpchar, RIGHTARG = bpchar);
)sql";

/// Takes the clauses that the cursor deals with off the end of `select`.
bool take_cursor_clauses(TokenSpan& select, Translation& translation) {
    const bool locks =
        !cut_from(select, "WITH RS USE AND KEEP UPDATE LOCKS").empty() || !cut_from(select, "FOR UPDATE").empty();
    // DB2 runs a statement once, whatever number of rows it is optimised for, which chooses only its plan.
    cut_from(select, "OPTIMIZE FOR # ROWS");
    if (const TokenSpan limit = cut_from(select, "FETCH FIRST # ROWS ONLY"); !limit.empty()) {
        translation.max_rows = parse_integer<int64_t>(limit[2].text).value_or(0);
    }
    const auto order = positions(cut_from(select, "ORDER BY"));
    if (!order) return false;
    translation.query = {.order = *order,
                         .locking = locks ? locking_clause(from_clause(select)) : "",
                         .may_be_paged = reads_one_table(select),
                         .made_whole = is_made_whole(select),
                         .nests = has_anywhere(select.subspan(1), "SELECT"),
                         .nests_only_in_conditions = nests_only_in_conditions(select),
                         .all_rows = !locks,
                         .rows_found = std::make_shared<std::atomic<int64_t>>(-1)};
    return true;
}

/// CAST(x AS INTEGER) becomes db2.integer(x), which takes the blanks around a number in a text and cuts a fraction
/// off, as DB2 does; a marker's cast gives the parameter its type and stays.
postgres::Tokens with_integer_casts(postgres::Tokens tokens) {
    for (size_t at = 0; at + 1 < tokens.size(); ++at) {
        if (!begins_with(std::span(tokens).subspan(at), "CAST (") ||
            begins_with(std::span(tokens).subspan(at), "CAST ( ? AS")) {
            continue;
        }
        const int depth = tokens[at + 1].depth + 1;
        size_t close = at + 2;
        while (close < tokens.size() && !(tokens[close].depth == depth - 1 && tokens[close].text == ")")) ++close;
        if (close >= tokens.size() || close < at + 5) continue;
        if (!begins_with(std::span(tokens).subspan(close - 2), "AS INTEGER )") || tokens[close - 2].depth != depth) {
            continue;
        }
        tokens[at] = {Token::Kind::kTranslated, "db2.integer", tokens[at].depth};
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(close - 2),
                     tokens.begin() + static_cast<std::ptrdiff_t>(close));
    }
    return tokens;
}

/// The driver's append to a BLOB: UPDATE t SET b = CONCAT(b, ?) WHERE reference = ?.
bool appends_to_a_blob(TokenSpan tokens) {
    constexpr size_t kLength = 17, kSet = 5, kConcatenated = 9;
    return tokens.size() == kLength && begins_with(tokens, "UPDATE _ . _ SET _ = CONCAT ( _ , ? ) WHERE _ = ?") &&
           tokens[kSet].text == tokens[kConcatenated].text;
}

}  // namespace

/// Whether a token may hold a marker's text without being a marker: a translated one that holds a '$'.
bool may_hide_a_marker(const Token& token) {
    return token.kind != Token::Kind::kMarker && token.text.find('$') != std::string::npos;
}

/// An INSERT whose statement ends with its one row of VALUES, which holds all of its markers.
void keep_insert_row(std::span<const Token> tokens, Translation& translation) {
    const size_t values = postgres::find_outermost(tokens, "VALUES (");
    if (values == tokens.size() || tokens.back().text != ")" || tokens.back().depth != 0 || translation.markers == 0)
        return;
    // The row's parentheses close only at its end.
    const std::span<const Token> row = tokens.subspan(values + 1);
    if (std::ranges::any_of(row.subspan(1, row.size() - 2), [](const Token& token) { return token.depth == 0; }))
        return;
    const auto markers = std::ranges::count(row, Token::Kind::kMarker, &Token::kind);
    if (static_cast<size_t>(markers) != translation.markers || std::ranges::any_of(tokens, may_hide_a_marker)) return;
    translation.insert_head = to_text(tokens.first(values + 1));
    translation.insert_row.assign(row.begin(), row.end());
}

/// A query of one column in the rows of one key, as the driver reads a BLOB through a locator, leaves large values at
/// the server, so that a locator costs only what is read through it.
void keep_values_at_server(std::span<const Token> tokens, Translation& translation) {
    const bool qualified = tokens.size() == 10 && begins_with(tokens, "SELECT _ FROM _ . _ WHERE _ = ?");
    if (!qualified && !(tokens.size() == 8 && begins_with(tokens, "SELECT _ FROM _ WHERE _ = ?"))) return;
    if (!translation.query.locking.empty()) return;
    const size_t where = qualified ? 6 : 4;
    translation.values_at_server =
        values_at_server(tokens[1].text, to_text(tokens.subspan(3, where - 3)), tokens[where + 1].text);
    translation.query.sql = translation.values_at_server->query;
}

/// A BLOB column of a table that is made or altered keeps its values as they are, so that a piece read through a
/// locator costs what it reads: the server would decompress all that lies before a piece of a compressed one.
void keep_blobs_uncompressed(std::span<const Token> tokens, Translation& translation) {
    if (!begins_with(tokens, "CREATE TABLE _") && !begins_with(tokens, "ALTER TABLE _")) return;
    const std::string table = to_text(tokens.subspan(2, begins_with(tokens.subspan(2), "_ . _") ? 3 : 1));
    for (size_t at = 3; at + 5 < tokens.size(); ++at) {
        if (!begins_with(tokens.subspan(at), "_ BLOB ( # G )") || begins_with(tokens.subspan(at), "TYPE")) continue;
        translation.afterwards.push_back(
            formatted("ALTER TABLE %s ALTER COLUMN %s SET STORAGE EXTERNAL", table.c_str(), tokens[at].text.c_str()));
    }
}

std::optional<Translation> translate(std::string_view sql) {
    const auto tokens = postgres::tokenize(sql);
    if (!tokens) return std::nullopt;
    const auto* known =
        std::ranges::find_if(kStatements, [&](const auto& statement) { return begins_with(*tokens, statement.first); });
    if (known == std::end(kStatements)) return std::nullopt;

    Translation translation{
        .kind = known->second,
        .markers = static_cast<size_t>(std::ranges::count(*tokens, Token::Kind::kMarker, &Token::kind))};
    if (translation.kind == Kind::kAuthority || translation.kind == Kind::kCatalog) {
        translation.query.sql = sql;
        return translation;
    }
    TokenSpan body = *tokens;
    if (appends_to_a_blob(body)) translation.kind = Kind::kAppend;
    if (translation.kind == Kind::kDefinition) keep_blobs_uncompressed(body, translation);
    if (translation.kind == Kind::kQuery && !take_cursor_clauses(body, translation)) return std::nullopt;
    postgres::Query& query = translation.query;
    if (translation.kind == Kind::kQuery && query.may_be_paged && query.locking.empty()) {
        translation.markers_behind = markers_behind_a_row(body, query.order);
    }
    query.resumable = translation.kind == Kind::kQuery && query.may_be_paged && !query.order.empty() &&
                      starts_from_a_key(body, query.order.front());
    postgres::Tokens bounded = query.may_be_paged && !query.order.empty()
                                   ? with_implied_bound(body, query.order.front())
                                   : postgres::Tokens(body.begin(), body.end());
    bounded = with_integer_casts(std::move(bounded));
    for (Token& token : bounded) {
        // A number with a fraction or an exponent is a double, which the buffers of the call-level interface read;
        // PostgreSQL would make it a numeric.
        if (token.kind == Token::Kind::kNumber && token.text.find_first_of(".eE") != std::string::npos) {
            token = {Token::Kind::kTranslated, token.text + "::float8", token.depth};
        }
    }
    const postgres::Tokens translated = rewrite(rewrite(bounded, kMarkerRules), kRules);
    query.sql = to_text(translated);
    if (translation.kind == Kind::kInsert) keep_insert_row(translated, translation);
    if (translation.kind == Kind::kQuery) {
        keep_values_at_server(translated, translation);
        if (translation.markers > 0 && !translation.values_at_server) query.marked = postgres::marked_text(translated);
    }
    return translation;
}

std::optional<std::string> rows_insert(const Translation& translation, size_t rows) {
    if (translation.insert_row.empty() || rows == 0) return std::nullopt;
    std::string text = translation.insert_head;
    postgres::Tokens row = translation.insert_row;
    for (size_t number = 0; number < rows; ++number) {
        int marker = static_cast<int>(number * translation.markers);
        for (Token& token : row) {
            if (token.kind == Token::Kind::kMarker) token.text = formatted("$%d", ++marker);
        }
        text.append(number == 0 ? " " : ", ").append(to_text(row));
    }
    return text;
}

std::string instance_installation() {
    return "DO $install$ BEGIN IF to_regnamespace('db2') IS NULL THEN CREATE SCHEMA db2;" +
           postgres::padded_text_functions("db2").append(kFunctions) +
           " GRANT USAGE ON SCHEMA db2 TO PUBLIC; END IF; END $install$;" + std::string(kCatalog);
}

std::string_view instance_is_installed() {
    return "SELECT to_regnamespace('db2') IS NOT NULL AND to_regclass('db2.bufferpools') IS NOT NULL";
}

postgres::Login instance_login(const std::string& user, const std::string& password) {
    return {.user = user,
            .password = password,
            .as_account = true,
            .search_path = "db2",
            .is_installed = std::string(instance_is_installed()),
            .installation = instance_installation()};
}

/// Whether PUBLIC holds a right on the schema, as databases that an earlier release made gave it; a schema has no
/// rights but these two. Asked through the privilege check, as a query of the catalog costs a new session several times
/// as much.
std::string public_holds_rights(const std::string& name) {
    return "has_schema_privilege('public', to_regnamespace(" + name + "), 'USAGE, CREATE')";
}

/// PUBLIC loses what databases made by an earlier release gave it on their schemas: this server's PUBLIC is every
/// account of every database kind, so that the use of a database, or the making of objects that its users run, would
/// be every account's.
constexpr std::string_view kPublicCutOff =
    "DO $public$ DECLARE s text; BEGIN FOR s IN SELECT n.nspname FROM pg_namespace n, aclexplode(n.nspacl) a "
    "WHERE a.grantee = 0 AND n.nspname IN (SELECT name FROM db2.databases) LOOP EXECUTE 'REVOKE ALL ON SCHEMA ' || "
    "quote_ident(s) || ' FROM PUBLIC'; END LOOP; END $public$;";

std::optional<postgres::Login> login_for(const std::string& database, const std::string& user,
                                         const std::string& password) {
    const auto schema = schema_of(database);
    if (!schema) return std::nullopt;
    const std::string name = postgres::quoted_literal(*schema), quoted = postgres::quoted_identifier(*schema);
    // A database that its owner's first use makes is made as CREATE DATABASE makes one, but PUBLIC is given none of
    // its authorities: the accounts that may use it are granted them. The owner's next use after an earlier release
    // takes from PUBLIC what that release gave it.
    postgres::Login login = instance_login(user, password);
    login.search_path = "db2, " + quoted;
    const std::string made = std::string(instance_is_installed()) + " AND to_regnamespace(" + name + ") IS NOT NULL";
    login.is_installed = made + " AND (NOT pg_has_role((SELECT nspowner FROM pg_namespace WHERE nspname = " + name +
                         "), 'USAGE') OR NOT " + public_holds_rights(name) + ")";
    // Whose schema it is matters only while PUBLIC holds a right on it, and costs the most to ask.
    login.surely_installed = made + " AND NOT " + public_holds_rights(name);
    login.installation += "DO $install$ BEGIN IF to_regnamespace(" + name + ") IS NULL THEN CREATE SCHEMA " + quoted +
                          "; INSERT INTO db2.databases " + "VALUES (" + name +
                          ", '', 'UTF-8', 'en_US', 'IDENTITY', 2, 8192) ON CONFLICT DO NOTHING; " +
                          "END IF; END $install$;" + std::string(kPublicCutOff);
    login.may_enter = "SELECT has_schema_privilege(" + name + ", 'USAGE')";
    return login;
}

std::optional<std::string> schema_of(const std::string& database) {
    const auto name = postgres::tokenize(database);
    if (!name || name->size() != 1 || name->front().kind != Token::Kind::kWord) return std::nullopt;
    return to_lower(name->front().text);
}

}  // namespace tarv::db2cli
