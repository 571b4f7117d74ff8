#include "standins/oci/dialect.h"

#include "standins/oci/administration.h"

#include <algorithm>
#include <span>
#include <utility>

#include "standins/call_level/implied_bound.h"
#include "standins/call_level/query_shape.h"
#include "standins/call_level/rows_behind.h"
#include "standins/oci/errors.h"
#include "standins/postgres/tokens.h"
#include "util/strings.h"

namespace tarv::ocilib {
namespace {

using postgres::Rule;
using postgres::Token;
using postgres::Tokens;
using Kind = Translation::Kind;
using TokenKind = Token::Kind;

constexpr std::string_view kOracleSymbols[] = {"!="};
constexpr postgres::Lexicon kOracleLexicon{.symbols = kOracleSymbols, .named_markers = true, .hash_in_words = true};
constexpr int32_t kMostRowsLimited = 1 << 30;

constexpr std::pair<std::string_view, Kind> kStatements[] = {
    {"SELECT", Kind::kQuery},
    {"INSERT INTO", Kind::kChange},
    {"UPDATE", Kind::kChange},
    {"DELETE FROM", Kind::kChange},
    {"DELETE", Kind::kChange},
    {"LOCK TABLE", Kind::kLock},
    {"CREATE TABLE", Kind::kDefinition},
    {"CREATE INDEX", Kind::kDefinition},
    {"CREATE UNIQUE INDEX", Kind::kDefinition},
    {"DROP TABLE", Kind::kDefinition},
    {"DROP INDEX", Kind::kDefinition},
    {"TRUNCATE TABLE", Kind::kDefinition},
    {"ALTER TABLE", Kind::kDefinition},
};

// Functions and expressions that every kind of statement may hold.
constexpr Rule kRules[] = {
    {"COUNT ( ROWID )", "count(*)"},
    {"SUBSTR (", "oracle.substr("},
    {"SUBSTRB (", "oracle.substrb("},
    {"MOD (", "oracle.mod("},
    {"NVL (", "coalesce("},
    {"RTRIM (", "oracle.rtrim("},
    {"LTRIM (", "oracle.ltrim("},
    {"REGEXP_LIKE (", "oracle.regexp_like("},
    {"HEXTORAW (", "oracle.hextoraw("},
    {"NUMTODSINTERVAL (", "oracle.numtodsinterval("},
    {"TRUNC (", "oracle.trunc("},
    {"TO_DATE (", "oracle.to_date("},
    {"LENGTH (", "oracle.length("},
    {"EMPTY_BLOB ( )", "'\\x'::bytea"},
    {"SYSDATE", "localtimestamp(0)"},
    {"INTERVAL ' DAY ( # ) TO SECOND", "oracle.day_to_second(%1)"},
    {"AS NCHAR ( # )", "AS char(%1)"},
    {"AS CHAR ( # )", "AS char(%1)"},
    {"AS NVARCHAR2 ( # )", "AS varchar(%1)"},
    {"AS VARCHAR2 ( # )", "AS varchar(%1)"},
    {"AS VARCHAR ( # )", "AS varchar(%1)"},
    {"AS DATE", "AS timestamp(0)"},
    {"AS TIMESTAMP", "AS timestamptz"},
    {"TIMESTAMP '", "CAST(%1 AS timestamptz)"},
    {"AS NUMBER", "AS numeric"},
    {"N '", "%1"},
};

// The types of columns, and what a table definition holds beside them.
constexpr Rule kDefinitionRules[] = {
    {"NUMBER ( # , # )", "numeric(%1,%2)"},
    {"NUMBER ( # )", "numeric(%1)"},
    {"NUMBER", "numeric"},
    {"VARCHAR2 ( # )", "varchar(%1) COLLATE \"C\""},
    {"NVARCHAR2 ( # )", "varchar(%1) COLLATE \"C\""},
    {"CHAR ( # )", "char(%1) COLLATE \"C\""},
    {"NCHAR ( # )", "char(%1) COLLATE \"C\""},
    {"DATE", "timestamp(0)"},
    {"RAW ( # )", "bytea"},
    {"BLOB", "bytea"},
    {"MONITORING", ""},
    {"NOMONITORING", ""},
};

using TokenSpan = std::span<const Token>;

bool is(const Token& token, std::string_view word) {
    return token.kind != TokenKind::kTranslated && equal_ignoring_case(token.text, word);
}

Token translated(std::string text, int depth = 0) {
    return {TokenKind::kTranslated, std::move(text), depth};
}

/// Where the pattern matches at `depth` in [from, to), or `to`.
size_t find_at(const Tokens& tokens, size_t from, size_t to, std::string_view pattern, int depth) {
    for (size_t at = from; at < to; ++at) {
        if (tokens[at].depth == depth && begins_with(TokenSpan(tokens).subspan(at, to - at), pattern)) return at;
    }
    return to;
}

/// The parenthesis that closes the one at `open`.
size_t closing(const Tokens& tokens, size_t open) {
    const int depth = tokens[open].depth;
    for (size_t at = open + 1; at < tokens.size(); ++at) {
        if (tokens[at].depth == depth && tokens[at].text == ")") return at;
    }
    return tokens.size();
}

Tokens slice(const Tokens& tokens, size_t from, size_t to) {
    return Tokens(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.begin() + static_cast<std::ptrdiff_t>(to));
}

void append(Tokens& to, const Tokens& tokens) {
    to.insert(to.end(), tokens.begin(), tokens.end());
}

/// The parts of [from, to) between the separators at `depth`.
std::vector<Tokens> split_at(const Tokens& tokens, size_t from, size_t to, std::string_view separator, int depth) {
    std::vector<Tokens> parts(1);
    bool between = false;  // an AND of BETWEEN ... AND ... separates nothing
    for (size_t at = from; at < to; ++at) {
        const Token& token = tokens[at];
        if (token.depth == depth && is(token, "BETWEEN")) between = true;
        if (token.depth == depth && is(token, separator) && !(separator == "AND" && std::exchange(between, false))) {
            parts.emplace_back();
        } else {
            parts.back().push_back(token);
        }
    }
    return parts;
}

Tokens joined(const std::vector<Tokens>& parts, std::string_view separator) {
    Tokens tokens;
    for (const Tokens& part : parts) {
        if (!tokens.empty()) tokens.push_back(translated(std::string(separator)));
        append(tokens, part);
    }
    return tokens;
}

bool is_comparison(const Token& token) {
    constexpr std::string_view kComparisons[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
    return token.kind == TokenKind::kSymbol && std::ranges::find(kComparisons, token.text) != std::end(kComparisons);
}

/// Whether the marker at `at` is compared with a text literal or another marker, or sought in a list that begins
/// with one, where it has no column's type to take.
bool compared_without_column(const Tokens& tokens, size_t at) {
    const auto typeless = [&](size_t other) {
        return other < tokens.size() && (tokens[other].kind == TokenKind::kMarker ||
                                         (tokens[other].kind == TokenKind::kString && tokens[other].text != "''"));
    };
    size_t in = at + 1;
    if (in < tokens.size() && is(tokens[in], "NOT")) ++in;
    if (in + 2 < tokens.size() && is(tokens[in], "IN") && tokens[in + 1].text == "(" && typeless(in + 2)) return true;
    return (at >= 2 && is_comparison(tokens[at - 1]) && typeless(at - 2)) ||
           (at + 2 < tokens.size() && is_comparison(tokens[at + 1]) && typeless(at + 2));
}

/// Markers become $1, $2, ... in their order: a name that stands twice is one value, but the server may take it in
/// two types. One that only IS NULL tests has no type to take, and is taken as a text. Names with # are quoted; '' is
/// NULL.
void number_markers(Tokens& tokens, Translation& translation) {
    for (size_t at = 0; at < tokens.size(); ++at) {
        Token& token = tokens[at];
        if (token.kind == TokenKind::kMarker) {
            translation.markers.push_back(to_upper(token.text.substr(1)));
            translation.compared.push_back(compared_without_column(tokens, at));
            token.text = formatted("$%zu", translation.markers.size());
            if (at + 1 < tokens.size() && is(tokens[at + 1], "IS")) token.text += "::text";
        } else if (token.kind == TokenKind::kWord && token.text.find('#') != std::string::npos) {
            token = translated('"' + to_lower(token.text) + '"', token.depth);
        } else if (token.kind == TokenKind::kString && token.text == "''") {
            token = translated("NULL", token.depth);
        }
    }
}

/// The operands of a TRIM: the text that it trims, behind FROM or alone, keeps a CHAR's blanks, which only a trim of
/// blanks takes away.
Tokens trim_operands(const Tokens& tokens, int depth) {
    const size_t from = find_at(tokens, 0, tokens.size(), "FROM", depth);
    const size_t text = from == tokens.size() ? 0 : from + 1;
    Tokens result = slice(tokens, 0, text);
    result.push_back(translated("concat(", depth));
    append(result, slice(tokens, text, tokens.size()));
    result.push_back(translated(")", depth));
    return result;
}

/// TRIM gives NULL where it leaves nothing, as every text that is empty is NULL.
Tokens with_null_trims(const Tokens& tokens) {
    Tokens result;
    for (size_t at = 0; at < tokens.size(); ++at) {
        if (!is(tokens[at], "TRIM") || at + 1 >= tokens.size() || tokens[at + 1].text != "(" ||
            (at > 0 && tokens[at - 1].text == ".")) {
            result.push_back(tokens[at]);
            continue;
        }
        const size_t end = closing(tokens, at + 1);
        if (end == tokens.size()) return tokens;
        result.push_back(translated("NULLIF(", tokens[at].depth));
        result.push_back(tokens[at]);
        result.push_back(tokens[at + 1]);
        append(result, trim_operands(with_null_trims(slice(tokens, at + 2, end)), tokens[at + 1].depth + 1));
        result.push_back(tokens[end]);
        result.push_back(translated(", '')", tokens[at].depth));
        at = end;
    }
    return result;
}

/// The range of a statement's WHERE clause at the outermost level, up to the first clause behind it.
struct Clause {
    size_t keyword, begin, end;
};

std::optional<Clause> where_clause(const Tokens& tokens) {
    const size_t where = find_at(tokens, 0, tokens.size(), "WHERE", 0);
    if (where == tokens.size()) return std::nullopt;
    size_t end = tokens.size();
    for (const std::string_view behind : {"GROUP BY", "HAVING", "ORDER BY", "FOR UPDATE", "UNION", "MINUS"}) {
        end = std::min(end, find_at(tokens, where, tokens.size(), behind, 0));
    }
    return Clause{where, where + 1, end};
}

/// The number of rows of a condition ROWNUM <= n, ROWNUM < n or ROWNUM = 1.
std::optional<int32_t> rownum_limit(const Tokens& condition) {
    if (condition.size() != 3 || !is(condition[0], "ROWNUM") || condition[2].kind != TokenKind::kNumber) {
        return std::nullopt;
    }
    const auto number = parse_integer<int32_t>(condition[2].text);
    if (!number || *number < 0 || *number >= kMostRowsLimited) return std::nullopt;
    const std::string& comparison = condition[1].text;
    if (comparison == "<=") return *number;
    if (comparison == "<") return std::max(*number - 1, 0);
    if (comparison == "=" && *number == 1) return 1;
    return std::nullopt;
}

/// Takes a ROWNUM condition out of the outermost conjunction of the WHERE clause.
std::optional<int32_t> take_rownum(Tokens& tokens) {
    const auto where = where_clause(tokens);
    if (!where || find_at(tokens, where->begin, where->end, "OR", 0) != where->end) return std::nullopt;
    std::vector<Tokens> conditions = split_at(tokens, where->begin, where->end, "AND", 0);
    const auto found = std::ranges::find_if(conditions, [](const Tokens& c) { return rownum_limit(c).has_value(); });
    if (found == conditions.end()) return std::nullopt;
    const int32_t limit = *rownum_limit(*found);
    conditions.erase(found);

    Tokens rewritten = slice(tokens, 0, where->keyword);
    if (!conditions.empty()) {
        rewritten.push_back(tokens[where->keyword]);
        append(rewritten, joined(conditions, "AND"));
    }
    append(rewritten, slice(tokens, where->end, tokens.size()));
    tokens = std::move(rewritten);
    return limit;
}

/// One table of a FROM list: the owner's and the table's name, and the alias.
struct TableReference {
    Tokens tokens;
    std::string alias;
};

std::optional<TableReference> table_reference(const Tokens& item) {
    // A derived table: ( query ) alias.
    if (item.size() >= 3 && item.front().text == "(" && closing(item, 0) == item.size() - 2 &&
        item.back().kind == TokenKind::kWord) {
        return TableReference{item, item.back().text};
    }
    const auto words = [&](std::string_view pattern) {
        return item.size() == static_cast<size_t>(std::ranges::count(pattern, ' ') + 1) && begins_with(item, pattern);
    };
    if (words("_ . _ _")) return TableReference{item, item[3].text};
    if (words("_ . _")) return TableReference{item, item[2].text};
    if (words("_ _")) return TableReference{item, item[1].text};
    if (words("_")) return TableReference{item, item[0].text};
    return std::nullopt;
}

/// A join written a.x = b.y (+) is a LEFT JOIN of b, with each condition that marks b as its ON clause. The tables
/// that are joined so follow the others.
void with_left_joins(Tokens& tokens) {
    const size_t from = find_at(tokens, 0, tokens.size(), "FROM", 0);
    const auto where = where_clause(tokens);
    if (from == tokens.size() || !where || find_at(tokens, where->begin, where->end, "( + )", 0) == where->end ||
        find_at(tokens, where->begin, where->end, "OR", 0) != where->end) {
        return;
    }
    std::vector<TableReference> tables;
    for (const Tokens& item : split_at(tokens, from + 1, where->keyword, ",", 0)) {
        auto reference = table_reference(item);
        if (!reference) return;
        tables.push_back(std::move(*reference));
    }

    std::vector<Tokens> conditions;
    std::vector<std::vector<Tokens>> joins(tables.size());
    for (Tokens& condition : split_at(tokens, where->begin, where->end, "AND", 0)) {
        const size_t mark = find_at(condition, 0, condition.size(), "( + )", 0);
        if (mark == condition.size()) {
            conditions.push_back(std::move(condition));
            continue;
        }
        if (mark < 3 || condition[mark - 2].text != ".") return;
        const std::string& alias = condition[mark - 3].text;
        const auto table =
            std::ranges::find_if(tables, [&](const auto& t) { return equal_ignoring_case(t.alias, alias); });
        if (table == tables.end()) return;
        condition.erase(condition.begin() + static_cast<std::ptrdiff_t>(mark),
                        condition.begin() + static_cast<std::ptrdiff_t>(mark + 3));
        if (find_at(condition, 0, condition.size(), "( + )", 0) != condition.size()) return;
        joins[table - tables.begin()].push_back(std::move(condition));
    }

    Tokens rewritten = slice(tokens, 0, from + 1);
    bool first = true;
    for (size_t i = 0; i < tables.size(); ++i) {
        if (!joins[i].empty()) continue;
        if (!std::exchange(first, false)) rewritten.push_back(translated(","));
        append(rewritten, tables[i].tokens);
    }
    if (first) return;  // every table is joined to another
    for (size_t i = 0; i < tables.size(); ++i) {
        if (joins[i].empty()) continue;
        rewritten.push_back(translated("LEFT JOIN"));
        append(rewritten, tables[i].tokens);
        rewritten.push_back(translated("ON ("));
        append(rewritten, joined(joins[i], "AND"));
        rewritten.push_back(translated(")"));
    }
    if (!conditions.empty()) {
        rewritten.push_back(tokens[where->keyword]);
        append(rewritten, joined(conditions, "AND"));
    }
    append(rewritten, slice(tokens, where->end, tokens.size()));
    tokens = std::move(rewritten);
}

/// WAIT n is the time that the statement waits for a lock; NOWAIT stays for PostgreSQL.
bool take_wait(Tokens& tokens, Translation& translation) {
    const size_t wait = find_at(tokens, 0, tokens.size(), "WAIT #", 0);
    if (wait == tokens.size()) return true;
    const auto seconds = parse_integer<int32_t>(tokens[wait + 1].text);
    if (!seconds || *seconds < 0 || wait + 2 != tokens.size()) return false;
    translation.lock_wait = *seconds;
    tokens.resize(wait);
    return true;
}

/// FOR UPDATE [OF columns] [NOWAIT | WAIT n] locks the rows of every table that the query reads. The clause is taken
/// off the query, into `locking`.
bool take_locking(Tokens& tokens, Translation& translation, std::string& locking) {
    const size_t lock = find_at(tokens, 0, tokens.size(), "FOR UPDATE", 0);
    if (lock == tokens.size()) return true;
    translation.locks = true;
    Tokens clause = slice(tokens, lock, tokens.size());
    tokens.resize(lock);
    if (!take_wait(clause, translation)) return false;
    const bool nowait = !clause.empty() && is(clause.back(), "NOWAIT");
    translation.no_wait = nowait;
    if (clause.size() > 2 + size_t{nowait} && !is(clause[2], "OF")) return false;
    locking = nowait ? "FOR UPDATE NOWAIT" : "FOR UPDATE";
    return true;
}

/// A query of one table can give LOB locators, which write the value back to its row.
void note_single_table(const Tokens& tokens, Translation& translation) {
    const size_t from = find_at(tokens, 0, tokens.size(), "FROM", 0);
    if (from == tokens.size() || begins_with(tokens, "SELECT DISTINCT")) return;
    const auto ends_tables = [](const Token& token) {
        if (token.depth != 0) return false;
        if (token.kind == TokenKind::kTranslated)
            return token.text.starts_with("LIMIT") || token.text.starts_with("FOR");
        return is(token, "WHERE") || is(token, "GROUP") || is(token, "ORDER") || is(token, "UNION");
    };
    const size_t end =
        std::find_if(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end(), ends_tables) - tokens.begin();
    const auto items = split_at(tokens, from + 1, end, ",", 0);
    const auto table = items.size() == 1 ? table_reference(items.front()) : std::nullopt;
    if (!table || find_at(tokens, 0, tokens.size(), "GROUP BY", 0) != tokens.size()) return;
    translation.table = to_text(table->tokens);
    for (const Tokens& column : split_at(tokens, 1, from, ",", 0)) translation.columns.push_back(to_text(column));
    Tokens with_ids = tokens;
    with_ids.insert(with_ids.begin() + 1, translated("ctid ,"));
    translation.with_row_ids = to_text(with_ids);
}

/// PostgreSQL locks no row of an outer join's optional side, which Oracle leaves as it is: the lock names the tables
/// of the other rows, by their aliases.
std::string locking_of_joins(const Tokens& tokens, std::string locking) {
    const auto is_any = [](const Token& token, std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&](std::string_view word) {
            return token.kind == TokenKind::kTranslated ? token.text.starts_with(word) : is(token, word);
        });
    };
    std::vector<std::string> aliases;
    bool joined = false;
    size_t at = find_at(tokens, 0, tokens.size(), "FROM", 0) + 1;
    for (bool optional = false; at < tokens.size();) {
        // A reference: a query in parentheses, or a name, and then its alias.
        std::string alias;
        const bool derived = tokens[at].text == "(";  // whose rows cannot be locked
        if (derived) at = closing(tokens, at) + 1;
        for (; at < tokens.size() && tokens[at].depth == 0 &&
               !is_any(tokens[at], {",", "LEFT", "JOIN", "INNER", "ON", "WHERE", "GROUP", "ORDER", "LIMIT"});
             ++at) {
            if (tokens[at].kind == TokenKind::kWord) alias = tokens[at].text;
        }
        if (!optional && !derived && !alias.empty()) aliases.push_back(alias);
        // Up to the next reference.
        for (; at < tokens.size() && !(tokens[at].depth == 0 && is_any(tokens[at], {",", "LEFT", "JOIN", "INNER"}));
             ++at) {
            if (tokens[at].depth == 0 && is_any(tokens[at], {"WHERE", "GROUP", "ORDER", "LIMIT"}))
                at = tokens.size() - 1;
        }
        if (at >= tokens.size()) break;
        optional = is_any(tokens[at], {"LEFT"});
        joined |= optional;
        while (at < tokens.size() && is_any(tokens[at], {",", "LEFT", "OUTER", "JOIN", "INNER"})) ++at;
    }
    return joined && !aliases.empty()
               ? locking.insert(std::string_view("FOR UPDATE").size(), " OF " + join(aliases, ","))
               : locking;
}

bool translate_query(Tokens& tokens, Translation& translation) {
    std::string locking;
    if (!take_locking(tokens, translation, locking)) return false;
    const auto limit = take_rownum(tokens);
    with_left_joins(tokens);
    // A mark that no LEFT JOIN took, in a subquery or beside no other table, is no SQL of PostgreSQL's.
    for (size_t at = 0; at < tokens.size(); ++at) {
        if (begins_with(TokenSpan(tokens).subspan(at), "( + )")) return false;
    }
    if (!locking.empty()) locking = locking_of_joins(tokens, std::move(locking));
    if (limit) tokens.push_back(translated(formatted("LIMIT %d", *limit)));
    if (!locking.empty()) tokens.push_back(translated(locking));
    return true;
}

/// A change of at most n rows changes those of the first n that its condition finds.
void translate_change(Tokens& tokens) {
    const bool update = is(tokens.front(), "UPDATE");
    const size_t name = update ? 1 : tokens.size() > 1 && is(tokens[1], "FROM") ? 2 : 1;
    const size_t name_end = begins_with(TokenSpan(tokens).subspan(name), "_ . _") ? name + 3 : name + 1;
    const auto limit = take_rownum(tokens);
    if (!limit || name_end > tokens.size()) return;
    const auto where = where_clause(tokens);
    Tokens rewritten = slice(tokens, 0, where ? where->keyword : tokens.size());
    const Tokens rows = {translated("WHERE ctid = ANY (ARRAY(SELECT ctid FROM")};
    append(rewritten, rows);
    append(rewritten, slice(tokens, name, name_end));
    if (where) append(rewritten, slice(tokens, where->keyword, where->end));
    append(rewritten, {translated(formatted("LIMIT %d))", *limit))});
    tokens = std::move(rewritten);
}

bool translate_lock(Tokens& tokens, Translation& translation) {
    if (!take_wait(tokens, translation)) return false;
    const size_t in = find_at(tokens, 0, tokens.size(), "IN", 0);
    return in < tokens.size() && find_at(tokens, in, tokens.size(), "MODE", 0) < tokens.size();
}

/// The index of a column may be sorted as binary only.
bool with_binary_sorts(Tokens& tokens, Translation& translation) {
    for (size_t at = 0; (at = find_at(tokens, at, tokens.size(), "NLSSORT ( _ , ' )", 1)) < tokens.size();) {
        const std::string& sort = tokens[at + 4].text;
        if (!equal_ignoring_case(sort, "'NLS_SORT=BINARY'")) {
            translation.refused = kBadNlsSetting;
            return false;
        }
        const Token column = tokens[at + 2];
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at),
                     tokens.begin() + static_cast<std::ptrdiff_t>(at + 6));
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), column);
    }
    return true;
}

/// Storage clauses follow the list of a table's columns or of an index's keys, and may hold sizes such as 64K, which
/// are no tokens: the text is cut behind that list.
std::string_view without_storage(std::string_view definition) {
    int depth = 0;
    for (size_t at = 0; at < definition.size(); ++at) {
        const char c = definition[at];
        if (c == '\'') {
            const size_t end = definition.find('\'', at + 1);
            if (end == definition.npos) return definition;
            at = end;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return definition.substr(0, at + 1);
        }
    }
    return definition;
}

Tokens definition_types(const Tokens& tokens) {
    return rewrite(tokens, kDefinitionRules);
}

/// ALTER TABLE t ADD (...) MODIFY (...) DROP (...), each list of columns, becomes one ALTER TABLE of actions.
bool translate_alter(Tokens& tokens) {
    const size_t name_end = begins_with(TokenSpan(tokens).subspan(2), "_ . _") ? 5 : 3;
    if (name_end > tokens.size()) return false;
    std::vector<Tokens> actions;
    for (size_t at = name_end; at < tokens.size();) {
        const Token& keyword = tokens[at];
        if (at + 1 >= tokens.size() || tokens[at + 1].text != "(") return false;
        const size_t end = closing(tokens, at + 1);
        if (end == tokens.size()) return false;
        for (Tokens item : split_at(tokens, at + 2, end, ",", 1)) {
            if (item.empty() || item.front().kind != TokenKind::kWord) return false;
            const Token column = item.front();
            const Tokens rest = slice(item, 1, item.size());
            Tokens action;
            if (is(keyword, "ADD")) {
                action = {translated("ADD COLUMN"), column};
                append(action, definition_types(rest));
            } else if (is(keyword, "DROP") && rest.empty()) {
                action = {translated("DROP COLUMN"), column};
            } else if (is(keyword, "MODIFY") && begins_with(rest, "DEFAULT NULL") && rest.size() == 2) {
                action = {translated("ALTER COLUMN"), column, translated("DROP DEFAULT")};
            } else if (is(keyword, "MODIFY") && !rest.empty() && is(rest.front(), "DEFAULT")) {
                action = {translated("ALTER COLUMN"), column, translated("SET")};
                append(action, rest);
            } else if (is(keyword, "MODIFY") && !rest.empty()) {
                action = {translated("ALTER COLUMN"), column, translated("TYPE")};
                append(action, definition_types(rest));
            } else {
                return false;
            }
            actions.push_back(std::move(action));
        }
        at = end + 1;
    }
    if (actions.empty()) return false;
    Tokens rewritten = slice(tokens, 0, name_end);
    append(rewritten, joined(actions, ","));
    tokens = std::move(rewritten);
    return true;
}

bool translate_definition(Tokens& tokens, Translation& translation) {
    if (begins_with(tokens, "CREATE TABLE")) {
        tokens = definition_types(tokens);
    } else if (begins_with(tokens, "CREATE")) {
        if (!with_binary_sorts(tokens, translation)) return false;
    } else if (begins_with(tokens, "DROP TABLE")) {
        const size_t end = begins_with(TokenSpan(tokens).subspan(2), "_ . _") ? 5 : 3;
        if (tokens.size() > end && !(tokens.size() == end + 1 && is(tokens[end], "PURGE"))) return false;
        tokens.resize(std::min(end, tokens.size()));
    } else if (begins_with(tokens, "ALTER TABLE")) {
        return translate_alter(tokens);
    }
    return true;
}

/// Comments are refused, but for hints, which are dropped. Nothing for a text with another comment.
std::optional<std::string> without_hints(std::string_view sql) {
    std::string text;
    for (size_t at = 0; at < sql.size();) {
        if (sql[at] == '\'') {
            const size_t end = sql.find('\'', at + 1);
            if (end == sql.npos) return std::nullopt;
            text.append(sql.substr(at, end + 1 - at));
            at = end + 1;
        } else if (sql.substr(at).starts_with("/*+")) {
            const size_t end = sql.find("*/", at + 3);
            if (end == sql.npos) return std::nullopt;
            text += ' ';
            at = end + 2;
        } else if (sql.substr(at).starts_with("/*") || sql.substr(at).starts_with("--")) {
            return std::nullopt;
        } else {
            text += sql[at++];
        }
    }
    return text;
}

bool is_plain_word(std::string_view text) {
    return !text.empty() && is_letter(text.front()) &&
           std::ranges::all_of(text, [](char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '$'; });
}

/// ALTER SESSION SET name = value, for the settings that the driver makes. Each is kept as oracle.name.
Translation translate_setting(std::string_view rest) {
    Translation translation{.kind = Kind::kSetting};
    const size_t equals = rest.find('=');
    std::string name = to_upper(trim(trim(rest.substr(0, equals)), "\""));
    const std::string value = to_upper(trim(equals == rest.npos ? "" : rest.substr(equals + 1)));
    constexpr std::string_view kKnown[] = {"SQL_TRACE", "NLS_SORT", "NLS_COMP", "QUERY_REWRITE_ENABLED",
                                           "_REPLACE_VIRTUAL_COLUMNS"};
    if (std::ranges::find(kKnown, name) == std::end(kKnown) || !is_plain_word(value)) {
        translation.refused = kInvalidSessionOption;
        return translation;
    }
    if ((name == "NLS_SORT" && value != "BINARY") ||
        (name == "NLS_COMP" && value != "BINARY" && value != "ANSI" && value != "LINGUISTIC")) {
        translation.refused = kBadNlsSetting;
        return translation;
    }
    translation.sql = formatted("SET oracle.%s = '%s'", to_lower(name).c_str(), value.c_str());
    return translation;
}

/// BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname=>'o',tabname=>'t',...); END; of plain names only.
Translation translate_statistics(std::string_view call) {
    Translation translation{.kind = Kind::kDefinition};
    const size_t open = call.find('('), close = call.rfind(')');
    const std::string_view tail = close == call.npos ? "" : trim(call.substr(close + 1));
    if (open == call.npos || close < open || !equal_ignoring_case(replace_all(tail, " ", ""), ";END;")) {
        translation.refused = kInvalidStatement;
        return translation;
    }
    std::string owner, table;
    for (std::string_view argument : split(call.substr(open + 1, close - open - 1), ',')) {
        const size_t arrow = argument.find("=>");
        if (arrow == argument.npos) continue;
        const std::string name = to_lower(trim(argument.substr(0, arrow)));
        const std::string_view value = trim(trim(argument.substr(arrow + 2)), "'");
        if (name == "ownname") owner = value;
        if (name == "tabname") table = value;
    }
    if (!is_plain_word(owner) || !is_plain_word(table)) {
        translation.refused = kInvalidStatement;
        return translation;
    }
    translation.sql = "ANALYZE " + owner + "." + table;
    return translation;
}

/// A read that locks its rows or counts them with ROWNUM is run each time; so is any other but one that asks for the
/// rows behind a row of one table.
std::vector<int> markers_behind(const Tokens& tokens) {
    call_level::TokenSpan select = tokens;
    if (call_level::has(select, "FOR UPDATE") || call_level::has_anywhere(select, "ROWNUM") ||
        call_level::has(select, "MINUS") || call_level::has(select, "INTERSECT")) {
        return {};
    }
    const auto order = call_level::positions(call_level::cut_from(select, "ORDER BY"));
    if (!order || !call_level::reads_one_table(select)) return {};
    return call_level::markers_behind_a_row(select, *order);
}

/// A query of Oracle's gives its rows as they were when it ran; its pages hold eight blocks of DB2's client, so that
/// few of its rows are read much later than that.
constexpr int64_t kPageBytes = 262144;

/// A read that counts its rows with ROWNUM has a limit, and one of MINUS or INTERSECT reads two tables. Only a read
/// that begins at a key, as the driver's scans do, is run again from the key of one of its rows; any other is sent
/// once, so that the server sorts it once and its rows are those of its start.
std::optional<postgres::Query> paged_query(const Tokens& tokens) {
    call_level::TokenSpan select = tokens;
    if (call_level::has_anywhere(select, "ROWNUM") || call_level::has(select, "MINUS") ||
        call_level::has(select, "INTERSECT")) {
        return std::nullopt;
    }
    const auto order = call_level::positions(call_level::cut_from(select, "ORDER BY"));
    if (!order || order->empty() || !call_level::reads_one_table(select)) return std::nullopt;
    if (!std::ranges::all_of(*order, [&](int position) { return (position > 0) == (order->front() > 0); }))
        return std::nullopt;
    return postgres::Query{.sql = to_text(select),
                           .order = *order,
                           .may_be_paged = true,
                           .resumable = call_level::starts_from_a_key(select, order->front()),
                           .made_whole = call_level::is_made_whole(select),
                           .nests = call_level::has_anywhere(select.subspan(1), "SELECT"),
                           .page_bytes = kPageBytes};
}

Translation refusal(int32_t code = kInvalidStatement) {
    return {.refused = code};
}

}  // namespace

Translation translate(std::string_view sql) {
    // The administration's statements are read whole: a password in quotes may hold what looks like a comment.
    bool refused = false;
    if (auto administration = parse_administration(trim(sql), refused)) {
        return {.kind = Kind::kAdminister, .administration = std::make_shared<const Administration>(*administration)};
    }
    if (refused) return refusal();
    const auto text = without_hints(sql);
    if (!text) return refusal();
    std::string_view statement = trim(*text);
    if (starts_with_ignoring_case(statement, "CREATE ")) statement = without_storage(statement);
    if (starts_with_ignoring_case(statement, "BEGIN DBMS_STATS.GATHER_TABLE_STATS")) {
        return translate_statistics(statement);
    }
    if (starts_with_ignoring_case(statement, "ALTER SESSION SET ")) {
        return translate_setting(statement.substr(std::string_view("ALTER SESSION SET ").size()));
    }

    auto tokens = postgres::tokenize(statement, kOracleLexicon);
    if (!tokens || tokens->empty()) return refusal();
    const auto* known =
        std::ranges::find_if(kStatements, [&](const auto& known) { return begins_with(*tokens, known.first); });
    if (known == std::end(kStatements)) return refusal();

    Translation translation{.kind = known->second};
    number_markers(*tokens, translation);
    if (translation.kind == Kind::kQuery) translation.markers_behind = markers_behind(*tokens);
    bool understood = true;
    switch (translation.kind) {
        case Kind::kQuery: understood = translate_query(*tokens, translation); break;
        case Kind::kChange:
            if (!begins_with(*tokens, "INSERT")) translate_change(*tokens);
            break;
        case Kind::kLock: understood = translate_lock(*tokens, translation); break;
        case Kind::kDefinition: understood = translate_definition(*tokens, translation); break;
        default: break;
    }
    if (!understood) return refusal(translation.refused ? translation.refused : kInvalidStatement);

    *tokens = with_null_trims(rewrite(*tokens, kRules));
    if (translation.kind == Kind::kQuery) note_single_table(*tokens, translation);
    translation.sql = to_text(*tokens);
    if (translation.kind == Kind::kQuery && !translation.locks) translation.paged = paged_query(*tokens);
    return translation;
}

}  // namespace tarv::ocilib
