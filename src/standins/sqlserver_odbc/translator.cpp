#include "standins/sqlserver_odbc/translator.h"
#include "standins/call_level/rows_behind.h"

#include <algorithm>

#include "standins/call_level/implied_bound.h"
#include "standins/call_level/query_shape.h"
#include "standins/call_level/rows_behind.h"
#include "standins/postgres/padded_text.h"
#include "standins/postgres/quoting.h"
#include "standins/sqlserver_odbc/administration.h"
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

constexpr std::string_view kSymbols[] = {"!=", "%", "{", "}", "::"};
constexpr postgres::Lexicon kLexicon{.symbols = kSymbols, .quoted_names = true, .hex_numbers = true};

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
    "ALL",   "AND",      "AS",    "ASC",    "BETWEEN", "BY",     "CASE",  "COALESCE", "CONVERT", "CROSS",  "DELETE",
    "DESC",  "DISTINCT", "ELSE",  "END",    "ESCAPE",  "EXISTS", "FROM",  "FULL",     "GROUP",   "HAVING", "IN",
    "INNER", "INSERT",   "INTO",  "IS",     "JOIN",    "LEFT",   "LIKE",  "NOT",      "NULL",    "ON",     "OR",
    "ORDER", "OUTER",    "RIGHT", "SELECT", "SET",     "THEN",   "UNION", "UPDATE",   "VALUES",  "WHEN",   "WHERE",
};

/// The functions, and the types of casts and columns, that may stand before an opening parenthesis.
constexpr std::string_view kCallable[] = {
    "AVG",       "CAST",   "COUNT", "LOWER",      "LTRIM",   "MAX",      "MIN",      "RTRIM",
    "SUBSTRING", "SUM",    "UPPER", "CHAR",       "NCHAR",   "VARCHAR",  "NVARCHAR", "BINARY",
    "VARBINARY", "CONCAT", "MOD",   "DATALENGTH", "DATEADD", "DATEDIFF", "DATEPART",
};

constexpr std::string_view kJoinHints[] = {"LOOP", "HASH", "MERGE", "REMOTE"};

constexpr Rule kRules[] = {
    {"dbo . _", "%1"},
    // A part of a BLOB written in place keeps its large object.
    {"_ . WRITE (", "%1 = msql.written(%1,"},
    {"{ ts ' }", "%1::timestamp"},
    {"{ fn CONCAT (", "msql.concat("},
    {"{ fn MOD (", "mod("},
    {"}", ""},
    {"DATALENGTH (", "msql.datalength("},
    {"DATEADD ( SECOND ,", "msql.dateadd_second("},
    {"DATEDIFF ( DAY ,", "msql.datediff_day("},
    {"DATEDIFF ( SECOND ,", "msql.datediff_second("},
    {"DATEPART ( _ ,", "msql.datepart('%1',"},
    // CONVERT(DATETIME,CONVERT(VARCHAR,t,112),112) keeps the day of a time.
    {"CONVERT ( DATETIME , CONVERT ( VARCHAR ,", "date_trunc('day',"},
    {", 112 ) , 112 )", ")"},
    {"N '", "msql.stored(%1)"},
    {"'", "msql.stored(%1)"},
    // A cast to an integer cuts the fraction off in T-SQL, and would round here.
    {"CAST ( AVG (", "CAST(trunc(avg("},
    {"AS FLOAT ) ) AS INTEGER", "AS double precision))) AS integer"},
    {"AS FLOAT )", "AS double precision )"},
    {"AS DATETIME )", "AS timestamp )"},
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

bool is_binary(const Token& token) {
    return token.kind == Kind::kNumber && token.text.size() >= 2 && to_lower(token.text[1]) == 'x';
}

/// Whether the token at `at` is a whole value of a list or an assignment: the text around it separates.
bool stands_alone(TokenSpan tokens, size_t at) {
    const auto separates = [](const Token& token) {
        return token.text == "," || token.text == "(" || token.text == ")" || token.text == "=" ||
               equal_ignoring_case(token.text, "WHERE");
    };
    return at > 0 && separates(tokens[at - 1]) && (at + 1 == tokens.size() || separates(tokens[at + 1]));
}

/// 0x and its digits is a binary value. An INSERT's or an UPDATE's empty one stands for an empty BLOB: as an
/// INSERT's value it makes a new large object, and assigned to a column it empties that in place, so that the row
/// keeps its large object; a plain binary column takes it as an empty value all the same.
void write_binary_values(Tokens& tokens, Verb verb) {
    for (size_t at = 0; at < tokens.size(); ++at) {
        Token& token = tokens[at];
        if (!is_binary(token)) continue;
        const bool empty_value = token.text.size() == 2 && stands_alone(tokens, at);
        if (empty_value && verb == Verb::kInsert && token.depth == 1) {
            token = {Kind::kTranslated, "msql.new_blob()", token.depth};
        } else if (empty_value && verb == Verb::kUpdate && token.depth == 0 && at >= 2 && tokens[at - 1].text == "=" &&
                   tokens[at - 2].kind == Kind::kWord) {
            token = {Kind::kTranslated, "msql.emptied(" + name_of(tokens[at - 2].text) + ")", token.depth};
        } else {
            token = {Kind::kTranslated, "'\\x" + token.text.substr(2) + "'::bytea", token.depth};
        }
    }
}

/// CAST(x AS CHAR(n)) and NCHAR(n) pad the text to n characters, or cut it there, as SQL Server does.
void write_char_casts(Tokens& tokens) {
    for (size_t at = tokens.size(); at-- > 0;) {
        if (!begins_with(TokenSpan(tokens).subspan(at), "CAST (")) continue;
        const size_t end = closing(tokens, at + 1);
        if (end == tokens.size() || end < at + 7) continue;
        const TokenSpan tail = TokenSpan(tokens).subspan(end - 5, 6);
        if (!call_level::is_exactly(tail, "AS CHAR ( # ) )") && !call_level::is_exactly(tail, "AS NCHAR ( # ) )")) {
            continue;
        }
        const int depth = tokens[at].depth;
        const std::string length = tokens[end - 2].text;
        tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(end - 4),
                     tokens.begin() + static_cast<ptrdiff_t>(end + 1));
        const Token padded[] = {{Kind::kTranslated, "bpchar", depth + 1},
                                {Kind::kSymbol, ")", depth},
                                {Kind::kTranslated, ", " + length + ")", depth}};
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(end - 4), std::begin(padded), std::end(padded));
        tokens[at] = {Kind::kTranslated, "msql.padded(CAST", depth};
    }
}

/// CAST(text AS INT) reads a text of blanks as 0 and ignores the blanks around a number, as SQL Server does.
void write_integer_casts(Tokens& tokens) {
    for (size_t at = tokens.size(); at-- > 0;) {
        if (!begins_with(TokenSpan(tokens).subspan(at), "CAST (")) continue;
        const size_t end = closing(tokens, at + 1);
        if (end == tokens.size() || end < at + 4 ||
            !call_level::is_exactly(TokenSpan(tokens).subspan(end - 2, 3), "AS INT )")) {
            continue;
        }
        const int depth = tokens[at].depth;
        tokens[end - 1] = {Kind::kTranslated, "bpchar", depth + 1};
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(end + 1), Token{Kind::kTranslated, ")", depth});
        tokens[at] = {Kind::kTranslated, "msql.to_int(CAST", depth};
    }
}

/// X CROSS JOIN Y as X INNER JOIN Y ON 1 = 1, which is the same join, and which PostgreSQL also reads where it stands
/// on the right of another join before that join's condition, as T-SQL allows.
void write_cross_joins(Tokens& tokens) {
    for (size_t at = 0; at + 2 < tokens.size(); ++at) {
        if (tokens[at].kind != Kind::kWord || !equal_ignoring_case(tokens[at].text, "CROSS") ||
            !equal_ignoring_case(tokens[at + 1].text, "JOIN")) {
            continue;
        }
        const int depth = tokens[at].depth;
        size_t end = at + 2;
        end = tokens[end].text == "(" ? closing(tokens, end) + 1 : end + 3;  // ( ... ) or dbo . name
        if (end < tokens.size() && equal_ignoring_case(tokens[end].text, "AS")) ++end;
        if (end < tokens.size() && tokens[end].kind == Kind::kWord && !is_keyword(tokens[end])) ++end;
        end = std::min(end, tokens.size());
        tokens[at] = {Kind::kTranslated, "INNER", depth};
        const Token on[] = {{Kind::kTranslated, "ON", depth}, {Kind::kTranslated, "1 = 1", depth}};
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(end), std::begin(on), std::end(on));
    }
}

/// A parameter comes as a stored text, with the marks of its blanks; a constant is plain already.
std::string plain_pattern(const Token& pattern) {
    return pattern.kind == Kind::kMarker ? "msql.plain(" + pattern.text + ")" : pattern.text;
}

/// [NOT] LIKE pattern [ESCAPE c], each a constant or a parameter, as the operators of the installation, which match the
/// plain text against the pattern in PostgreSQL's words: [[] is the bracket itself.
void write_likes(Tokens& tokens) {
    Tokens written;
    for (size_t at = 0; at < tokens.size(); ++at) {
        if (tokens[at].kind != Kind::kWord || !equal_ignoring_case(tokens[at].text, "LIKE") ||
            at + 1 >= tokens.size()) {
            written.push_back(tokens[at]);
            continue;
        }
        const bool negated =
            !written.empty() && written.back().kind == Kind::kWord && equal_ignoring_case(written.back().text, "NOT");
        if (negated) written.pop_back();
        const int depth = tokens[at].depth;
        const std::string pattern = plain_pattern(tokens[++at]);
        std::string escape = "NULL";
        if (at + 2 < tokens.size() && equal_ignoring_case(tokens[at + 1].text, "ESCAPE")) {
            escape = plain_pattern(tokens[at + 2]);
            at += 2;
        }
        written.push_back({Kind::kTranslated, negated ? "!###" : "###", depth});
        written.push_back({Kind::kTranslated, "msql.like_pattern(" + pattern + ", " + escape + ")", depth});
    }
    tokens = std::move(written);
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

/// UPDATE dbo.T SET dbo.T.c = ...: PostgreSQL names the column of an assignment alone, which must be one of the
/// updated table.
std::variant<Tokens, Refusal> unqualified_assignments(const Tokens& tokens) {
    Tokens plain;
    for (size_t at = 0; at < tokens.size(); ++at) {
        const bool starts = at > 5 && tokens[at].depth == 0 &&
                            (tokens[at - 1].text == "," || equal_ignoring_case(tokens[at - 1].text, "SET"));
        if (starts && begins_with(TokenSpan(tokens).subspan(at), "dbo . _ . _")) {
            if (!equal_ignoring_case(tokens[at + 2].text, tokens[4].text)) return syntax_error_near(tokens[at + 2]);
            at += 4;
        }
        plain.push_back(tokens[at]);
    }
    return plain;
}

/// UPDATE dbo.T SET c.WRITE(...), ... WHERE ...: the parts go into the large objects that the row only names, so the
/// row is locked as the UPDATE locks it and otherwise left as it is. A new version of the row for each part would lie
/// in the way of every later look-up of it until the transaction ends, and a BLOB written in pieces would cost the
/// square of its pieces. Nothing for an UPDATE that also assigns a value.
std::optional<Tokens> written_in_place(const Tokens& update) {
    TokenSpan assignments = TokenSpan(update).subspan(5);
    const TokenSpan condition = call_level::cut_from(assignments, "WHERE");
    const std::vector<TokenSpan> parts = call_level::split_at(assignments, ",");
    if (!std::ranges::all_of(parts, [](TokenSpan part) { return begins_with(part, "_ . WRITE ("); })) {
        return std::nullopt;
    }
    Tokens select = {{Kind::kWord, "SELECT"}};
    for (const TokenSpan part : parts) {
        if (select.size() > 1) select.push_back({Kind::kSymbol, ","});
        select.push_back({Kind::kTranslated, "msql.written(" + part.front().text + ","});
        select.insert(select.end(), part.begin() + 4, part.end());
    }
    select.push_back({Kind::kWord, "FROM"});
    select.insert(select.end(), update.begin() + 1, update.begin() + 4);
    select.insert(select.end(), condition.begin(), condition.end());
    select.push_back({Kind::kTranslated, "FOR NO KEY UPDATE"});
    return select;
}

std::variant<Translation, Refusal> translated(Verb verb, const Tokens& given, size_t markers) {
    if (auto refused = check_words(given)) return *refused;
    if (auto refused = check_shape(given)) return *refused;
    auto unqualified = verb == Verb::kUpdate ? unqualified_assignments(given) : given;
    if (auto* refused = std::get_if<Refusal>(&unqualified)) return *refused;
    const Tokens& tokens = std::get<Tokens>(unqualified);
    if (auto refused = verb == Verb::kInsert   ? check_values(tokens)
                       : verb == Verb::kUpdate ? check_assignments(tokens)
                                               : std::nullopt) {
        return *refused;
    }
    Tokens typed = tokens;
    write_char_casts(typed);
    write_integer_casts(typed);
    write_likes(typed);
    write_binary_values(typed, verb);
    type_fractions(typed);
    if (verb == Verb::kUpdate) {
        if (std::optional<Tokens> in_place = written_in_place(typed)) typed = std::move(*in_place);
    }
    Tokens written = rewrite(typed, kRules);
    quote_reserved_names(written);
    return Translation{.verb = verb, .query = {.sql = to_text(written)}, .markers = markers};
}

/// The columns of a query's select list.
size_t column_count(TokenSpan query) {
    const TokenSpan items = query.first(postgres::find_outermost(query, "FROM")).subspan(1);
    return call_level::split_at(begins_with(items, "DISTINCT") ? items.subspan(1) : items, ",").size();
}

/// Every query that a UNION joins has as many columns as the first, as SQL Server requires.
std::optional<Refusal> check_unions(TokenSpan select, size_t columns) {
    for (size_t at = 0; at < select.size(); ++at) {
        if (select[at].depth != select.front().depth || !begins_with(select.subspan(at), "UNION")) continue;
        TokenSpan next = select.subspan(at + 1);
        if (begins_with(next, "ALL")) next = next.subspan(1);
        if (begins_with(next, "SELECT") && column_count(next) != columns) {
            return Refusal{kUnionColumns,
                           "All queries combined using a UNION, INTERSECT or EXCEPT operator must have "
                           "an equal number of expressions in their target lists."};
        }
    }
    return std::nullopt;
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
    translation.columns = column_count(select);
    if (auto refused = check_unions(select, translation.columns)) return *refused;
    if (!reader.locked().empty()) translation.query.locking = " FOR UPDATE OF " + join(reader.locked(), ",");
    if (reader.locked().empty()) translation.markers_behind = call_level::markers_behind_a_row(select, *order);
    // Only a read that begins at a key is run again from the key of one of its rows; any other ordered read is sent
    // once, so that the server sorts it once.
    translation.query.resumable =
        translation.query.may_be_paged && !order->empty() && call_level::starts_from_a_key(select, order->front());
    Tokens bounded = translation.query.may_be_paged && !order->empty()
                         ? call_level::with_implied_bound(select, order->front())
                         : Tokens(select.begin(), select.end());
    write_cross_joins(bounded);
    write_char_casts(bounded);
    write_integer_casts(bounded);
    write_likes(bounded);
    write_binary_values(bounded, Verb::kSelect);
    type_fractions(bounded);
    Tokens written = rewrite(bounded, kRules);
    quote_reserved_names(written);
    translation.query.sql = to_text(written);
    return translation;
}

/// The catalog query that names the default constraint of a table's column, which SQL Server makes for a column that
/// is added with a default.
std::optional<Translation> default_constraint_lookup(TokenSpan tokens) {
    constexpr std::string_view kLookup =
        "select obj . name from sysobjects obj , sysconstraints con , syscolumns col where obj . parent_obj = "
        "object_id ( ' ) and obj . xtype = ' and obj . id = con . constid and con . id = col . id and col . name = '";
    if (!call_level::is_exactly(tokens, kLookup) || tokens[27].text != "'D'") return std::nullopt;
    return Translation{.verb = Verb::kSelect,
                       .query = {.sql = "SELECT name FROM msql.default_constraint(" + tokens[20].text + ", " +
                                        tokens.back().text + ")"},
                       .columns = 1};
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

/// A column's name and type as PostgreSQL reads them.
struct ColumnDefinition {
    std::string name;
    std::string type;
    bool blob = false;  // VARBINARY(max): the number of a large object
    bool text = false;
    std::string_view written;  // of a type that is no text
};

/// A column's name, type and optional COLLATE; `rest` receives what follows them.
std::variant<ColumnDefinition, Refusal> column_type(TokenSpan definition, TokenSpan& rest) {
    if (definition.size() < 2 || definition[0].kind != Kind::kWord || is_keyword(definition[0])) {
        return definition.empty() ? syntax_error_at_end() : syntax_error_near(definition.front());
    }
    const auto* type = std::ranges::find_if(
        kColumnTypes, [&](const ColumnType& known) { return equal_ignoring_case(definition[1].text, known.name); });
    if (type == std::end(kColumnTypes)) return syntax_error_near(definition[1]);
    ColumnDefinition column{.name = name_of(definition[0].text), .written = type->written};
    rest = definition.subspan(2);
    if (type->most > 0 && equal_ignoring_case(type->name, "VARBINARY") && begins_with(rest, "( max )")) {
        column.blob = true;
        column.written = "oid";
        rest = rest.subspan(3);
    } else if (type->most > 0) {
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
    if (type->written.empty()) {
        auto chosen = collation(collated, type->wide);
        if (auto* refused = std::get_if<Refusal>(&chosen)) return *refused;
        column.type = "bpchar COLLATE \"" + std::get<std::string>(chosen) + "\"";
        column.text = true;
    } else {
        column.type = column.written;
    }
    return column;
}

/// NOT NULL or NULL, which ends a column's definition.
std::variant<bool, Refusal> not_null(TokenSpan rest) {
    if (call_level::is_exactly(rest, "NOT NULL")) return true;
    if (call_level::is_exactly(rest, "NULL")) return false;
    return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
}

/// One column of CREATE TABLE: name, type, an optional COLLATE and NOT NULL or NULL.
std::variant<ColumnDefinition, Refusal> column_definition(TokenSpan definition) {
    TokenSpan rest;
    auto column = column_type(definition, rest);
    if (auto* refused = std::get_if<Refusal>(&column)) return *refused;
    const auto required = not_null(rest);
    if (auto* refused = std::get_if<Refusal>(&required)) return *refused;
    if (std::get<bool>(required)) std::get<ColumnDefinition>(column).type += " NOT NULL";
    return column;
}

/// A column's default as PostgreSQL reads it for the column's type: a BLOB's 0x is a new, empty large object.
std::variant<std::string, Refusal> default_value(const ColumnDefinition& column, TokenSpan value) {
    if (value.empty()) return syntax_error_at_end();
    const bool binary = value.size() == 1 && is_binary(value[0]);
    if (column.blob) {
        if (binary && value[0].text.size() == 2) return std::string("msql.new_blob()");
    } else if (column.written == "bytea") {
        if (binary) return "'\\x" + value[0].text.substr(2) + "'::bytea";
    } else if (column.text) {
        if (call_level::is_exactly(value, "'") || call_level::is_exactly(value, "N '")) {
            return "msql.stored(" + value.back().text + ")";
        }
    } else if (column.written == "timestamp") {
        if (call_level::is_exactly(value, "'")) return value[0].text + "::timestamp";
    } else {
        const TokenSpan number = begins_with(value, "-") ? value.subspan(1) : value;
        if (call_level::is_exactly(number, "#") && !is_binary(number[0])) {
            return std::string(begins_with(value, "-") ? "-" : "") + number[0].text;
        }
    }
    return syntax_error_near(value.front());
}

/// Several statements as one, which PostgreSQL takes in one request. The quotes of the block are chosen so that no
/// text inside it can end them.
std::string in_one_block(const std::vector<std::string>& statements) {
    const std::string body = join(statements, "; ");
    std::string tag = "$block$";
    for (int n = 1; body.find(tag) != std::string::npos; ++n) tag = formatted("$block%d$", n);
    return "DO " + tag + " BEGIN " + body + "; END " + tag;
}

/// A row that is deleted takes its BLOBs' large objects along.
std::string blob_trigger(const std::string& table) {
    return "CREATE OR REPLACE TRIGGER msql_blobs AFTER DELETE ON " + table +
           " FOR EACH ROW EXECUTE FUNCTION msql.unlink_row_blobs()";
}

/// The large objects of a table's BLOB columns, or of those of `columns` that are BLOBs, are unlinked. The names are
/// plain words, as PostgreSQL folds them.
std::string unlink_blobs(const std::string& table, const std::vector<std::string>& columns) {
    std::vector<std::string> quoted;
    for (const std::string& column : columns) quoted.push_back("'" + to_lower(column) + "'");
    return "PERFORM msql.unlink_blobs('" + to_lower(table) + "', " +
           (columns.empty() ? std::string("NULL") : "ARRAY[" + join(quoted, ",") + "]") + ")";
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
    bool blobs = false;
    for (const TokenSpan definition : call_level::split_at(tokens.subspan(6, end - 6), ",")) {
        auto column = column_definition(definition);
        if (auto* refused = std::get_if<Refusal>(&column)) return *refused;
        const ColumnDefinition& made = std::get<ColumnDefinition>(column);
        columns.push_back(made.name + " " + made.type);
        blobs |= made.blob;
    }
    const std::string table = name_of(tokens[4].text);
    const std::string create = "CREATE TABLE " + table + " (" + join(columns, ", ") + ")";
    return Translation{.verb = Verb::kCreateTable,
                       .query = {.sql = blobs ? in_one_block({create, blob_trigger(table)}) : create}};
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

/// ADD and, for each column, its definition, DEFAULT, a literal and NOT NULL. A BLOB that is added makes a large object
/// for each row there is.
std::variant<Translation, Refusal> add_columns(const std::string& table, TokenSpan added) {
    std::vector<std::string> clauses;
    bool blobs = false;
    for (const TokenSpan definition : call_level::split_at(added, ",")) {
        TokenSpan rest;
        auto column = column_type(definition, rest);
        if (auto* refused = std::get_if<Refusal>(&column)) return *refused;
        const ColumnDefinition& made = std::get<ColumnDefinition>(column);
        if (!begins_with(rest, "DEFAULT"))
            return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
        TokenSpan value = rest.subspan(1);
        size_t nulls = value.size();
        while (nulls > 0 && is_keyword(value[nulls - 1])) --nulls;
        const auto required = not_null(value.subspan(nulls));
        if (auto* refused = std::get_if<Refusal>(&required)) return *refused;
        auto literal = default_value(made, value.first(nulls));
        if (auto* refused = std::get_if<Refusal>(&literal)) return *refused;
        clauses.push_back("ADD COLUMN " + made.name + " " + made.type + " DEFAULT " + std::get<std::string>(literal) +
                          (std::get<bool>(required) ? " NOT NULL" : ""));
        blobs |= made.blob;
    }
    const std::string alter = "ALTER TABLE " + table + " " + join(clauses, ", ");
    return Translation{.verb = Verb::kAlterTable,
                       .query = {.sql = blobs ? in_one_block({alter, blob_trigger(table)}) : alter}};
}

/// DROP COLUMN and the names; the large objects of the BLOBs among them go first.
std::variant<Translation, Refusal> drop_columns(const std::string& table, const std::string& folded, TokenSpan names) {
    std::vector<std::string> plain, clauses;
    for (const TokenSpan name : call_level::split_at(names, ",")) {
        if (name.size() != 1 || name[0].kind != Kind::kWord || is_keyword(name[0])) {
            return name.empty() ? syntax_error_at_end() : syntax_error_near(name.front());
        }
        plain.push_back(name[0].text);
        clauses.push_back("DROP COLUMN " + name_of(name[0].text));
    }
    return Translation{.verb = Verb::kAlterTable,
                       .query = {.sql = in_one_block({unlink_blobs(folded, plain),
                                                      "ALTER TABLE " + table + " " + join(clauses, ", ")})}};
}

/// ALTER COLUMN and the column's new definition, whose values PostgreSQL converts.
std::variant<Translation, Refusal> alter_column(const std::string& table, TokenSpan definition) {
    TokenSpan rest;
    auto column = column_type(definition, rest);
    if (auto* refused = std::get_if<Refusal>(&column)) return *refused;
    const auto required = not_null(rest);
    if (auto* refused = std::get_if<Refusal>(&required)) return *refused;
    const ColumnDefinition& made = std::get<ColumnDefinition>(column);
    if (made.blob) return syntax_error_near(definition[1]);
    const std::string head = "ALTER TABLE " + table + " ALTER COLUMN " + made.name;
    return Translation{.verb = Verb::kAlterTable,
                       .query = {.sql = head + " TYPE " + made.type + ", ALTER COLUMN " + made.name +
                                        (std::get<bool>(required) ? " SET NOT NULL" : " DROP NOT NULL")}};
}

/// The default constraint of a column, which the look-up of `default_constraint` names DF__TABLE__COLUMN, is the
/// column's default.
std::optional<Translation> drop_default(const std::string& table, const std::string& folded, const Token& name) {
    const std::string prefix = "df__" + to_lower(folded) + "__";
    const std::string lower = to_lower(name.text);
    if (name.kind != Kind::kWord || !lower.starts_with(prefix) || lower.size() == prefix.size()) return std::nullopt;
    // A column's name begins as a name does; anything else is a constraint of that name.
    const char first = lower[prefix.size()];
    if (!is_letter(first) && first != '_') return std::nullopt;
    return Translation{
        .verb = Verb::kDropConstraint,
        .query = {.sql = "ALTER TABLE " + table + " ALTER COLUMN " +
                         postgres::quoted_identifier(to_lower(name.text.substr(prefix.size()))) + " DROP DEFAULT"}};
}

std::variant<Translation, Refusal> alter_table(TokenSpan tokens) {
    TokenSpan rest = tokens.subspan(5);
    const std::string table = name_of(tokens[4].text);
    if (call_level::is_exactly(rest, "DROP CONSTRAINT _") && !is_keyword(rest[2])) {
        if (auto dropped = drop_default(table, tokens[4].text, rest[2])) return *dropped;
        return Translation{.verb = Verb::kDropConstraint,
                           .query = {.sql = "ALTER TABLE " + table + " DROP CONSTRAINT " + name_of(rest[2].text)}};
    }
    if (begins_with(rest, "ADD _") && !begins_with(rest, "ADD CONSTRAINT")) return add_columns(table, rest.subspan(1));
    if (begins_with(rest, "DROP COLUMN")) return drop_columns(table, tokens[4].text, rest.subspan(2));
    if (begins_with(rest, "ALTER COLUMN")) return alter_column(table, rest.subspan(2));
    if (!begins_with(rest, "ADD CONSTRAINT _ PRIMARY KEY") || is_keyword(rest[2])) {
        return rest.empty() ? syntax_error_at_end() : syntax_error_near(rest.front());
    }
    const std::string head = "ALTER TABLE " + table + " ADD CONSTRAINT " + name_of(rest[2].text) + " PRIMARY KEY";
    rest = rest.subspan(5);
    if (begins_with(rest, "CLUSTERED") || begins_with(rest, "NONCLUSTERED")) rest = rest.subspan(1);
    return with_key(Verb::kAddPrimaryKey, head, rest);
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
    if (markers == 0) {
        if (auto administration = translate_administration(all)) return std::move(*administration);
    }

    if (begins_with(all, "SELECT")) {
        if (auto locking = lock_table(all)) return *locking;
        if (auto lookup = default_constraint_lookup(all)) return *lookup;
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
        return Translation{
            .verb = Verb::kDropTable,
            .query = {.sql = in_one_block({unlink_blobs(all[4].text, {}), "DROP TABLE " + name_of(all[4].text)})}};
    }
    if (call_level::is_exactly(all, "DROP STATISTICS dbo . _ . _") && !is_keyword(all[6])) {
        return Translation{.verb = Verb::kDropStatistics, .query = {.sql = "DROP STATISTICS " + name_of(all[6].text)}};
    }
    if (call_level::is_exactly(all, "exec sp_helpstats ' , '") && equal_ignoring_case(all[4].text, "'stats'")) {
        return Translation{.verb = Verb::kSelect,
                           .query = {.sql = "SELECT name, columns FROM msql.helpstats(" + all[2].text + ")"},
                           .columns = 2};
    }
    if (call_level::is_exactly(all, "DROP INDEX dbo . _ . _") && !is_keyword(all[6])) {
        return Translation{.verb = Verb::kDropIndex, .query = {.sql = "DROP INDEX " + name_of(all[6].text)}};
    }
    if (begins_with(all, "SET LOCK_TIMEOUT")) return set_lock_timeout(all);
    return syntax_error_near(all.front());
}

const std::string kIsInstalled =
    "SELECT to_regprocedure('msql.like_pattern(text,text)') IS NOT NULL AND " + std::string(administration_installed());

// A BLOB is the number of a large object of its own, which each operation reads or writes in place: 0x in an INSERT
// makes one, in an UPDATE puts an empty one in its place, and .WRITE replaces a part of it. The pages that a truncated
// object gave up would stay in the way of each look-up of its length until the transaction ends, so that a BLOB
// cleared and written anew in pieces would cost the square of its pieces. Its length is that of the object, at most
// SQL Server's 2 GiB - 1. A row that is deleted unlinks its objects; the translation of DROP TABLE and DROP COLUMN
// unlinks theirs first. The look-ups of default constraints and statistics read PostgreSQL's catalog.
const std::string kBlobInstallation = R"sql(
DO $blobs$ BEGIN IF to_regprocedure('msql.helpstats(text)') IS NULL THEN
CREATE FUNCTION msql.new_blob() RETURNS oid VOLATILE LANGUAGE sql RETURN lo_create(0);
CREATE FUNCTION msql.blob_length(blob oid) RETURNS bigint VOLATILE LANGUAGE plpgsql AS $f$
DECLARE fd integer := lo_open(blob, 262144); size bigint;
BEGIN size := lo_lseek64(fd, 0, 2); PERFORM lo_close(fd); RETURN size; END $f$;
CREATE FUNCTION msql.datalength(blob oid) RETURNS integer VOLATILE LANGUAGE sql RETURN msql.blob_length(blob);
CREATE FUNCTION msql.datalength(value bytea) RETURNS integer IMMUTABLE LANGUAGE sql RETURN length(value);
CREATE FUNCTION msql.substring(blob oid, start integer, size integer) RETURNS bytea VOLATILE LANGUAGE plpgsql AS $f$
DECLARE first bigint := greatest(start, 1); last bigint := start::bigint + size;
BEGIN
    IF size < 0 THEN
        RAISE EXCEPTION 'Invalid length parameter passed to the substring function.' USING ERRCODE = '22011';
    END IF;
    IF last <= first THEN RETURN '\x'::bytea; END IF;
    RETURN lo_get(blob, first - 1, (last - first)::integer);
END $f$;
CREATE FUNCTION msql.emptied(blob oid) RETURNS oid VOLATILE LANGUAGE plpgsql AS $f$
BEGIN
    IF blob IS NOT NULL THEN PERFORM lo_unlink(blob); END IF;
    RETURN msql.new_blob();
END $f$;
CREATE FUNCTION msql.emptied(value bytea) RETURNS bytea IMMUTABLE LANGUAGE sql RETURN '\x'::bytea;
CREATE FUNCTION msql.written(blob oid, data bytea, at bigint, size bigint) RETURNS oid VOLATILE LANGUAGE plpgsql AS $f$
DECLARE total bigint := msql.blob_length(blob); kept bigint; tail bytea := '\x'; fd integer;
BEGIN
    IF at IS NULL THEN at := total; size := 0; END IF;
    IF at < 0 OR at > total THEN
        RAISE EXCEPTION 'The offset % of .WRITE lies outside the value of % bytes.', at, total USING ERRCODE = '22003';
    END IF;
    IF data IS NULL THEN
        fd := lo_open(blob, 393216); PERFORM lo_truncate64(fd, at); PERFORM lo_close(fd); RETURN blob;
    END IF;
    IF size IS NULL OR size < 0 OR at + size > total THEN size := total - at; END IF;
    kept := total - at - size;
    IF at + length(data) + kept > 2147483647 THEN
        RAISE EXCEPTION 'Attempting to grow LOB beyond maximum allowed size of 2,147,483,647 bytes.'
            USING ERRCODE = '54000';
    END IF;
    IF size <> length(data) AND kept > 0 THEN tail := lo_get(blob, at + size, kept::integer); END IF;
    IF length(data) + length(tail) > 0 THEN PERFORM lo_put(blob, at, data || tail); END IF;
    IF size > length(data) THEN
        fd := lo_open(blob, 393216); PERFORM lo_truncate64(fd, at + length(data) + kept); PERFORM lo_close(fd);
    END IF;
    RETURN blob;
END $f$;
CREATE FUNCTION msql.concat(a bytea, b bytea) RETURNS bytea IMMUTABLE LANGUAGE sql RETURN a || b;
CREATE FUNCTION msql.concat(a bpchar, b bpchar) RETURNS bpchar STABLE LANGUAGE sql RETURN msql.joined(a, b);
CREATE FUNCTION msql.unlink_row_blobs() RETURNS trigger LANGUAGE plpgsql AS $f$
DECLARE blob oid;
BEGIN
    FOR blob IN SELECT (to_jsonb(OLD) ->> a.attname)::oid FROM pg_attribute a
                 WHERE a.attrelid = TG_RELID AND a.attnum > 0 AND NOT a.attisdropped AND a.atttypid = 'oid'::regtype LOOP
        IF EXISTS (SELECT FROM pg_largeobject_metadata m WHERE m.oid = blob) THEN PERFORM lo_unlink(blob); END IF;
    END LOOP;
    RETURN OLD;
END $f$;
CREATE FUNCTION msql.unlink_blobs(tbl text, wanted text[]) RETURNS void VOLATILE LANGUAGE plpgsql AS $f$
DECLARE relation regclass := to_regclass(tbl); column_name name;
BEGIN
    IF relation IS NULL THEN RETURN; END IF;
    FOR column_name IN SELECT a.attname FROM pg_attribute a
                        WHERE a.attrelid = relation AND a.attnum > 0 AND NOT a.attisdropped
                          AND a.atttypid = 'oid'::regtype AND (wanted IS NULL OR a.attname = ANY (wanted)) LOOP
        EXECUTE format('SELECT lo_unlink(m.oid) FROM pg_largeobject_metadata m WHERE m.oid IN (SELECT %I FROM %s)',
                       column_name, relation);
    END LOOP;
END $f$;
CREATE FUNCTION msql.default_constraint(tbl text, col text) RETURNS TABLE (name text) STABLE LANGUAGE sql AS $f$
    SELECT 'DF__' || c.relname || '__' || a.attname FROM pg_attrdef d JOIN pg_class c ON c.oid = d.adrelid
      JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum
     WHERE d.adrelid = to_regclass(regexp_replace(tbl, '^dbo\.', '')) AND a.attname = lower(col) $f$;
CREATE FUNCTION msql.helpstats(tbl text) RETURNS TABLE (name text, columns text) VOLATILE LANGUAGE plpgsql AS $f$
BEGIN
    RETURN QUERY SELECT s.stxname::text, string_agg(a.attname::text, ', ' ORDER BY a.attnum)
      FROM pg_statistic_ext s JOIN pg_attribute a ON a.attrelid = s.stxrelid AND a.attnum = ANY (s.stxkeys)
     WHERE s.stxrelid = to_regclass(regexp_replace(tbl, '^dbo\.', '')) GROUP BY s.stxname ORDER BY 1;
    IF NOT FOUND THEN RAISE EXCEPTION 'This object does not have any statistics.' USING ERRCODE = 'MS574'; END IF;
END $f$;
END IF; END $blobs$)sql";

// What the native SQL of the engine asks beyond the layer's statements: SQL Server's date functions, a time plus or
// minus whole days, LIKE on the plain text, and the padding of a cast to a fixed-length text.
const std::string kNativeInstallation = R"sql(;
DO $native$ BEGIN IF to_regprocedure('msql.like_pattern(text,text)') IS NULL THEN
CREATE FUNCTION msql.dateadd_second(n integer, t timestamp) RETURNS timestamp IMMUTABLE LANGUAGE sql
    RETURN t + n * interval '1 second';
CREATE FUNCTION msql.datediff_day(a timestamp, b timestamp) RETURNS integer IMMUTABLE LANGUAGE sql
    RETURN b::date - a::date;
CREATE FUNCTION msql.datediff_second(a timestamp, b timestamp) RETURNS integer IMMUTABLE LANGUAGE sql
    RETURN (extract(epoch FROM date_trunc('second', b)) - extract(epoch FROM date_trunc('second', a)))::integer;
CREATE FUNCTION msql.datepart(part text, t timestamp) RETURNS integer IMMUTABLE LANGUAGE sql
    RETURN date_part(lower(part), t)::integer;
CREATE FUNCTION msql.plus_days(t timestamp, n integer) RETURNS timestamp IMMUTABLE LANGUAGE sql
    RETURN t + n * interval '1 day';
CREATE FUNCTION msql.days_plus(n integer, t timestamp) RETURNS timestamp IMMUTABLE LANGUAGE sql
    RETURN t + n * interval '1 day';
CREATE FUNCTION msql.minus_days(t timestamp, n integer) RETURNS timestamp IMMUTABLE LANGUAGE sql
    RETURN t - n * interval '1 day';
CREATE OPERATOR msql.+ (FUNCTION = msql.plus_days, LEFTARG = timestamp, RIGHTARG = integer);
CREATE OPERATOR msql.+ (FUNCTION = msql.days_plus, LEFTARG = integer, RIGHTARG = timestamp);
CREATE OPERATOR msql.- (FUNCTION = msql.minus_days, LEFTARG = timestamp, RIGHTARG = integer);
CREATE FUNCTION msql.like_pattern(p text, e text) RETURNS text IMMUTABLE LANGUAGE plpgsql AS $f$
DECLARE result text := ''; i integer := 1; c text;
BEGIN
    WHILE i <= length(p) LOOP
        c := substr(p, i, 1);
        IF e IS NOT NULL AND c = e AND i < length(p) THEN
            result := result || '\' || substr(p, i + 1, 1);
            i := i + 2;
        ELSIF substr(p, i, 3) = '[[]' THEN
            result := result || '[';
            i := i + 3;
        ELSIF c = '[' THEN
            RAISE EXCEPTION 'A class of characters in a LIKE pattern is not offered.' USING ERRCODE = '0A000';
        ELSE
            result := result || CASE WHEN c = '\' THEN '\\' ELSE c END;
            i := i + 1;
        END IF;
    END LOOP;
    RETURN result;
END $f$;
CREATE FUNCTION msql.like(value bpchar, pattern text) RETURNS boolean STABLE LANGUAGE sql
    RETURN msql.plain(value) LIKE pattern;
CREATE FUNCTION msql.not_like(value bpchar, pattern text) RETURNS boolean STABLE LANGUAGE sql
    RETURN msql.plain(value) NOT LIKE pattern;
CREATE OPERATOR msql.### (FUNCTION = msql.like, LEFTARG = bpchar, RIGHTARG = text);
CREATE OPERATOR msql.!### (FUNCTION = msql.not_like, LEFTARG = bpchar, RIGHTARG = text);
CREATE FUNCTION msql.to_int(value bpchar) RETURNS integer STABLE LANGUAGE sql
    RETURN CASE WHEN btrim(msql.plain(value), ' ') = '' THEN 0 ELSE btrim(msql.plain(value), ' ')::integer END;
CREATE FUNCTION msql.padded(value bpchar, size integer) RETURNS bpchar STABLE LANGUAGE sql
    RETURN msql.stored(rpad(msql.plain(value), size));
END IF; END $native$)sql";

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
 END IF; END $install$;)sql" + kBlobInstallation +
                                  kNativeInstallation + std::string(administration_installation());

}  // namespace tarv::sqlserver_odbc
