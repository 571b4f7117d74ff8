/*
 * Checks that a tokenized SQL statement fits a narrow SQL Server dialect and reports where it
 * first does not; no tree is built. misfit() runs a Reader once over the tokens from statement(),
 * which picks a path by the leading word. The parsing methods share one cursor and one failure
 * position: they move the cursor past what they recognize and return false on failure. Once a
 * position is recorded, take() matches nothing more, so the first failure is the one reported.
 * Conditions and values go through one precedence chain, from expression() down to factor().
 */
#include "standins/sqlserver_odbc/grammar.h"

#include <algorithm>

#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

using call_level::TokenSpan;
using postgres::Token;
using Kind = Token::Kind;

// These names and the text functions below count as calls only where word() sees a "(" behind
// them, so they stay out of kKeywords and can still name a column. COUNT is a keyword with its own
// branch, because it also takes *.
constexpr std::string_view kAggregates[] = {"MIN", "MAX", "SUM", "AVG"};
constexpr std::string_view kTextFunctions[] = {"LTRIM", "RTRIM", "LOWER", "UPPER"};
constexpr std::string_view kComparisons[] = {"=", "<>", "!=", "<", ">", "<=", ">="};
constexpr std::string_view kCastTexts[] = {"CHAR", "NCHAR", "VARCHAR", "NVARCHAR"};
/// The words that end an expression or a name's place, which are never names.
constexpr std::string_view kKeywords[] = {
    "ALL",   "AND",      "AS",    "ASC",    "BETWEEN", "BY",     "CASE",  "CAST",   "COUNT",  "CROSS",  "DELETE",
    "DESC",  "DISTINCT", "ELSE",  "END",    "ESCAPE",  "EXISTS", "FROM",  "FULL",   "GROUP",  "HAVING", "IN",
    "INNER", "INSERT",   "INTO",  "IS",     "JOIN",    "LEFT",   "LIKE",  "NOT",    "NULL",   "ON",     "OR",
    "ORDER", "OUTER",    "RIGHT", "SELECT", "SET",     "THEN",   "UNION", "UPDATE", "VALUES", "WHEN",   "WHERE",
};
/// The parts of a date that DATEPART reads.
constexpr std::string_view kDateParts[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};

template <size_t N>
bool is_one_of(std::string_view word, const std::string_view (&words)[N]) {
    return std::ranges::any_of(words, [&](std::string_view known) { return equal_ignoring_case(word, known); });
}

/// A recursive descent over the tokens that remembers where it first went wrong and then stops.
class Reader {
public:
    explicit Reader(TokenSpan tokens) : tokens_(tokens) {}

    // Gives the index of the first token that does not fit, or nothing if all fit. Where the input
    // ends too early the index equals the number of tokens, so it may not point at a token; empty
    // input gives 0.
    std::optional<size_t> statement() {
        if (is("SELECT")) {
            query();
        } else if (take("INSERT")) {
            insert();
        } else if (take("UPDATE")) {
            update();
        } else if (take("DELETE")) {
            // The result of the chain can be dropped, as with the calls above, because a failure
            // is already held in failed_.
            expect("FROM") && table_name() && optional_where();
        } else {
            fail();
        }
        // Tokens left over are a failure too: SELECT a b stops before b, since an alias needs AS,
        // and gives 2.
        if (!failed_ && at_ < tokens_.size()) fail();
        return failed_;
    }

private:
    const Token* peek(size_t ahead = 0) const { return at_ + ahead < tokens_.size() ? &tokens_[at_ + ahead] : nullptr; }
    // Strings and kName tokens do not match, whatever their text, so a literal 'FROM' is not
    // mistaken for the word. Past the end the answer is false.
    bool is(std::string_view text, size_t ahead = 0) const {
        const Token* token = peek(ahead);
        return token && token->kind != Kind::kString && token->kind != Kind::kName &&
               equal_ignoring_case(token->text, text);
    }
    // False means either that the text is not next or that reading has already failed; callers
    // that treat a word as optional must have checked the steps before it.
    bool take(std::string_view text) {
        if (failed_ || !is(text)) return false;
        ++at_;
        return true;
    }
    // Keeps the earliest position and returns false, so that it can end a condition or a return
    // statement, and a second call further up does no harm.
    bool fail() {
        if (!failed_) failed_ = at_;
        return false;
    }
    bool expect(std::string_view text) { return take(text) || fail(); }
    // Only kWord tokens outside kKeywords qualify. This is what stops the WHERE in dbo.t WHERE
    // from being read as an alias of the table.
    bool is_name(size_t ahead = 0) const {
        const Token* token = peek(ahead);
        return token && token->kind == Kind::kWord && !is_one_of(token->text, kKeywords);
    }
    bool name() {
        if (failed_ || !is_name()) return fail();
        ++at_;
        return true;
    }
    // The dbo prefix is required: a bare table name fails at its first token.
    bool table_name() { return expect("dbo") && expect(".") && name(); }

    /// One or more items, each behind a separator that `separator` takes: a comma where it is not given.
    template <typename Item, typename Separator>
    bool list_of(Item item, Separator separator) {
        // A separator that has been taken demands another item, so a trailing comma fails at the
        // token behind it.
        do {
            if (!item()) return false;
        } while (separator());
        return true;
    }
    template <typename Item>
    bool list_of(Item item) {
        return list_of(item, [&] { return take(","); });
    }

    // ORDER BY is read once, after the last UNION term, and so belongs to the whole union.
    // Subqueries and derived tables come through here as well and may carry one.
    bool query() {
        if (!query_term()) return false;
        while (take("UNION")) {
            take("ALL");
            if (!query_term()) return false;
        }
        if (!take("ORDER")) return true;
        if (!expect("BY")) return false;
        return list_of([&] {
            if (!expression()) return false;
            if (!take("ASC")) take("DESC");
            return true;
        });
    }

    // FROM is optional, so SELECT 1 fits. A bare * does not, because select items are expressions
    // and factor() accepts no such symbol.
    bool query_term() {
        if (!expect("SELECT")) return false;
        if (!take("DISTINCT")) take("ALL");
        if (!list_of([&] { return select_item(); })) return false;
        if (take("FROM") && !list_of([&] { return table_reference(); })) return false;
        if (!optional_where()) return false;
        if (take("GROUP") && (!expect("BY") || !expressions())) return false;
        return !take("HAVING") || expression();
    }

    /// A derived table's query names its columns.
    bool select_item() { return expression() && (!take("AS") || name()); }

    bool optional_where() { return !take("WHERE") || expression(); }

    /// A table and the tables joined to it; the right side of a join may hold joins of its own, whose conditions come
    /// before its own: a JOIN b JOIN c ON b.x=c.x ON a.x=c.x. `joins` counts the joins at this level.
    bool table_reference(int* joins = nullptr) {
        if (!table_primary()) return false;
        for (;;) {
            if (take("CROSS")) {
                if (!expect("JOIN") || !table_primary()) return false;
                if (joins) ++*joins;
                continue;
            }
            // INNER needs nothing further here: all the conditional joins meet at the
            // expect("JOIN") below, and a plain JOIN is only looked at, not taken, so that it is
            // still there.
            if (take("INNER")) {
            } else if (take("LEFT") || take("RIGHT") || take("FULL")) {
                take("OUTER");
            } else if (!is("JOIN")) {
                return true;
            }
            if (!expect("JOIN") || !table_reference() || !expect("ON") || !expression()) return false;
            if (joins) ++*joins;
        }
    }

    /// A table, a join in parentheses, or a query in them, which must be given a name. A table alone is never in
    /// parentheses.
    bool table_primary() {
        bool derived = false;
        if (take("(")) {
            derived = is("SELECT");
            int joins = 0;
            if (derived ? !query() : !table_reference(&joins)) return false;
            // Only joins at this level count, so a second pair of parentheses around a join that
            // already has one is refused as well.
            if (!derived && joins == 0) return fail();
            if (!expect(")")) return false;
        } else if (!table_name()) {
            return false;
        }
        if (take("AS")) return name();
        // Without AS an alias is still taken if the next token can be a name; if not, a derived
        // table fails and the others pass.
        return is_name() ? name() : !derived || fail();
    }

    // The column list is required and one row is read: a comma behind the closing parenthesis is
    // left over and statement() refuses it.
    bool insert() {
        if (!expect("INTO") || !table_name() || !expect("(")) return false;
        if (!list_of([&] { return name(); })) return false;
        if (!expect(")") || !expect("VALUES") || !expect("(")) return false;
        return expressions() && expect(")");
    }

    bool update() {
        if (!table_name() || !expect("SET")) return false;
        return list_of([&] { return assignment(); }) && optional_where();
    }

    /// A column, which may be named with its table, takes a value; or a BLOB is written in place by .WRITE (data,
    /// offset, length).
    bool assignment() {
        // Both tokens are tested so that a column called dbo can still be assigned. The qualified
        // form is dbo.t.c = 1; with t.c = 1 the dot is taken for the start of .WRITE and c fails.
        if (is("dbo") && is(".", 1)) {
            if (!table_name() || !expect(".")) return false;
        }
        if (!name()) return false;
        if (take(".")) return expect("WRITE") && arguments(3);
        return expect("=") && expression();
    }

    /// A list of `count` expressions in parentheses.
    bool arguments(int count) {
        if (!expect("(")) return false;
        for (int i = 0; i < count; ++i) {
            if ((i > 0 && !expect(",")) || !expression()) return false;
        }
        return expect(")");
    }

    /// The escapes of ODBC: {ts 'timestamp'}, {fn CONCAT(a,b)} and {fn MOD(a,b)}.
    bool escape() {
        if (take("ts")) {
            const Token* text = peek();
            if (failed_ || !text || text->kind != Kind::kString) return fail();
            ++at_;
            return expect("}");
        }
        if (!expect("fn")) return false;
        if (!take("CONCAT") && !take("MOD")) return fail();
        return arguments(2) && expect("}");
    }

    bool expressions() {
        return list_of([&] { return expression(); });
    }
    // OR binds loosest, then AND, NOT, the predicates, sums, products and signs. Each level is a
    // list of the next tighter one, so a OR b AND c is read as a and the pair b AND c.
    bool expression() {
        return list_of([&] { return conjunction(); }, [&] { return take("OR"); });
    }
    bool conjunction() {
        return list_of([&] { return negation(); }, [&] { return take("AND"); });
    }

    bool negation() {
        if (take("NOT")) return negation();
        if (take("EXISTS")) return subquery();
        return predicate();
    }

    // A sum with no comparison behind it is accepted, so plain values pass through here too and a
    // condition is not told apart from a value. Comparisons do not chain: in a = b = c the second
    // = is left to the caller.
    bool predicate() {
        if (!sum()) return false;
        if (const Token* token = peek();
            token && token->kind == Kind::kSymbol && is_one_of(token->text, kComparisons)) {
            ++at_;
            return sum();
        }
        if (take("IS")) {
            take("NOT");
            return expect("NULL");
        }
        // A NOT after the operand must lead to IN, BETWEEN or LIKE; the last line fails if none of
        // them follows.
        const bool negated = take("NOT");
        if (take("IN")) {
            if (!expect("(")) return false;
            if (is("SELECT") ? !query() : !expressions()) return false;
            return expect(")");
        }
        // The bounds are sums, not expressions, so the AND between them is not swallowed: in x
        // BETWEEN 1 AND 2 AND y = 3 the first AND belongs here and the second to conjunction().
        if (take("BETWEEN")) return sum() && expect("AND") && sum();
        if (take("LIKE")) return pattern() && (!take("ESCAPE") || pattern());
        return !negated || fail();
    }

    bool sum() {
        return list_of([&] { return product(); }, [&] { return take("+") || take("-") || take("||"); });
    }
    bool product() {
        return list_of([&] { return factor(); }, [&] { return take("*") || take("/") || take("%"); });
    }

    // A leading sign may repeat. Names and calls go to word(), and a parenthesis holds either a
    // query or one expression.
    bool factor() {
        if (take("-") || take("+")) return factor();
        const Token* token = peek();
        if (failed_ || !token) return fail();
        switch (token->kind) {
            case Kind::kNumber:
            case Kind::kString:
            case Kind::kMarker: ++at_; return true;
            case Kind::kWord: return word();
            case Kind::kSymbol:
                if (take("{")) return escape();
                if (!take("(")) return fail();
                if (is("SELECT") ? !query() : !expression()) return false;
                return expect(")");
            default: return fail();
        }
    }

    bool subquery() { return expect("(") && query() && expect(")"); }

    /// LIKE takes a parameter or a constant pattern, as the dialect writes it: of SQL Server's classes only [[], the
    /// bracket itself. A parameter's pattern is read when it is matched.
    bool pattern() {
        const Token* token = peek();
        if (!failed_ && token && token->kind == Kind::kMarker) {
            ++at_;
            return true;
        }
        if (failed_ || !token || token->kind != Kind::kString) return fail();
        // The search resumes three characters on, past the inner bracket of [[], which would
        // otherwise be tested as an opening of its own. 'a[[]b' passes and 'a[bc]' fails.
        for (size_t at = token->text.find('['); at != std::string::npos; at = token->text.find('[', at + 3)) {
            if (token->text.compare(at, 3, "[[]") != 0) return fail();
        }
        ++at_;
        return true;
    }

    bool date_part() {
        const Token* token = peek();
        if (failed_ || !token || token->kind != Kind::kWord || !is_one_of(token->text, kDateParts)) return fail();
        ++at_;
        return true;
    }

    /// CASE [operand] WHEN ... THEN ... [ELSE ...] END.
    bool case_expression() {
        if (!is("WHEN") && !expression()) return false;
        // At least one WHEN is needed, with or without an operand.
        if (!is("WHEN")) return fail();
        while (take("WHEN")) {
            if (!expression() || !expect("THEN") || !expression()) return false;
        }
        if (take("ELSE") && !expression()) return false;
        return expect("END");
    }

    /// DATEADD(SECOND,n,t), DATEDIFF(DAY or SECOND,a,b), DATEPART(part, d) and the CONVERT that drops a time.
    bool date_function() {
        if (take("DATEADD"))
            return expect("(") && expect("SECOND") && expect(",") && expression() && expect(",") && expression() &&
                   expect(")");
        if (take("DATEDIFF")) {
            if (!expect("(") || (!take("DAY") && !take("SECOND"))) return fail();
            return expect(",") && expression() && expect(",") && expression() && expect(")");
        }
        if (take("DATEPART")) return expect("(") && date_part() && expect(",") && expression() && expect(")");
        return expect("CONVERT") && expect("(") && expect("DATETIME") && expect(",") && expect("CONVERT") &&
               expect("(") && expect("VARCHAR") && expect(",") && expression() && expect(",") && expect("112") &&
               expect(")") && expect(",") && expect("112") && expect(")");
    }

    /// A name of one, two or three parts, a national string, NULL, or a call.
    bool word() {
        if (take("NULL")) return true;
        // N is a prefix only with a string directly behind it; otherwise it goes on to be read as
        // a name.
        if (is("N") && peek(1) && peek(1)->kind == Kind::kString) {
            at_ += 2;
            return true;
        }
        if (take("CAST")) return expect("(") && expression() && expect("AS") && cast_type() && expect(")");
        if (take("COUNT")) {
            if (!expect("(")) return false;
            if (!take("*")) {
                take("DISTINCT");
                if (!expression()) return false;
            }
            return expect(")");
        }
        if (take("SUBSTRING")) return arguments(3);
        if (take("CASE")) return case_expression();
        if (take("COALESCE")) return expect("(") && expressions() && expect(")");
        if (is("DATEADD") || is("DATEDIFF") || is("DATEPART") || is("CONVERT")) return date_function();
        if (take("DATALENGTH")) return arguments(1);
        // There is a token here: factor() calls this with one at hand, and the branches above that
        // moved the cursor have returned.
        const Token& token = *peek();
        if (is("(", 1) && (is_one_of(token.text, kAggregates) || is_one_of(token.text, kTextFunctions))) {
            const bool aggregate = is_one_of(token.text, kAggregates);
            // Skips the function's name and its opening parenthesis together.
            at_ += 2;
            if (aggregate) take("DISTINCT");
            return expression() && expect(")");
        }
        if (!name()) return false;
        // At most two more parts are read, so a.b.c fits and the last dot of a.b.c.d is left over.
        // The same happens to the parenthesis after an unlisted function's name.
        for (int part = 1; part < 3 && take("."); ++part) {
            if (!name()) return false;
        }
        return true;
    }

    // The character types need a length that is a number, so VARCHAR(MAX) and a bare VARCHAR are
    // refused; the other types take none.
    bool cast_type() {
        if (take("FLOAT") || take("INTEGER") || take("INT") || take("DATETIME")) return true;
        const Token* token = peek();
        if (failed_ || !token || token->kind != Kind::kWord || !is_one_of(token->text, kCastTexts)) return fail();
        ++at_;
        if (!expect("(")) return false;
        const Token* size = peek();
        if (!size || size->kind != Kind::kNumber) return fail();
        ++at_;
        return expect(")");
    }

    TokenSpan tokens_;
    // Index of the next token to read; it moves only forward, as nothing here backtracks.
    size_t at_ = 0;
    std::optional<size_t> failed_;
};

}  // namespace

std::optional<size_t> misfit(TokenSpan tokens) {
    return Reader(tokens).statement();
}

}  // namespace tarv::sqlserver_odbc
