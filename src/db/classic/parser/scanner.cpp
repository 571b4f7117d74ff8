/*
 * Cuts query text into tokens on demand. qpc_lex repeats scan until it gives a token; scan skips
 * layout and then chooses a reader by the next character. All readers move the one shared position
 * forward, and skip_layout also keeps the query's line number. Words, and characters that nothing
 * else claims, get their code from qpc_lookup_token.
 */
#include "db/classic/parser/scanner.h"

#include <algorithm>

#include "db/classic/grammar.h"
#include "text/encoding.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

struct Spelling {
    std::string_view text;
    int code;
};

// Words must be in lower case, as scan_name folds names before the lookup, and in sorted order for
// the binary search. "date.num" can be a keyword because a point belongs to a name.
constexpr Spelling qpc_keyword_table[] = {
    {"alike", TOKEN_ALIKE},
    {"all", TOKEN_ALL},
    {"and", TOKEN_AND},
    {"array", TOKEN_ARRAY},
    {"as", TOKEN_AS},
    {"asc", TOKEN_ASC},
    {"avg", TOKEN_AVG},
    {"between", TOKEN_BETWEEN},
    {"buffer", TOKEN_BUFFER},
    {"by", TOKEN_BY},
    {"clear", TOKEN_CLEAR},
    {"clearunref", TOKEN_CLEARUNREF},
    {"count", TOKEN_COUNT},
    {"current_date", TOKEN_CURRENT_DATE},
    {"current_timestamp", TOKEN_CURRENT_TIMESTAMP},
    {"date", TOKEN_DATE},
    {"date.num", TOKEN_DATE_NUM},
    {"date.to.num", TOKEN_DATE_TO_NUM},
    {"delete", TOKEN_DELETE},
    {"desc", TOKEN_DESC},
    {"empty", TOKEN_EMPTY},
    {"escape", TOKEN_ESCAPE},
    {"exists", TOKEN_EXISTS},
    {"fetching", TOKEN_FETCHING},
    {"first", TOKEN_FIRST},
    {"for", TOKEN_FOR},
    {"from", TOKEN_FROM},
    {"group", TOKEN_GROUP},
    {"having", TOKEN_HAVING},
    {"hint", TOKEN_HINT},
    {"hints", TOKEN_HINTS},
    {"in", TOKEN_IN},
    {"index", TOKEN_INDEX},
    {"inrange", TOKEN_INRANGE},
    {"last", TOKEN_LAST},
    {"like", TOKEN_LIKE},
    {"max", TOKEN_MAX},
    {"min", TOKEN_MIN},
    {"no", TOKEN_NO},
    {"not", TOKEN_NOT},
    {"on", TOKEN_ON},
    {"or", TOKEN_OR},
    {"order", TOKEN_ORDER},
    {"ordered", TOKEN_ORDERED},
    {"path", TOKEN_PATH},
    {"prepared", TOKEN_PREPARED},
    {"referred", TOKEN_REFERRED},
    {"refers", TOKEN_REFERS},
    {"repeat", TOKEN_REPEAT},
    {"retry", TOKEN_RETRY},
    {"row", TOKEN_ROW},
    {"rows", TOKEN_ROWS},
    {"select", TOKEN_SELECT},
    {"set", TOKEN_SET},
    {"setunref", TOKEN_SETUNREF},
    {"size", TOKEN_SIZE},
    {"skip", TOKEN_SKIP},
    {"sum", TOKEN_SUM},
    {"timestamp", TOKEN_TIMESTAMP},
    {"to", TOKEN_TO},
    {"unref", TOKEN_UNREF},
    {"update", TOKEN_UPDATE},
    {"use", TOKEN_USE},
    {"using", TOKEN_USING},
    {"where", TOKEN_WHERE},
    {"with", TOKEN_WITH},
};
// lower_bound would silently miss words in an unsorted table, so a misplaced entry stops the build
// instead.
static_assert(std::ranges::is_sorted(qpc_keyword_table, {}, &Spelling::text));

/// An operator stands before those that it begins with.
constexpr Spelling kOperators[] = {
    {"#>=", TOKEN_EVERY_GREATER_EQUAL},
    {"#<=", TOKEN_EVERY_LESS_EQUAL},
    {"#>", TOKEN_EVERY_GREATER},
    {"#<", TOKEN_EVERY_LESS},
    {">=", TOKEN_GREATER_EQUAL},
    {"<=", TOKEN_LESS_EQUAL},
    {"<>", TOKEN_NOT_EQUAL},
    {">", TOKEN_GREATER},
    {"<", TOKEN_LESS},
    {"=", TOKEN_EQUAL},
    {"+", TOKEN_PLUS},
    {"-", TOKEN_MINUS},
    {"*", TOKEN_STAR},
    {"/", TOKEN_SLASH},
    {"\\", TOKEN_BACKSLASH},
    {"&", TOKEN_AMPERSAND},
    {"(", TOKEN_OPEN},
    {")", TOKEN_CLOSE},
    {"{", TOKEN_OPEN_BRACE},
    {"}", TOKEN_CLOSE_BRACE},
    {"[", TOKEN_OPEN_BRACKET},
    {"]", TOKEN_CLOSE_BRACKET},
    {",", TOKEN_COMMA},
    {";", TOKEN_SEMICOLON},
};

// 1e99 is accepted and 1e100 is an error.
constexpr size_t kMaxExponentDigits = 2;

bool starts_name(char c) {
    return is_letter(c) || c == '_';
}

// With the point included, "orders.status" arrives as a single token; later stages split it.
bool continues_name(char c) {
    return starts_name(c) || is_digit(c) || c == '$' || c == '.';
}

qpc_token end_of_text() {
    return {TOKEN_END, "END-OF-FILE"};
}

// The word must not be empty, as its first and last characters are read. Keywords are tried first;
// of the rest, ":x" is a host variable, "orders.*" a table star and anything else a name.
qpc_token qpc_lookup_token(std::string word) {
    const auto keyword = std::ranges::lower_bound(qpc_keyword_table, word, {}, &Spelling::text);
    if (keyword != std::end(qpc_keyword_table) && keyword->text == word) return {keyword->code, std::move(word)};
    const int code = word.front() == ':' ? TOKEN_HOSTVAR : word.back() == '*' ? TOKEN_TABLE_STAR : TOKEN_NAME;
    return {code, std::move(word)};
}

}  // namespace

// The text ends at its first NUL, so the '\0' that peek gives past the end can't be confused with
// a character of the query.
Scanner::Scanner(qp_query& query, std::string_view text) : query_(query), text_(up_to_nul(text)) {
    query_.line = 1;
}

const qpc_token& Scanner::qpc_lex() {
    std::optional<qpc_token> token;
    while (!token) token = scan();
    if (qp_tracing(kQpTraceTokens)) qp_log(0, "%4d -- %s\n", token->code, token->text.c_str());
    // A deque leaves its elements in place when it grows at the end, so references to earlier
    // tokens stay valid.
    return tokens_.emplace_back(std::move(*token));
}

bool Scanner::take(char wanted) {
    if (peek() != wanted) return false;
    ++position_;
    return true;
}

size_t Scanner::take_digits() {
    const size_t start = position_;
    while (is_digit(peek())) ++position_;
    return position_ - start;
}

void Scanner::skip_layout() {
    for (;;) {
        if (take('\n')) {
            // A line that begins with '^' continues the one before and isn't counted, so its
            // errors carry the number of the line where it started.
            const bool continued_line = take('^');
            if (!continued_line) ++query_.line;
        } else if (peek() == '|') {
            // A comment runs from '|' up to the newline, which is left for the next pass so that
            // the line is counted. Without a newline, find gives npos and min brings it back to
            // the end of the text.
            position_ = std::min(text_.find('\n', position_), text_.size());
        } else if (!take(' ') && !take('\t') && !take('\r')) {
            return;
        }
    }
}

std::optional<qpc_token> Scanner::scan() {
    skip_layout();
    const char first = peek();
    if (first == '\0') return end_of_text();
    if (starts_name(first)) return scan_name({});
    if (first == ':') return scan_host_variable();
    // A point starts a number only before a digit, as in ".5".
    if (is_digit(first) || (first == '.' && is_digit(peek(1)))) return scan_number();
    if (first == '"' || first == '\'') return scan_string();
    return scan_operator();
}

// The caller makes sure that a name character comes next, so the text is not empty when its last
// character is read. The text passed in is a prefix: ":" for a host variable, otherwise nothing.
qpc_token Scanner::scan_name(std::string text) {
    while (continues_name(peek())) text += to_lower(text_[position_++]);
    // The star joins only directly after a point: "Orders.*" becomes the one token "orders.*",
    // while "a*b" stays three.
    if (text.back() == '.' && take('*')) text += '*';
    return qpc_lookup_token(std::move(text));
}

// Takes ":name" or ":12". After an error the colon is already consumed, so the scan continues
// behind it.
std::optional<qpc_token> Scanner::scan_host_variable() {
    const size_t start = position_++;
    if (starts_name(peek())) return scan_name(":");
    if (take_digits() > 0) return qpc_token{TOKEN_HOSTVAR, std::string(text_.substr(start, position_ - start))};
    qp_error("Host variable expected after ':'");
    return std::nullopt;
}

std::optional<qpc_token> Scanner::scan_number() {
    const size_t start = position_;
    const size_t whole_digits = take_digits();
    if (take('.')) take_digits();
    if (take('e') || take('E')) {
        // A sign belongs to the number only in the exponent; "-5" is a minus and an integer.
        if (!take('+')) take('-');
        const size_t exponent_digits = take_digits();
        if (exponent_digits == 0 || exponent_digits > kMaxExponentDigits) {
            qp_error("%s", exponent_digits == 0 ? "Digit(s) expected in exponent" : "Exponent too large");
            return std::nullopt;
        }
    }
    const std::string_view text = text_.substr(start, position_ - start);
    // The number is an integer only if its leading digits are the whole text, so "12" is one, and
    // "12." and "1e5" are real.
    return qpc_token{text.size() == whole_digits ? TOKEN_INTEGER : TOKEN_REAL, std::string(text)};
}

qpc_token Scanner::scan_string() {
    const char delimiter = text_[position_++];
    std::string text;
    while (position_ < text_.size()) {
        // A doubled delimiter stands for one: in 'it''s' the first of the pair is taken here, the
        // test sees the second and fails, and the code below appends that second one, giving it's.
        if (take(delimiter) && peek() != delimiter) return {TOKEN_STRING, std::move(text)};
        // The other bytes of a four-byte character may look like the delimiter.
        const bool wide = static_cast<unsigned char>(peek()) == kTssLeadByte;
        const std::string_view character = text_.substr(position_, wide ? kTssMultibyteSize : 1);
        text += character;
        position_ += character.size();
    }
    // The search has used up the whole text by now, so the only token left to give is the end.
    qp_error("Expected %c at end of string", delimiter);
    return end_of_text();
}

std::optional<qpc_token> Scanner::scan_operator() {
    for (const auto& [text, code] : kOperators) {
        if (!text_.substr(position_).starts_with(text)) continue;
        position_ += text.size();
        return qpc_token{code, std::string(text)};
    }
    // A '#' that begins none of the operators is dropped without an error.
    if (take('#')) return std::nullopt;
    // Any other character becomes a token of its own, a name unless it is in the keyword table.
    if (!take('!')) return qpc_lookup_token(std::string(1, text_[position_++]));
    // Both spellings of "not equal" give the same code and text from here on.
    if (take('=')) return qpc_token{TOKEN_NOT_EQUAL, "<>"};
    qp_error("Syntax error: '%c' not expected", peek() != '\0' ? peek() : '!');
    return std::nullopt;
}

}  // namespace tarv::classic
