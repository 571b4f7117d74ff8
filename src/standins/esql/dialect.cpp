#include "standins/esql/dialect.h"

#include <algorithm>
#include <array>

#include "standins/call_level/implied_bound.h"
#include "standins/call_level/query_shape.h"
#include "standins/call_level/rows_behind.h"
#include "standins/esql/authorities.h"
#include "standins/postgres/tokens.h"
#include "util/strings.h"

namespace tarv::esqllib {
namespace {

using postgres::Rule;
using postgres::Token;
using postgres::Tokens;
using Kind = Translation::Kind;
using TokenKind = Token::Kind;

constexpr std::string_view kSymbols[] = {"!=", ":"};
constexpr postgres::Lexicon kLexicon{.symbols = kSymbols, .quoted_names = true};

constexpr std::pair<std::string_view, Kind> kStatements[] = {
    {"SELECT", Kind::kQuery},
    {"INSERT INTO", Kind::kInsert},
    {"UPDATE STATISTICS", Kind::kStatistics},
    {"UPDATE", Kind::kUpdate},
    {"DELETE FROM", Kind::kDelete},
    {"CREATE TABLE", Kind::kCreateTable},
    {"CREATE TEMP TABLE", Kind::kCreateTable},
    {"CREATE INDEX", Kind::kCreateIndex},
    {"CREATE UNIQUE INDEX", Kind::kCreateIndex},
    {"CREATE CLUSTER INDEX", Kind::kCreateIndex},
    {"CREATE UNIQUE CLUSTER INDEX", Kind::kCreateIndex},
    {"DROP TABLE", Kind::kDropTable},
    {"DROP INDEX", Kind::kDropIndex},
    {"ALTER TABLE", Kind::kAlterTable},
    {"LOCK TABLE", Kind::kLockTable},
    {"UNLOCK TABLE", Kind::kNothing},
    {"BEGIN WORK", Kind::kBeginWork},
    {"BEGIN", Kind::kBeginWork},
    {"COMMIT WORK", Kind::kCommitWork},
    {"COMMIT", Kind::kCommitWork},
    {"ROLLBACK WORK", Kind::kRollbackWork},
    {"ROLLBACK", Kind::kRollbackWork},
    {"SET ISOLATION", Kind::kIsolation},
    {"SET LOCK MODE TO", Kind::kLockMode},
    // The stand-in has one account and plans by itself; these change nothing that a caller could see.
    {"SET EXPLAIN", Kind::kNothing},
    {"SET ROLE", Kind::kNothing},
    {"SET OPTIMIZATION", Kind::kNothing},
    {"SET PDQPRIORITY", Kind::kNothing},
    {"GRANT", Kind::kAuthority},
    {"REVOKE", Kind::kAuthority},
    {"CREATE ROLE", Kind::kAuthority},
    {"DROP ROLE", Kind::kAuthority},
};

constexpr std::pair<std::string_view, Isolation> kIsolations[] = {
    {"SET ISOLATION TO DIRTY READ", Isolation::kDirtyRead},
    {"SET ISOLATION TO COMMITTED READ", Isolation::kCommittedRead},
    {"SET ISOLATION TO CURSOR STABILITY", Isolation::kCommittedRead},
    {"SET ISOLATION TO REPEATABLE READ", Isolation::kRepeatableRead},
};

constexpr Rule kRules[] = {
    // A table's owner is the database's schema here.
    {"\" . _", "%2"},
    {"\" . \"", "%2"},
    // Types of casts.
    {"AS DATETIME YEAR TO FRACTION ( # )", "AS timestamp(%1)"},
    {"AS DATETIME YEAR TO SECOND", "AS timestamp(0)"},
    {"AS DATETIME YEAR TO DAY", "AS date"},
    {"AS INTERVAL DAY ( # ) TO SECOND", "AS interval"},
    {"AS INTERVAL DAY TO SECOND", "AS interval"},
    {"AS CHAR ( # )", "AS bpchar(%1)"},
    {"AS NCHAR ( # )", "AS bpchar(%1)"},
    {"AS INT )", "AS integer )"},
    {"AS SMALLFLOAT", "AS real"},
    {"AS FLOAT", "AS float8"},
    // Functions and values.
    {"NVL (", "coalesce("},
    {"CONCAT (", "joined("},
    {"TODAY", "current_date"},
    {"CURRENT YEAR TO SECOND", "localtimestamp(0)"},
    {"CURRENT", "localtimestamp(0)"},
    // A pattern is matched as written; a text literal elsewhere is a padded text, as a CHAR column holds it.
    {"LIKE ' ESCAPE '", "LIKE %1 ESCAPE %2"},
    {"LIKE '", "LIKE %1"},
    {"'", "stored(%1)"},
};

// The types of columns, and what a table definition holds beside them.
constexpr Rule kDefinitionRules[] = {
    // A date's default is written as Informix reads it, month first.
    {"DATE DEFAULT '", "date DEFAULT %1::date"},
    {"SMALLFLOAT", "real"},
    {"FLOAT", "double precision"},
    {"CHAR ( # )", "bpchar COLLATE \"C\""},
    {"NCHAR ( # )", "bpchar COLLATE \"und-x-icu\""},
    {"DATETIME YEAR TO FRACTION ( # )", "timestamp(%1)"},
    {"DATETIME YEAR TO SECOND", "timestamp(0)"},
    {"INTERVAL DAY ( # ) TO SECOND", "interval"},
    {"BLOB", "public.lo"},
    {"WITH NO LOG", ""},
    {"LOCK MODE _", ""},
    {"EXTENT SIZE #", ""},
    {"NEXT SIZE #", ""},
    {"IN _", ""},
    {"CLUSTER INDEX", "INDEX"},
};

bool is_word(const Token& token, std::string_view word) {
    return token.kind == TokenKind::kWord && equal_ignoring_case(token.text, word);
}

/// The index of the ")" that closes the "(" at `open`, or the number of tokens.
size_t closing(const Tokens& tokens, size_t open) {
    size_t at = open + 1;
    while (at < tokens.size() && !(tokens[at].text == ")" && tokens[at].depth == tokens[open].depth)) ++at;
    return at;
}

/// Drops comments, hints among them, and one ";" at the end; nothing for a text whose string or comment is not
/// closed, or that holds a second statement.
std::optional<std::string> without_comments(std::string_view sql) {
    std::string text;
    for (size_t at = 0; at < sql.size();) {
        const char c = sql[at];
        if (c == '\'' || c == '"') {
            size_t end = at + 1;
            while (end < sql.size() && !(sql[end] == c && (end + 1 == sql.size() || sql[end + 1] != c))) {
                end += sql[end] == c ? 2 : 1;
            }
            if (end >= sql.size()) return std::nullopt;
            text.append(sql.substr(at, end + 1 - at));
            at = end + 1;
        } else if (c == '{') {
            const size_t end = sql.find('}', at);
            if (end == sql.npos) return std::nullopt;
            text += ' ';
            at = end + 1;
        } else if (sql.substr(at).starts_with("--")) {
            at = std::min(sql.find('\n', at), sql.size());
        } else {
            text += c;
            ++at;
        }
    }
    std::string_view statement = trim(text);
    if (statement.ends_with(';')) statement = trim_right(statement.substr(0, statement.size() - 1));
    return std::string(statement);
}

/// The text of a DATETIME or INTERVAL literal's value, from its tokens.
std::string literal_value(std::span<const Token> tokens) {
    std::string value;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0 && tokens[i].kind == TokenKind::kNumber && tokens[i - 1].kind == TokenKind::kNumber) value += ' ';
        value += tokens[i].text;
    }
    return value;
}

constexpr std::array<std::string_view, 7> kFields = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "FRACTION"};

/// The tokens of a qualifier from `at`, such as DAY(9) TO SECOND; its first and last field.
size_t qualifier_end(const Tokens& tokens, size_t at, std::string& first, std::string& last) {
    while (at < tokens.size()) {
        const Token& token = tokens[at];
        const bool field = std::ranges::any_of(kFields, [&](std::string_view f) { return is_word(token, f); });
        if (field) {
            (first.empty() ? first : last) = to_upper(token.text);
            ++at;
        } else if (is_word(token, "TO")) {
            ++at;
        } else if (token.text == "(" && at + 2 < tokens.size() && tokens[at + 1].kind == TokenKind::kNumber &&
                   tokens[at + 2].text == ")") {
            at += 3;
        } else {
            break;
        }
    }
    if (last.empty()) last = first;
    return at;
}

/// DATETIME (2000-01-01 00:00:00) YEAR TO SECOND and INTERVAL (-1 1:01:01) DAY(9) TO SECOND; the minus of an
/// interval negates all of its fields.
std::optional<Tokens> with_time_literals(Tokens tokens) {
    Tokens result;
    for (size_t at = 0; at < tokens.size(); ++at) {
        const Token& token = tokens[at];
        const bool datetime = is_word(token, "DATETIME"), interval = is_word(token, "INTERVAL");
        if ((!datetime && !interval) || at + 1 == tokens.size() || tokens[at + 1].text != "(") {
            result.push_back(token);
            continue;
        }
        const size_t end = closing(tokens, at + 1);
        if (end == tokens.size()) return std::nullopt;
        std::string value = literal_value(std::span(tokens).subspan(at + 2, end - at - 2));
        std::string first, last;
        const size_t after = qualifier_end(tokens, end + 1, first, last);
        if (first.empty() || value.find('\'') != value.npos) return std::nullopt;
        std::string text;
        if (datetime) {
            text = formatted("CAST('%s' AS %s)", value.c_str(), last == "FRACTION" ? "timestamp" : "timestamp(0)");
        } else {
            const bool negative = value.starts_with('-');
            if (negative) value.erase(0, 1);
            if (first == last) value += ' ' + to_lower(first);
            text = formatted("(%sCAST('%s' AS interval))", negative ? "-" : "", value.c_str());
        }
        result.push_back({TokenKind::kTranslated, text, token.depth});
        at = after - 1;
    }
    return result;
}

/// CAST(CAST(CAST(x AS DATETIME F TO F) AS CHAR(4)) AS INT) takes the field F of x.
Tokens with_field_extracts(Tokens tokens) {
    for (size_t at = 0; at + 6 < tokens.size(); ++at) {
        if (!postgres::begins_with(std::span(tokens).subspan(at), "CAST ( CAST ( CAST (")) continue;
        const size_t inner = closing(tokens, at + 5);
        const std::string_view pattern = "AS DATETIME _ TO _ ) AS CHAR ( # ) ) AS INT )";
        if (inner < 5 || inner + 10 > tokens.size()) continue;
        const size_t tail = inner - 5;
        if (!postgres::begins_with(std::span(tokens).subspan(tail), pattern)) continue;
        const std::string field = to_lower(tokens[tail + 2].text);
        if (!equal_ignoring_case(field, tokens[tail + 4].text)) continue;
        const int depth = tokens[at].depth;
        Tokens replaced(tokens.begin(), tokens.begin() + at);
        replaced.push_back({TokenKind::kTranslated, "CAST(trunc(extract(" + field + " FROM", depth});
        replaced.insert(replaced.end(), tokens.begin() + at + 6, tokens.begin() + tail);
        replaced.push_back({TokenKind::kTranslated, ")) AS integer)", depth});
        replaced.insert(replaced.end(), tokens.begin() + tail + 15, tokens.end());
        tokens = std::move(replaced);
    }
    return tokens;
}

/// table(multiset(q))d is the derived table (q) d.
Tokens with_derived_tables(Tokens tokens) {
    for (size_t at = 0; at + 3 < tokens.size(); ++at) {
        if (!postgres::begins_with(std::span(tokens).subspan(at), "TABLE ( MULTISET (")) continue;
        const size_t inner = closing(tokens, at + 3), outer = closing(tokens, at + 1);
        if (outer != inner + 1 || outer == tokens.size()) continue;
        tokens.erase(tokens.begin() + inner);
        tokens.erase(tokens.begin() + at, tokens.begin() + at + 3);
    }
    return tokens;
}

/// SUBSTRING(s FROM a FOR b) with commas, so that the padded texts' own function takes it.
Tokens with_substrings(Tokens tokens) {
    for (size_t at = 0; at + 1 < tokens.size(); ++at) {
        if (!is_word(tokens[at], "SUBSTRING") || tokens[at + 1].text != "(") continue;
        tokens[at] = {TokenKind::kTranslated, "substring_of", tokens[at].depth};
        const size_t end = closing(tokens, at + 1);
        for (size_t i = at + 2; i < end; ++i) {
            if (tokens[i].depth == tokens[at + 1].depth + 1 &&
                (is_word(tokens[i], "FROM") || is_word(tokens[i], "FOR")))
                tokens[i] = {TokenKind::kTranslated, ",", tokens[i].depth};
        }
    }
    return tokens;
}

/// Of a call `name(... word ...)` that begins at `tokens[at]`: its closing parenthesis, the place of `word` within its
/// own parentheses, and the depth of that place; nothing for any other tokens.
struct CallParts {
    size_t close;
    size_t keyword;
    int inside;
};

std::optional<CallParts> call_with(const Tokens& tokens, size_t at, std::string_view name, std::string_view word) {
    if (!is_word(tokens[at], name) || tokens[at + 1].text != "(") return std::nullopt;
    const size_t end = closing(tokens, at + 1);
    const int inside = tokens[at + 1].depth + 1;
    size_t found = at + 2;
    while (found < end && !(tokens[found].depth == inside && is_word(tokens[found], word))) ++found;
    if (found >= end) return std::nullopt;
    return CallParts{end, found, inside};
}

/// TRIM([LEADING | TRAILING | BOTH] c FROM s) as trimmed(s, c, side), the padded texts' own function: PostgreSQL
/// reads the standard form as its catalogue's trim, which would keep a CHAR's end mark in the text.
Tokens with_trims(Tokens tokens) {
    constexpr std::pair<std::string_view, std::string_view> kSides[] = {
        {"LEADING", "1"}, {"TRAILING", "2"}, {"BOTH", "3"}};
    for (size_t at = 0; at + 1 < tokens.size(); ++at) {
        const std::optional<CallParts> call_parts = call_with(tokens, at, "TRIM", "FROM");
        if (!call_parts) continue;
        const auto [end, from, inside] = *call_parts;
        size_t first = at + 2;
        std::string_view side = "3";
        for (const auto& [word, code] : kSides) {
            if (first < from && is_word(tokens[first], word)) {
                side = code;
                ++first;
            }
        }
        if (first == from) continue;
        Tokens call{{TokenKind::kTranslated, "trimmed", tokens[at].depth}, tokens[at + 1]};
        call.insert(call.end(), tokens.begin() + static_cast<ptrdiff_t>(from) + 1,
                    tokens.begin() + static_cast<ptrdiff_t>(end));
        call.push_back({TokenKind::kTranslated, ",", inside});
        call.insert(call.end(), tokens.begin() + static_cast<ptrdiff_t>(first),
                    tokens.begin() + static_cast<ptrdiff_t>(from));
        call.push_back({TokenKind::kTranslated, ",", inside});
        call.push_back({TokenKind::kTranslated, std::string(side), inside});
        call.push_back(tokens[end]);
        tokens.erase(tokens.begin() + static_cast<ptrdiff_t>(at), tokens.begin() + static_cast<ptrdiff_t>(end) + 1);
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(at), call.begin(), call.end());
    }
    return tokens;
}

/// CAST(s AS number) with the operand as plain_of(s): a CHAR is read by its text, not with the end mark of its padding,
/// and any other operand stays as it is.
Tokens with_number_casts(Tokens tokens) {
    constexpr std::string_view kNumberTypes[] = {"INTEGER",    "INT",  "SMALLINT", "BIGINT",  "INT8",   "FLOAT",
                                                 "SMALLFLOAT", "REAL", "DECIMAL",  "NUMERIC", "DOUBLE", "MONEY"};
    for (size_t at = 0; at + 1 < tokens.size(); ++at) {
        const std::optional<CallParts> call_parts = call_with(tokens, at, "CAST", "AS");
        if (!call_parts) continue;
        const auto [end, as, inside] = *call_parts;
        if (as + 1 >= end || as == at + 2) continue;
        const bool to_number =
            std::ranges::any_of(kNumberTypes, [&](std::string_view type) { return is_word(tokens[as + 1], type); });
        if (!to_number) continue;
        for (size_t i = at + 2; i < as; ++i) ++tokens[i].depth;
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(as), {TokenKind::kSymbol, ")", inside});
        tokens.insert(tokens.begin() + static_cast<ptrdiff_t>(at) + 2,
                      {{TokenKind::kTranslated, "plain_of", inside}, {TokenKind::kSymbol, "(", inside}});
    }
    return tokens;
}

/// A number with a fraction or an exponent is a double, as the host variables read it; PostgreSQL would make it a
/// numeric.
void with_doubles(Tokens& tokens) {
    for (Token& token : tokens) {
        if (token.kind == TokenKind::kNumber && token.text.find_first_of(".eE") != std::string::npos) {
            token = {TokenKind::kTranslated, token.text + "::float8", token.depth};
        }
    }
}

/// Takes SELECT FIRST n and FOR UPDATE off a query, to put them back in PostgreSQL's places.
bool take_query_clauses(Tokens& tokens, Translation& translation, std::string& tail) {
    if (tokens.size() > 2 && is_word(tokens[1], "FIRST") && tokens[2].kind == TokenKind::kNumber) {
        tail = " LIMIT " + tokens[2].text;
        tokens.erase(tokens.begin() + 1, tokens.begin() + 3);
    }
    const size_t update = postgres::find_outermost(tokens, "FOR UPDATE");
    if (update < tokens.size()) {
        translation.locks = true;
        tokens.resize(update);
        tail += " FOR UPDATE";
    } else if (postgres::find_outermost(tokens, "FOR READ ONLY") < tokens.size()) {
        tokens.resize(postgres::find_outermost(tokens, "FOR READ ONLY"));
    }
    const auto grouped = [&](std::string_view pattern) {
        return postgres::find_outermost(tokens, pattern) < tokens.size();
    };
    translation.shareable = !translation.locks && !grouped("GROUP BY") && !grouped("DISTINCT") && !grouped("UNION") &&
                            !grouped("UNIQUE") && std::ranges::none_of(tokens, [](const Token& token) {
                                return is_word(token, "COUNT") || is_word(token, "SUM") || is_word(token, "AVG") ||
                                       is_word(token, "MIN") || is_word(token, "MAX");
                            });
    return true;
}

bool translate_setting(const Tokens& tokens, Translation& translation) {
    if (translation.kind == Kind::kIsolation) {
        std::span<const Token> rest(tokens);
        const auto* level =
            std::ranges::find_if(kIsolations, [&](const auto& i) { return postgres::begins_with(rest, i.first); });
        if (level == std::end(kIsolations)) return false;
        translation.isolation = level->second;
        return true;
    }
    if (postgres::begins_with(tokens, "SET LOCK MODE TO NOT WAIT") && tokens.size() == 6) {
        translation.lock_wait = 1;
    } else if (postgres::begins_with(tokens, "SET LOCK MODE TO WAIT #") && tokens.size() == 6) {
        const auto seconds = parse_integer<int>(tokens[5].text);
        if (!seconds || *seconds > 2'000'000) return false;
        translation.lock_wait = *seconds > 0 ? *seconds * 1000 : 1;  // no time is no wait
    } else if (postgres::begins_with(tokens, "SET LOCK MODE TO WAIT") && tokens.size() == 5) {
        translation.lock_wait = 0;
    } else {
        return false;
    }
    return true;
}

/// UPDATE STATISTICS [LOW | MEDIUM | HIGH] [FOR TABLE t [(columns)]] [DISTRIBUTIONS ONLY] is ANALYZE.
std::optional<std::string> translate_statistics(const Tokens& tokens) {
    size_t at = postgres::find_outermost(tokens, "FOR TABLE");
    if (at == tokens.size()) return "ANALYZE";
    Tokens table(tokens.begin() + at + 2, tokens.end());
    const size_t only = postgres::find_outermost(table, "DISTRIBUTIONS ONLY");
    table.resize(only);
    if (table.empty()) return std::nullopt;
    return "ANALYZE " + postgres::to_text(postgres::rewrite(table, std::span(kRules).first(2)));
}

/// Of a read of one table, `tokens` from its FROM on: the table, and the name that the columns use for it.
std::optional<std::pair<std::string, std::string>> single_table(std::span<const Token> tokens) {
    constexpr std::string_view kEnds[] = {"WHERE", "ORDER", "GROUP", "HAVING", "UNION", "LIMIT"};
    const auto ends = [&](size_t at) {
        return at == tokens.size() ||
               std::ranges::any_of(kEnds, [&](std::string_view end) { return is_word(tokens[at], end); });
    };
    size_t at = 1;
    if (at + 2 < tokens.size() && tokens[at].kind == TokenKind::kName && tokens[at + 1].text == ".") at += 2;
    if (at >= tokens.size() || tokens[at].kind != TokenKind::kWord) return std::nullopt;
    const std::string table = tokens[at].text;
    // The catalogue's views have no rows of their own to lock.
    if (equal_ignoring_case(table, "sysusers") || equal_ignoring_case(table, "systables")) return std::nullopt;
    ++at;
    if (ends(at)) return std::pair(table, table);
    if (tokens[at].kind != TokenKind::kWord || !ends(at + 1)) return std::nullopt;
    return std::pair(table, tokens[at].text);
}

/// A BLOB column's object goes with its row: lo_manage unlinks it when the row is deleted or the value replaced.
void add_object_triggers(const Tokens& tokens, Translation& translation) {
    if (tokens.size() < 4) return;
    const std::string table = tokens[2].kind == TokenKind::kName && tokens.size() > 4 && tokens[3].text == "."
                                  ? tokens[4].text
                                  : tokens[2].text;
    for (size_t at = 1; at < tokens.size(); ++at) {
        if (!is_word(tokens[at], "BLOB") || tokens[at].depth != 1) continue;
        const std::string& column = tokens[at - 1].text;
        translation.after.push_back(
            formatted("CREATE TRIGGER \"%s_%s_object\" BEFORE UPDATE OR DELETE ON %s FOR EACH ROW EXECUTE FUNCTION "
                      "public.lo_manage(%s)",
                      table.c_str(), column.c_str(), table.c_str(), column.c_str()));
    }
}

/// A name as a literal of SQL.
std::string literal(const std::string& name) {
    return "'" + replace_all(name, "'", "''") + "'";
}

/// The name of the table that `at` begins, without its owner.
std::string table_at(const Tokens& tokens, size_t at) {
    if (at + 2 < tokens.size() && tokens[at + 1].text == ".") return tokens[at + 2].text;
    return at < tokens.size() ? tokens[at].text : "";
}

/// ALTER TABLE t MODIFY c type [NOT NULL], or MODIFY ( ... ) of several, is ALTER COLUMN c TYPE type with its NOT NULL
/// and without a default: the column as the statement describes it.
Tokens with_modified_columns(Tokens tokens) {
    const size_t modify = postgres::find_outermost(tokens, "MODIFY");
    if (modify == tokens.size() || modify + 1 == tokens.size()) return tokens;
    const bool listed = tokens[modify + 1].text == "(";
    const size_t end = listed ? closing(tokens, modify + 1) : tokens.size();
    const int depth = listed ? tokens[modify + 1].depth + 1 : tokens[modify].depth;
    std::vector<Tokens> items(1);
    for (size_t at = modify + (listed ? 2 : 1); at < end; ++at) {
        if (tokens[at].text == "," && tokens[at].depth == depth) {
            items.emplace_back();
            continue;
        }
        Token token = tokens[at];
        token.depth -= listed ? 1 : 0;
        items.back().push_back(std::move(token));
    }
    Tokens result(tokens.begin(), tokens.begin() + static_cast<ptrdiff_t>(modify));
    const auto word = [&](const char* text) { result.push_back({TokenKind::kTranslated, text, tokens[modify].depth}); };
    for (Tokens& item : items) {
        if (item.empty()) continue;
        const bool not_null = item.size() > 2 && is_word(item[item.size() - 2], "NOT") && is_word(item.back(), "NULL");
        if (not_null) item.resize(item.size() - 2);
        const Token name = item.front();
        if (&item != &items.front()) word(",");
        word("ALTER COLUMN");
        result.push_back(name);
        word("TYPE");
        result.insert(result.end(), item.begin() + 1, item.end());
        word(",");
        word("ALTER COLUMN");
        result.push_back(name);
        word("DROP DEFAULT");
        if (not_null) {
            word(",");
            word("ALTER COLUMN");
            result.push_back(name);
            word("SET NOT NULL");
        }
    }
    result.insert(result.end(), tokens.begin() + static_cast<ptrdiff_t>(end) + (listed ? 1 : 0), tokens.end());
    return result;
}

/// Of a read of one table in an order of its select list's numbers (`call_level::markers_behind_a_row`).
std::vector<int> markers_behind(std::span<const Token> body) {
    call_level::TokenSpan select = body;
    const auto order = call_level::positions(call_level::cut_from(select, "ORDER BY"));
    if (!order || !call_level::reads_one_table(select)) return {};
    return call_level::markers_behind_a_row(select, *order);
}

/// Of a read of one table without locks or a limit, in one direction of an order by its select list's numbers: the
/// text without its order, which the cursor writes itself. The cursor reads it in pages only when it begins at a key,
/// as the driver's scans do, which open it again behind a row of the page at hand; any other is sent once and sorted
/// once by the server. Nothing for any other read, which is read whole at once faster than through a server cursor.
/// `body` is the read as the statement wrote it, without the row identifiers that `read` may hold.
std::optional<postgres::Query> paged_query(const Tokens& read, const Tokens& body) {
    call_level::TokenSpan select = read, written = body;
    call_level::cut_from(written, "ORDER BY");
    const auto order = call_level::positions(call_level::cut_from(select, "ORDER BY"));
    if (!order || order->empty() || !call_level::reads_one_table(select)) return std::nullopt;
    if (!std::ranges::all_of(*order, [&](int position) { return (position > 0) == (order->front() > 0); }))
        return std::nullopt;
    return postgres::Query{.sql = postgres::to_text(postgres::rewrite(select, kRules)),
                           .order = *order,
                           .may_be_paged = true,
                           .resumable = call_level::starts_from_a_key(written, order->front()),
                           .made_whole = call_level::is_made_whole(select),
                           .nests = call_level::has_anywhere(select.subspan(1), "SELECT")};
}

}  // namespace

std::optional<Translation> translate(std::string_view sql) {
    const auto text = without_comments(sql);
    if (!text) return std::nullopt;
    auto tokens = postgres::tokenize(*text, kLexicon);
    if (!tokens || tokens->empty()) return std::nullopt;
    const auto* known =
        std::ranges::find_if(kStatements, [&](const auto& s) { return postgres::begins_with(*tokens, s.first); });
    if (known == std::end(kStatements)) return std::nullopt;

    Translation translation{
        .kind = known->second,
        .markers = static_cast<size_t>(std::ranges::count(*tokens, TokenKind::kMarker, &Token::kind))};
    switch (translation.kind) {
        case Kind::kBeginWork:
        case Kind::kCommitWork:
        case Kind::kRollbackWork:
            if (tokens->size() > 2) return std::nullopt;
            return translation;
        case Kind::kIsolation:
        case Kind::kLockMode:
            if (!translate_setting(*tokens, translation)) return std::nullopt;
            return translation;
        case Kind::kNothing: return translation;
        case Kind::kAuthority: {
            // A grant of a table's privileges asks for nothing that does not hold here anyway.
            if (postgres::find_outermost(*tokens, "ON") < tokens->size()) {
                translation.kind = Kind::kNothing;
                return translation;
            }
            auto statements = authority_statements(*tokens);
            if (!statements) return std::nullopt;
            translation.sql = std::move(statements->back());
            statements->pop_back();
            translation.before = std::move(*statements);
            return translation;
        }
        case Kind::kStatistics:
            if (auto analyze = translate_statistics(*tokens)) {
                translation.sql = std::move(*analyze);
                return translation;
            }
            return std::nullopt;
        default: break;
    }

    auto timed = with_time_literals(std::move(*tokens));
    if (!timed) return std::nullopt;
    Tokens body =
        with_number_casts(with_trims(with_substrings(with_derived_tables(with_field_extracts(std::move(*timed))))));
    std::string tail;
    if (translation.kind == Kind::kQuery && !take_query_clauses(body, translation, tail)) return std::nullopt;
    if (translation.kind == Kind::kQuery && !translation.locks && tail.empty()) {
        translation.markers_behind = markers_behind(body);
    }
    if (translation.kind == Kind::kCreateTable) add_object_triggers(body, translation);
    if (translation.kind == Kind::kDropTable) {
        translation.before.push_back("SELECT unlink_objects(" + literal(table_at(body, 2)) + ")");
    }
    if (translation.kind == Kind::kAlterTable) {
        body = with_modified_columns(std::move(body));
        const size_t drop = postgres::find_outermost(body, "DROP _");
        if (drop < body.size() && drop + 1 < body.size() && body[drop + 1].kind == TokenKind::kWord) {
            translation.before.push_back("SELECT unlink_objects(" + literal(table_at(body, 2)) + ", " +
                                         literal(body[drop + 1].text) + ")");
        }
    }
    with_doubles(body);
    const bool defines = translation.kind == Kind::kCreateTable || translation.kind == Kind::kCreateIndex ||
                         translation.kind == Kind::kAlterTable;
    if (defines) body = postgres::rewrite(body, kDefinitionRules);
    std::erase_if(body, [](const Token& token) { return token.kind == TokenKind::kTranslated && token.text.empty(); });
    translation.sql = postgres::to_text(postgres::rewrite(body, kRules)) + tail;
    Tokens read = body;
    if (translation.shareable) {
        const size_t from = postgres::find_outermost(body, "FROM");
        if (const auto table = from < body.size() ? single_table(std::span(body).subspan(from)) : std::nullopt) {
            // Behind the other columns, so that an ORDER BY by their numbers still means them.
            translation.table = table->first;
            read.insert(read.begin() + static_cast<ptrdiff_t>(from),
                        {Token{TokenKind::kTranslated, ","}, Token{TokenKind::kTranslated, table->second + ".ctid"}});
            translation.with_row_ids = postgres::to_text(postgres::rewrite(read, kRules)) + tail;
        }
    }
    if (translation.kind == Kind::kQuery && !translation.locks && tail.empty()) {
        translation.query = paged_query(read, body);
    }
    return translation;
}

}  // namespace tarv::esqllib
