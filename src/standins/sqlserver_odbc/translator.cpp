#include "standins/sqlserver_odbc/translator.h"

#include <algorithm>

#include "standins/call_level/implied_bound.h"
#include "standins/call_level/query_shape.h"
#include "standins/postgres/padded_text.h"
#include "standins/sqlserver_odbc/grammar.h"
#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

using call_level::TokenSpan;
using postgres::begins_with;
using postgres::Rule;
using postgres::Token;
using postgres::Tokens;
using Kind = Token::Kind;

constexpr std::string_view kSymbols[] = {"!=", "%"};
constexpr postgres::Lexicon kLexicon{kSymbols, true};

/// The reserved words of T-SQL, which are never names.
constexpr std::string_view kReserved[] = {
    "ADD",
    "ALL",
    "ALTER",
    "AND",
    "ANY",
    "AS",
    "ASC",
    "AUTHORIZATION",
    "BACKUP",
    "BEGIN",
    "BETWEEN",
    "BREAK",
    "BROWSE",
    "BULK",
    "BY",
    "CASCADE",
    "CASE",
    "CHECK",
    "CHECKPOINT",
    "CLOSE",
    "CLUSTERED",
    "COALESCE",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "COMPUTE",
    "CONSTRAINT",
    "CONTAINS",
    "CONTAINSTABLE",
    "CONTINUE",
    "CONVERT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "CURRENT_USER",
    "CURSOR",
    "DATABASE",
    "DBCC",
    "DEALLOCATE",
    "DECLARE",
    "DEFAULT",
    "DELETE",
    "DENY",
    "DESC",
    "DISK",
    "DISTINCT",
    "DISTRIBUTED",
    "DOUBLE",
    "DROP",
    "DUMP",
    "ELSE",
    "END",
    "ERRLVL",
    "ESCAPE",
    "EXCEPT",
    "EXEC",
    "EXECUTE",
    "EXISTS",
    "EXIT",
    "EXTERNAL",
    "FETCH",
    "FILE",
    "FILLFACTOR",
    "FOR",
    "FOREIGN",
    "FREETEXT",
    "FREETEXTTABLE",
    "FROM",
    "FULL",
    "FUNCTION",
    "GOTO",
    "GRANT",
    "GROUP",
    "HAVING",
    "HOLDLOCK",
    "IDENTITY",
    "IDENTITY_INSERT",
    "IDENTITYCOL",
    "IF",
    "IN",
    "INDEX",
    "INNER",
    "INSERT",
    "INTERSECT",
    "INTO",
    "IS",
    "JOIN",
    "KEY",
    "KILL",
    "LEFT",
    "LIKE",
    "LINENO",
    "LOAD",
    "MERGE",
    "NATIONAL",
    "NOCHECK",
    "NONCLUSTERED",
    "NOT",
    "NULL",
    "NULLIF",
    "OF",
    "OFF",
    "OFFSETS",
    "ON",
    "OPEN",
    "OPENDATASOURCE",
    "OPENQUERY",
    "OPENROWSET",
    "OPENXML",
    "OPTION",
    "OR",
    "ORDER",
    "OUTER",
    "OVER",
    "PERCENT",
    "PIVOT",
    "PLAN",
    "PRECISION",
    "PRIMARY",
    "PRINT",
    "PROC",
    "PROCEDURE",
    "PUBLIC",
    "RAISERROR",
    "READ",
    "READTEXT",
    "RECONFIGURE",
    "REFERENCES",
    "REPLICATION",
    "RESTORE",
    "RESTRICT",
    "RETURN",
    "REVERT",
    "REVOKE",
    "RIGHT",
    "ROLLBACK",
    "ROWCOUNT",
    "ROWGUIDCOL",
    "RULE",
    "SAVE",
    "SCHEMA",
    "SECURITYAUDIT",
    "SELECT",
    "SESSION_USER",
    "SET",
    "SETUSER",
    "SHUTDOWN",
    "SOME",
    "STATISTICS",
    "SYSTEM_USER",
    "TABLE",
    "TABLESAMPLE",
    "TEXTSIZE",
    "THEN",
    "TO",
    "TOP",
    "TRAN",
    "TRANSACTION",
    "TRIGGER",
    "TRUNCATE",
    "TRY_CONVERT",
    "TSEQUAL",
    "UNION",
    "UNIQUE",
    "UNPIVOT",
    "UPDATE",
    "UPDATETEXT",
    "USE",
    "USER",
    "VALUES",
    "VARYING",
    "VIEW",
    "WAITFOR",
    "WHEN",
    "WHERE",
    "WHILE",
    "WITH",
    "WITHIN",
    "WRITETEXT",
};

/// Those of them that the layer writes in the body of a statement.
constexpr std::string_view kAccepted[] = {
    "ALL",   "AND",    "AS",    "ASC",   "BETWEEN", "BY",   "DELETE", "DESC",   "DISTINCT", "EXISTS", "FROM",
    "GROUP", "HAVING", "IN",    "INNER", "INSERT",  "INTO", "IS",     "JOIN",   "LEFT",     "NOT",    "NULL",
    "ON",    "OR",     "ORDER", "OUTER", "SELECT",  "SET",  "UNION",  "UPDATE", "VALUES",   "WHERE",
};

/// The functions, and the types of casts and columns, that may stand before an opening parenthesis.
constexpr std::string_view kCallable[] = {
    "AVG", "CAST",  "COUNT", "LOWER", "LTRIM",   "MAX",      "MIN",    "RTRIM",     "SUBSTRING",
    "SUM", "UPPER", "CHAR",  "NCHAR", "VARCHAR", "NVARCHAR", "BINARY", "VARBINARY",
};

constexpr std::string_view kJoinHints[] = {"LOOP", "HASH", "MERGE", "REMOTE"};

constexpr Rule kRules[] = {
    {"dbo . _", "%1"},
    {"N '", "msql.stored(%1)"},
    {"'", "msql.stored(%1)"},
    // A cast to an integer cuts the fraction off in T-SQL, and would round here.
    {"CAST ( AVG (", "CAST(trunc(avg("},
    {"AS FLOAT ) ) AS INTEGER", "AS double precision))) AS integer"},
    {"AS FLOAT )", "AS double precision )"},
    {"AS CHAR ( # ) )", "AS bpchar )"},
    {"AS NCHAR ( # ) )", "AS bpchar )"},
    {"AS VARCHAR ( # ) )", "AS bpchar )"},
    {"AS NVARCHAR ( # ) )", "AS bpchar )"},
    {"SUBSTRING (", "msql.substring("},
    {"LTRIM (", "msql.ltrim("},
    {"RTRIM (", "msql.rtrim("},
    {"LOWER (", "msql.lower("},
    {"UPPER (", "msql.upper("},
};

/// The words that PostgreSQL reserves, as names of columns too, and T-SQL does not; a name that is one of them goes to
/// PostgreSQL in quotes, in the lower case to which it folds every other name.
constexpr std::string_view kReservedByPostgres[] = {
    "analyse",      "analyze",         "array",        "asymmetric",     "both",        "cast",     "collation",
    "concurrently", "current_catalog", "current_role", "current_schema", "deferrable",  "do",       "false",
    "freeze",       "ilike",           "initially",    "isnull",         "lateral",     "leading",  "limit",
    "localtime",    "localtimestamp",  "natural",      "notnull",        "offset",      "only",     "overlaps",
    "placing",      "returning",       "similar",      "symmetric",      "system_user", "trailing", "true",
    "using",        "variadic",        "verbose",      "window",         "binary",
};

template <size_t N>
bool is_one_of(std::string_view word, const std::string_view (&words)[N]) {
    return std::ranges::any_of(words, [&](std::string_view known) { return equal_ignoring_case(word, known); });
}

std::string name_of(const std::string& name) {
    const std::string lower = to_lower(name);
    return is_one_of(lower, kReservedByPostgres) ? '"' + lower + '"' : name;
}

/// The names among the tokens, which are neither T-SQL's words nor calls, as PostgreSQL must read them.
void quote_reserved_names(Tokens& tokens) {
    for (size_t at = 0; at < tokens.size(); ++at) {
        Token& token = tokens[at];
        const bool calls = at + 1 < tokens.size() && tokens[at + 1].text == "(";
        if (token.kind == Kind::kWord && !calls && !is_one_of(token.text, kReserved)) {
            token.text = name_of(token.text);
        }
    }
}

Refusal syntax_error_near(const Token& token) {
    return {kIncorrectSyntax, formatted("Incorrect syntax near '%s'.", token.text.c_str())};
}

Refusal syntax_error_at_end() {
    return {kIncorrectSyntax, "Incorrect syntax near the end of the statement."};
}

/// The index of the parenthesis that closes the one at `open`.
size_t closing(TokenSpan tokens, size_t open) {
    size_t at = open + 1;
    while (at < tokens.size() && !(tokens[at].depth == tokens[open].depth && tokens[at].text == ")")) ++at;
    return at;
}

bool is_keyword(const Token& token) {
    return token.kind == Kind::kWord && is_one_of(token.text, kReserved);
}

/// A query or change whose shape is not one that the layer writes.
std::optional<Refusal> check_shape(TokenSpan tokens) {
    const std::optional<size_t> at = misfit(tokens);
    if (!at) return std::nullopt;
    return *at < tokens.size() ? syntax_error_near(tokens[*at]) : syntax_error_at_end();
}

/// Every word of the body must be a name, or a reserved word or function that the layer writes there; a quoted name
/// never is.
std::optional<Refusal> check_words(TokenSpan tokens) {
    for (size_t at = 0; at < tokens.size(); ++at) {
        const Token& token = tokens[at];
        if (token.kind == Kind::kName) return syntax_error_near(token);
        if (token.kind != Kind::kWord) continue;
        if (is_keyword(token) && !is_one_of(token.text, kAccepted)) return syntax_error_near(token);
        if (at > 0 && tokens[at - 1].text == ".") continue;
        const bool calls = at + 1 < tokens.size() && tokens[at + 1].text == "(";
        if (calls && !is_keyword(token) && !is_one_of(token.text, kCallable)) return syntax_error_near(token);
    }
    return std::nullopt;
}

/// The table hints of a query, which PostgreSQL has no use for, taken out; what they asked of locks stays.
class HintReader {
public:
    explicit HintReader(TokenSpan tokens) : tokens_(tokens) {}

    std::optional<Refusal> read() {
        while (at_ < tokens_.size()) {
            if (auto refused = step()) return refused;
        }
        return std::nullopt;
    }

    Tokens& body() { return body_; }
    /// The names of the tables, as the statement calls them, that UPDLOCK locks.
    const std::vector<std::string>& locked() const { return locked_; }

private:
    TokenSpan rest() const { return tokens_.subspan(at_); }

    std::optional<Refusal> step() {
        if (begins_with(rest(), "dbo . _")) return table();
        if (is_join_hint()) {
            ++at_;
            return std::nullopt;
        }
        if (begins_with(rest(), "OPTION (") && tokens_[at_].depth == 0) return options();
        body_.push_back(tokens_[at_++]);
        return std::nullopt;
    }

    bool is_join_hint() const {
        return tokens_[at_].kind == Kind::kWord && is_one_of(tokens_[at_].text, kJoinHints) && at_ > 0 &&
               at_ + 1 < tokens_.size() && begins_with(tokens_.subspan(at_ + 1), "JOIN") &&
               (begins_with(tokens_.subspan(at_ - 1), "LEFT") || begins_with(tokens_.subspan(at_ - 1), "INNER") ||
                begins_with(tokens_.subspan(at_ - 1), "OUTER"));
    }

    std::optional<Refusal> table() {
        body_.insert(body_.end(), tokens_.begin() + at_, tokens_.begin() + at_ + 3);
        std::string name = tokens_[at_ + 2].text;
        at_ += 3;
        if (begins_with(rest(), "AS _") && !is_keyword(tokens_[at_ + 1])) body_.push_back(tokens_[at_++]);
        if (at_ < tokens_.size() && tokens_[at_].kind == Kind::kWord && !is_keyword(tokens_[at_])) {
            name = tokens_[at_].text;
            body_.push_back(tokens_[at_++]);
        }
        if (begins_with(rest(), "WITH (")) {
            ++at_;
        } else if (!begins_with(rest(), "(") || at_ + 1 >= tokens_.size() || !is_hint(tokens_[at_ + 1])) {
            return std::nullopt;
        }
        return hints(name);
    }

    static bool is_hint(const Token& token) {
        constexpr std::string_view kHints[] = {"UPDLOCK", "ROWLOCK", "FASTFIRSTROW", "NOLOCK", "INDEX"};
        return token.kind == Kind::kWord && is_one_of(token.text, kHints);
    }

    std::optional<Refusal> hints(const std::string& table) {
        const size_t end = closing(tokens_, at_);
        if (end == tokens_.size()) return syntax_error_at_end();
        for (size_t at = at_ + 1; at < end; ++at) {
            const Token& token = tokens_[at];
            if (token.text == ",") continue;
            if (!is_hint(token)) return syntax_error_near(token);
            if (equal_ignoring_case(token.text, "UPDLOCK")) locked_.push_back(table);
            if (!equal_ignoring_case(token.text, "INDEX")) continue;
            if (!begins_with(tokens_.subspan(at + 1), "(")) return syntax_error_near(token);
            const size_t names_end = closing(tokens_, at + 1);
            for (size_t name = at + 2; name < names_end; ++name) {
                if (tokens_[name].kind != Kind::kWord && tokens_[name].text != ",") {
                    return syntax_error_near(tokens_[name]);
                }
            }
            at = names_end;
        }
        at_ = end + 1;
        return std::nullopt;
    }

    std::optional<Refusal> options() {
        const size_t end = closing(tokens_, at_ + 1);
        if (end == tokens_.size()) return syntax_error_at_end();
        for (size_t at = at_ + 2; at < end;) {
            const TokenSpan option = tokens_.subspan(at, end - at);
            if (begins_with(option, "FAST #")) {
                at += 2;
            } else if (begins_with(option, "FORCE ORDER")) {
                at += 2;
            } else {
                return syntax_error_near(option.front());
            }
            if (at < end && tokens_[at].text != ",") return syntax_error_near(tokens_[at]);
            if (at < end) ++at;
        }
        at_ = end + 1;
        return std::nullopt;
    }

    TokenSpan tokens_;
    size_t at_ = 0;
    Tokens body_;
    std::vector<std::string> locked_;
};

/// A number with a fraction or an exponent is a double, which the buffers read; PostgreSQL would make it a numeric.
void type_fractions(Tokens& tokens) {
    for (Token& token : tokens) {
        if (token.kind == Kind::kNumber && token.text.find_first_of(".eE") != std::string::npos) {
            token = {Kind::kTranslated, token.text + "::float8", token.depth};
        }
    }
}

/// A column takes one value in an INSERT or an UPDATE. `names` are the first tokens of the columns or assignments.
std::optional<Refusal> check_once(const std::vector<TokenSpan>& names) {
    std::vector<std::string> seen;
    for (const TokenSpan name : names) {
        std::string lower = to_lower(name.front().text);
        if (std::ranges::find(seen, lower) != seen.end()) {
            return Refusal{kNamedTwice,
                           formatted("The column name '%s' is specified more than once in the SET clause or column "
                                     "list of an INSERT.",
                                     name.front().text.c_str())};
        }
        seen.push_back(std::move(lower));
    }
    return std::nullopt;
}

/// UPDATE dbo.t SET ... [WHERE ...]
std::optional<Refusal> check_assignments(TokenSpan update) {
    TokenSpan assignments = update.subspan(5);
    call_level::cut_from(assignments, "WHERE");
    return check_once(call_level::split_at(assignments, ","));
}

/// An INSERT names as many columns as it gives values.
std::optional<Refusal> check_values(TokenSpan insert) {
    const size_t names_end = closing(insert, 5);
    const std::vector<TokenSpan> columns = call_level::split_at(insert.subspan(6, names_end - 6), ",");
    if (auto refused = check_once(columns)) return refused;
    const size_t names = columns.size();
    const size_t values_start = names_end + 2;
    const size_t values =
        call_level::split_at(insert.subspan(values_start + 1, closing(insert, values_start) - values_start - 1), ",")
            .size();
    if (names == values) return std::nullopt;
    return Refusal{names > values ? kMoreColumns : kMoreValues,
                   names > values ? "There are more columns in the INSERT statement than values specified in the "
                                    "VALUES clause."
                                  : "There are fewer columns in the INSERT statement than values specified in the "
                                    "VALUES clause."};
}

std::variant<Translation, Refusal> translated(Verb verb, const Tokens& tokens, size_t markers) {
    if (auto refused = check_words(tokens)) return *refused;
    if (auto refused = check_shape(tokens)) return *refused;
    if (auto refused = verb == Verb::kInsert   ? check_values(tokens)
                       : verb == Verb::kUpdate ? check_assignments(tokens)
                                               : std::nullopt) {
        return *refused;
    }
    Tokens typed = tokens;
    type_fractions(typed);
    Tokens written = rewrite(typed, kRules);
    quote_reserved_names(written);
    return Translation{.verb = verb, .query = {.sql = to_text(written)}, .markers = markers};
}

std::variant<Translation, Refusal> query(TokenSpan tokens, size_t markers) {
    HintReader reader(tokens);
    if (auto refused = reader.read()) return *refused;
    if (auto refused = check_words(reader.body())) return *refused;
    if (auto refused = check_shape(reader.body())) return *refused;

    TokenSpan select = reader.body();
    const auto order = call_level::positions(call_level::cut_from(select, "ORDER BY"));
    if (!order) return Refusal{kIncorrectSyntax, "Incorrect syntax near 'ORDER BY'."};
    Translation translation{.verb = Verb::kSelect,
                            .query = {.order = *order,
                                      .may_be_paged = call_level::reads_one_table(select),
                                      .made_whole = call_level::is_made_whole(select)},
                            .markers = markers};
    const TokenSpan items = select.first(postgres::find_outermost(select, "FROM")).subspan(1);
    translation.columns = call_level::split_at(begins_with(items, "DISTINCT") ? items.subspan(1) : items, ",").size();
    if (!reader.locked().empty()) translation.query.locking = " FOR UPDATE OF " + join(reader.locked(), ",");
    Tokens bounded = translation.query.may_be_paged && !order->empty()
                         ? call_level::with_implied_bound(select, order->front())
                         : Tokens(select.begin(), select.end());
    type_fractions(bounded);
    Tokens written = rewrite(bounded, kRules);
    quote_reserved_names(written);
    translation.query.sql = to_text(written);
    return translation;
}

/// SELECT count(*) from T (TABLOCKX) where 1=2, which locks the table and reads nothing.
std::optional<Translation> lock_table(TokenSpan tokens) {
    for (const auto& [hint, mode] : {std::pair{"TABLOCKX", "EXCLUSIVE"}, std::pair{"TABLOCK", "SHARE"}}) {
        const std::string pattern = formatted("SELECT count ( * ) from dbo . _ ( %s ) where # = #", hint);
        if (call_level::is_exactly(tokens, pattern) && tokens[13].text != tokens[15].text) {
            return Translation{
                .verb = Verb::kLockTable,
                .query = {.sql = formatted("LOCK TABLE %s IN %s MODE", name_of(tokens[8].text).c_str(), mode)}};
        }
    }
    return std::nullopt;
}

/// The collation of a column: the binary ones of SQL Server compare by bytes or code points, as "C" does on UTF-8.
std::variant<std::string, Refusal> collation(std::string_view name, bool wide) {
    if (name.empty()) return std::string(wide ? "und-x-icu" : "C");
    const std::string upper = to_upper(name);
    if (upper.ends_with("_BIN") || upper.ends_with("_BIN2")) return std::string("C");
    return Refusal{kInvalidCollation,
                   formatted("Invalid collation '%.*s'.", static_cast<int>(name.size()), name.data())};
}

struct ColumnType {
    std::string_view name;
    int most;                  // characters or bytes; 0 for a type without a size
    bool wide;                 // of the text types: in UTF-16 units
    std::string_view written;  // in PostgreSQL; empty for a text
};

constexpr ColumnType kColumnTypes[] = {
    {"CHAR", 8000, false, ""},
    {"VARCHAR", 8000, false, ""},
    {"NCHAR", 4000, true, ""},
    {"NVARCHAR", 4000, true, ""},
    {"BINARY", 8000, false, "bytea"},
    {"VARBINARY", 8000, false, "bytea"},
    {"INTEGER", 0, false, "integer"},
    {"INT", 0, false, "integer"},
    {"SMALLINT", 0, false, "smallint"},
    {"TINYINT", 0, false, "smallint"},
    {"FLOAT", 0, false, "double precision"},
    {"REAL", 0, false, "double precision"},
    {"DATETIME", 0, false, "timestamp"},
};

/// One column of CREATE TABLE: name, type, an optional COLLATE and NOT NULL or NULL.
std::variant<std::string, Refusal> column_definition(TokenSpan definition) {
    if (definition.size() < 2 || definition[0].kind != Kind::kWord || is_keyword(definition[0])) {
        return definition.empty() ? syntax_error_at_end() : syntax_error_near(definition.front());
    }
    const auto* type = std::ranges::find_if(
        kColumnTypes, [&](const ColumnType& known) { return equal_ignoring_case(definition[1].text, known.name); });
    if (type == std::end(kColumnTypes)) return syntax_error_near(definition[1]);
    TokenSpan rest = definition.subspan(2);
    if (type->most > 0) {
        if (!begins_with(rest, "( # )")) return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
        const auto size = parse_integer<int>(rest[1].text);
        if (!size || *size < 1 || *size > type->most) {
            return Refusal{kSizeTooLarge,
                           formatted("The size (%s) given to the column '%s' exceeds the maximum allowed for any data "
                                     "type (%d).",
                                     rest[1].text.c_str(), definition[0].text.c_str(), type->most)};
        }
        rest = rest.subspan(3);
    }
    std::string_view collated;
    if (begins_with(rest, "COLLATE _")) {
        if (!type->written.empty()) return syntax_error_near(rest.front());
        collated = rest[1].text;
        rest = rest.subspan(2);
    }
    std::string text = name_of(definition[0].text) + " ";
    if (type->written.empty()) {
        auto chosen = collation(collated, type->wide);
        if (auto* refused = std::get_if<Refusal>(&chosen)) return *refused;
        text += "bpchar COLLATE \"" + std::get<std::string>(chosen) + "\"";
    } else {
        text += type->written;
    }
    if (call_level::is_exactly(rest, "NOT NULL")) return text + " NOT NULL";
    if (call_level::is_exactly(rest, "NULL")) return text;
    return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
}

/// ON [file group], which PostgreSQL has no use for; nothing for a statement's end.
std::optional<Refusal> file_group(TokenSpan tail) {
    if (tail.empty() || call_level::is_exactly(tail, "ON \"") || call_level::is_exactly(tail, "ON _")) {
        return std::nullopt;
    }
    return syntax_error_near(tail.front());
}

std::variant<Translation, Refusal> create_table(TokenSpan tokens) {
    if (!begins_with(tokens, "CREATE TABLE dbo . _ ("))
        return syntax_error_near(tokens[std::min<size_t>(2, tokens.size() - 1)]);
    const size_t end = closing(tokens, 5);
    if (end == tokens.size()) return syntax_error_at_end();
    if (auto refused = file_group(tokens.subspan(end + 1))) return *refused;
    std::vector<std::string> columns;
    for (const TokenSpan definition : call_level::split_at(tokens.subspan(6, end - 6), ",")) {
        auto column = column_definition(definition);
        if (auto* refused = std::get_if<Refusal>(&column)) return *refused;
        columns.push_back(std::get<std::string>(column));
    }
    return Translation{.verb = Verb::kCreateTable,
                       .query = {.sql = "CREATE TABLE " + name_of(tokens[4].text) + " (" + join(columns, ", ") + ")"}};
}

/// The list of a key's columns, from its opening parenthesis, and what follows it: WITH FILLFACTOR = n and a file
/// group. A fill factor from 10 on becomes PostgreSQL's; a smaller one asks for nothing that it can give.
std::variant<std::string, Refusal> key_columns(TokenSpan tokens) {
    if (!begins_with(tokens, "(")) return tokens.empty() ? syntax_error_at_end() : syntax_error_near(tokens.front());
    const size_t end = closing(tokens, 0);
    if (end == tokens.size()) return syntax_error_at_end();
    std::vector<std::string> columns;
    for (const TokenSpan column : call_level::split_at(tokens.subspan(1, end - 1), ",")) {
        if (column.size() != 1 || column[0].kind != Kind::kWord || is_keyword(column[0])) {
            return column.empty() ? syntax_error_at_end() : syntax_error_near(column.front());
        }
        columns.push_back(name_of(column[0].text));
    }
    std::string text = "(" + join(columns, ", ") + ")";
    TokenSpan tail = tokens.subspan(end + 1);
    if (begins_with(tail, "WITH FILLFACTOR = #")) {
        const auto percent = parse_integer<int>(tail[3].text);
        if (!percent || *percent > 100) return syntax_error_near(tail[3]);
        if (*percent >= 10) text += formatted(" WITH (fillfactor = %d)", *percent);
        tail = tail.subspan(4);
    }
    if (auto refused = file_group(tail)) return *refused;
    return text;
}

std::variant<Translation, Refusal> with_key(Verb verb, std::string head, TokenSpan key) {
    auto columns = key_columns(key);
    if (auto* refused = std::get_if<Refusal>(&columns)) return *refused;
    return Translation{.verb = verb, .query = {.sql = std::move(head) + " " + std::get<std::string>(columns)}};
}

std::variant<Translation, Refusal> create_index(TokenSpan tokens) {
    TokenSpan rest = tokens.subspan(1);
    const bool unique = begins_with(rest, "UNIQUE");
    if (unique) rest = rest.subspan(1);
    if (begins_with(rest, "CLUSTERED") || begins_with(rest, "NONCLUSTERED")) rest = rest.subspan(1);
    if (!begins_with(rest, "INDEX _ ON dbo . _") || is_keyword(rest[1])) {
        return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
    }
    return with_key(Verb::kCreateIndex,
                    formatted("CREATE %sINDEX %s ON %s", unique ? "UNIQUE " : "", name_of(rest[1].text).c_str(),
                              name_of(rest[5].text).c_str()),
                    rest.subspan(6));
}

std::variant<Translation, Refusal> alter_table(TokenSpan tokens) {
    TokenSpan rest = tokens.subspan(5);
    const std::string table = name_of(tokens[4].text);
    if (call_level::is_exactly(rest, "DROP CONSTRAINT _") && !is_keyword(rest[2])) {
        return Translation{.verb = Verb::kDropConstraint,
                           .query = {.sql = "ALTER TABLE " + table + " DROP CONSTRAINT " + name_of(rest[2].text)}};
    }
    if (!begins_with(rest, "ADD CONSTRAINT _ PRIMARY KEY") || is_keyword(rest[2])) {
        return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
    }
    const std::string head = "ALTER TABLE " + table + " ADD CONSTRAINT " + name_of(rest[2].text) + " PRIMARY KEY";
    rest = rest.subspan(5);
    if (begins_with(rest, "CLUSTERED") || begins_with(rest, "NONCLUSTERED")) rest = rest.subspan(1);
    return with_key(Verb::kAddPrimaryKey, head, rest);
}

/// GRANT of the four rights on a table to a login in quotes, which does nothing here: every connection has them.
std::variant<Translation, Refusal> grant(TokenSpan tokens) {
    size_t at = 1;
    for (; at < tokens.size() && !begins_with(tokens.subspan(at), "ON"); ++at) {
        constexpr std::string_view kRights[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
        const bool right =
            (at % 2 == 1 && is_one_of(tokens[at].text, kRights)) || (at % 2 == 0 && tokens[at].text == ",");
        if (!right) return syntax_error_near(tokens[at]);
    }
    const TokenSpan rest = tokens.subspan(at);
    if (at % 2 == 1 || !call_level::is_exactly(rest, "ON dbo . _ TO \"")) {
        return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
    }
    return Translation{.verb = Verb::kGrant};
}

/// -1 waits without end, as PostgreSQL's 0 does; 0 does not wait, which PostgreSQL's shortest time-out, 1 ms, comes
/// nearest to.
std::variant<Translation, Refusal> set_lock_timeout(TokenSpan tokens) {
    const bool negative = begins_with(tokens.subspan(2), "-");
    const TokenSpan number = tokens.subspan(2 + negative);
    if (!call_level::is_exactly(number, "#"))
        return number.empty() ? syntax_error_at_end() : syntax_error_near(number.front());
    const auto milliseconds = parse_integer<int32_t>(number[0].text);
    if (!milliseconds || (negative && *milliseconds != 1)) return syntax_error_near(number[0]);
    const int32_t timeout = negative ? 0 : std::max(*milliseconds, 1);
    return Translation{.verb = Verb::kSetLockTimeout, .lock_timeout = timeout};
}

}  // namespace

std::variant<Translation, Refusal> translate(std::string_view sql) {
    const auto tokens = postgres::tokenize(sql, kLexicon);
    if (!tokens)
        return Refusal{kIncorrectSyntax,
                       "Incorrect syntax: the text holds a character, a comment or a second "
                       "statement that is not taken, or its parentheses do not match."};
    if (tokens->empty()) return syntax_error_at_end();
    const TokenSpan all = *tokens;
    const size_t markers = static_cast<size_t>(std::ranges::count(all, Kind::kMarker, &Token::kind));

    if (begins_with(all, "SELECT")) {
        if (auto locking = lock_table(all)) return *locking;
        return query(all, markers);
    }
    if (begins_with(all, "INSERT INTO dbo . _ (")) return translated(Verb::kInsert, *tokens, markers);
    if (begins_with(all, "UPDATE dbo . _ SET")) return translated(Verb::kUpdate, *tokens, markers);
    if (begins_with(all, "DELETE FROM dbo . _")) return translated(Verb::kDelete, *tokens, markers);
    if (markers != 0) return syntax_error_near(*std::ranges::find(all, Kind::kMarker, &Token::kind));
    if (begins_with(all, "CREATE TABLE")) return create_table(all);
    if (begins_with(all, "CREATE")) return create_index(all);
    if (begins_with(all, "ALTER TABLE dbo . _")) return alter_table(all);
    if (call_level::is_exactly(all, "DROP TABLE dbo . _")) {
        return Translation{.verb = Verb::kDropTable, .query = {.sql = "DROP TABLE " + name_of(all[4].text)}};
    }
    if (call_level::is_exactly(all, "DROP INDEX dbo . _ . _") && !is_keyword(all[6])) {
        return Translation{.verb = Verb::kDropIndex, .query = {.sql = "DROP INDEX " + name_of(all[6].text)}};
    }
    if (begins_with(all, "GRANT")) return grant(all);
    if (begins_with(all, "SET LOCK_TIMEOUT")) return set_lock_timeout(all);
    return syntax_error_near(all.front());
}

const std::string kIsInstalled = "SELECT to_regnamespace('msql') IS NOT NULL";

// Each text function works on the plain text and stores its result again, so that it compares as a stored text does.
const std::string kInstallation = "DO $install$ BEGIN IF to_regnamespace('msql') IS NULL THEN CREATE SCHEMA msql;" +
                                  postgres::padded_text_functions("msql") + R"sql(
CREATE FUNCTION msql.substring(s bpchar, start integer, size integer) RETURNS bpchar STABLE LANGUAGE sql
    RETURN msql.stored(substr(msql.plain(s), start, size));
CREATE FUNCTION msql.substring(s bytea, start integer, size integer) RETURNS bytea IMMUTABLE LANGUAGE sql
    RETURN substr(s, start, size);
CREATE FUNCTION msql.ltrim(s bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN msql.stored(ltrim(msql.plain(s), ' '));
CREATE FUNCTION msql.rtrim(s bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN msql.stored(rtrim(msql.plain(s), ' '));
CREATE FUNCTION msql.lower(s bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN msql.stored(lower(msql.plain(s) COLLATE "und-x-icu"));
CREATE FUNCTION msql.upper(s bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN msql.stored(upper(msql.plain(s) COLLATE "und-x-icu"));
CREATE FUNCTION msql.joined(a bpchar, b bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN msql.stored(msql.plain(a) || msql.plain(b));
CREATE OPERATOR msql.+ (FUNCTION = msql.joined, LEFTARG = bpchar, RIGHTARG = bpchar);
 END IF; END $install$)sql";

}  // namespace tarv::sqlserver_odbc
