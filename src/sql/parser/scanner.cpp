/*
 * Cuts a statement into tokens, one for each call of Next. Next skips separators, then the first
 * character picks a Scan method, which measures the token with the length helpers and hands its
 * code and length to Token. Token alone moves the position past a token, so the helpers can look
 * ahead freely. Comments and some tokens depend on the mode given with the call. Text that fits no
 * rule is passed on as a one-byte token, so scanning moves forward.
 */
#include "sql/parser/scanner.h"

#include "sql/parser/tokens.h"
#include "util/strings.h"

namespace tarv {

namespace {

// Inside quotes this byte and the three after it are one character of the internal encoding.
constexpr unsigned char kWideCharacterLead = 0x9B;
constexpr size_t kWideCharacterLength = 4;

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool starts_identifier(char c) {
    return is_letter(c) || c == '_';
}
bool continues_identifier(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '$';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool is_separator_character(char c) {
    return is_blank(c) || c == '\n' || c == '|';
}

// An integer literal holds at most 2147483647; longer runs of digits are reals.
bool fits_integer(std::string_view digits) {
    // Leading zeros do not count, so 0002147483647 is still an integer, and a run of zeros leaves
    // an empty text that fits. With equal lengths the comparison of characters is the comparison
    // of values; 2147483648 is larger and becomes a real.
    size_t first = digits.find_first_not_of('0');
    std::string_view significant = first == std::string_view::npos ? std::string_view() : digits.substr(first);
    constexpr std::string_view kLargest = "2147483647";
    if (significant.size() != kLargest.size()) return significant.size() < kLargest.size();
    return significant <= kLargest;
}

}  // namespace

void SQLScanner::SetInput(std::string_view text) {
    // Cutting at the first zero byte means that a '\0' from At can only stand for the end of the
    // input. The look-ahead loops rely on this to stop.
    size_t end = text.find('\0');
    input_ = end == std::string_view::npos ? text : text.substr(0, end);
    position_ = 0;
    text_ = {};
    value_ = {};
    line_ = 1;
}

// Works on the addresses of the two views, so both must point into the same input, with `first`
// not behind `last`.
std::string_view SQLScanner::TextFromTo(std::string_view first, std::string_view last) const {
    return std::string_view(first.data(), static_cast<size_t>(last.data() + last.size() - first.data()));
}

// Must be called while the position is still at the token's start. It also resets the value to the
// text, so a differing value has to be set afterwards.
int32_t SQLScanner::Token(int32_t token, size_t length) {
    text_ = input_.substr(position_, length);
    value_ = text_;
    position_ += length;
    return token;
}

int32_t SQLScanner::Next(bool ansi_mode) {
    if (!SkipSeparators(ansi_mode)) {
        // An empty view at the end of the input, rather than a default one, still has an address
        // there that TextFromTo can use.
        text_ = input_.substr(input_.size());
        value_ = text_;
        return kSQLTokenEnd;
    }
    char c = input_[position_];
    if (starts_identifier(c)) return ScanWord(ansi_mode);
    // A period starts a number only when a digit follows, as in .5; otherwise it goes to
    // ScanOperator.
    if (is_digit(c) || (c == '.' && is_digit(At(position_ + 1)))) return ScanNumber();
    if (c == '\'') return ScanQuoted(kSQLToken_STRING_LITERAL);
    if (c == '"') return ScanQuoted(ansi_mode ? kSQLToken_DELIMITED_IDENTIFIER : kSQLToken_STRING_LITERAL);
    if (c == ':') return ScanHostVariable();
    return ScanOperator(ansi_mode);
}

bool SQLScanner::SkipSeparators(bool ansi_mode) {
    while (position_ < input_.size()) {
        char c = input_[position_];
        bool comment = ansi_mode ? (c == '-' && At(position_ + 1) == '-') : c == '|';
        if (comment) {
            size_t end = input_.find('\n', position_);
            // Stops on the line feed and not behind it, so that the next round counts the line.
            position_ = end == std::string_view::npos ? input_.size() : end;
        } else if (c == '\n') {
            ++line_;
            ++position_;
        } else if (is_blank(c)) {
            ++position_;
        } else {
            return true;
        }
    }
    return false;
}

size_t SQLScanner::IdentifierLength(size_t at) const {
    if (!starts_identifier(At(at))) return 0;
    size_t end = at + 1;
    while (continues_identifier(At(end))) ++end;
    return end - at;
}

// Extends an identifier by parts that follow one or more periods; unlike the first, these parts
// may start with a digit. Periods without a part behind them are left out: a.1b is taken whole,
// but a.b. only up to the b.
size_t SQLScanner::DottedLength(size_t at) const {
    size_t end = at + IdentifierLength(at);
    for (;;) {
        size_t part = end;
        while (At(part) == '.') ++part;
        char first = At(part);
        // `part == end` means that no period was found, so the name ends here.
        if (part == end || !(is_letter(first) || is_digit(first) || first == '_')) break;
        end = part + 1;
        while (continues_identifier(At(end))) ++end;
    }
    return end - at;
}

size_t SQLScanner::DigitsLength(size_t at) const {
    size_t end = at;
    while (is_digit(At(end))) ++end;
    return end - at;
}

size_t SQLScanner::QuotedLength(size_t at) const {
    const char quote = input_[at];
    size_t index = at + 1;
    while (index < input_.size()) {
        char c = input_[index];
        if (c == '\n') return 0;
        // A doubled quote belongs to the content and is stepped over as a pair; a single one
        // closes the text. The length counts both outer quotes, so 'a''b' gives 6.
        if (c == quote) {
            if (At(index + 1) != quote) return index + 1 - at;
            index += 2;
        } else if (static_cast<unsigned char>(c) == kWideCharacterLead) {
            // The three bytes after the lead must be there and on this line.
            if (index + kWideCharacterLength > input_.size()) return 0;
            if (input_.substr(index + 1, kWideCharacterLength - 1).find('\n') != std::string_view::npos) return 0;
            // Steps over the group without looking at its bytes, so one that equals the quote does
            // not close the text.
            index += kWideCharacterLength;
        } else {
            ++index;
        }
    }
    return 0;
}

// Only looks ahead: the position stays put and the separators and the keyword are scanned again as
// later tokens.
bool SQLScanner::AsBeforeSet(size_t at) const {
    size_t index = at + 2;
    size_t separators = 0;
    for (;;) {
        char c = At(index);
        if (is_blank(c) || c == '\n') {
            ++index;
        } else if (c == '|') {
            size_t end = input_.find('\n', index);
            // A comment that runs to the end of the text leaves the index on its bar, where
            // neither keyword can match.
            if (end == std::string_view::npos) break;
            index = end + 1;
        } else {
            break;
        }
        ++separators;
    }
    if (separators == 0) return false;
    for (std::string_view keyword : {std::string_view("SET"), std::string_view("PREPARED")}) {
        // The size test demands one more character behind the keyword, which makes the access
        // below valid. AS SET at the very end of the text therefore does not count, nor does AS
        // SETTLE, where a letter follows.
        if (index + keyword.size() < input_.size() && starts_with_ignoring_case(input_.substr(index), keyword) &&
            is_separator_character(input_[index + keyword.size()]))
            return true;
    }
    return false;
}

int32_t SQLScanner::ScanWord(bool ansi_mode) {
    const size_t at = position_;
    const char first = input_[at];
    const char next = At(at + 1);
    if ((first == 'C' || first == 'c') && next == '\'') {
        // Without a closing quote on the line the C is scanned as an ordinary word, and the quote
        // becomes the start of the next token.
        if (size_t quoted = QuotedLength(at + 1); quoted != 0)
            return Token(kSQLToken_ESCAPE_STRING_LITERAL, 1 + quoted);
    }
    if ((first == 'X' || first == 'x') && (next == '\'' || next == '"')) {
        size_t digits = at + 2;
        while (is_hex_digit(At(digits))) ++digits;
        // At least one digit and the same kind of quote at the end are required. X'' fails this,
        // so X is scanned as a word and '' as the next token.
        if (digits > at + 2 && At(digits) == next) return Token(kSQLToken_RAW_LITERAL, digits + 1 - at);
    }
    const size_t identifier = IdentifierLength(at);
    const size_t dotted = DottedLength(at);
    const size_t length = dotted > identifier ? dotted : identifier;
    std::string_view word = input_.substr(at, length);
    // Has to come before the keyword search, which would otherwise decide what AS is. Only the two
    // letters are consumed.
    if (length == 2 && equal_ignoring_case(word, "AS") && AsBeforeSet(at)) return Token(kSQLToken_AS_BEFORE_SET, 2);
    if (const SQLKeyword* keyword = sql_find_keyword(word); keyword != nullptr) {
        // A word reserved only in ANSI mode remains usable as a name in normal mode.
        if (keyword->ansi_only && !ansi_mode) return Token(kSQLToken_IDENTIFIER, length);
        return Token(keyword->token, length);
    }
    if (equal_ignoring_case(word, "TRUE") || equal_ignoring_case(word, "FALSE")) {
        Token(kSQLToken_INTEGER_LITERAL, length);
        // Set after Token, which has just made the value equal to the text. The length tells the
        // two words apart, and the views stay valid because string literals last for the whole
        // program.
        value_ = word.size() == 4 ? "1" : "0";
        return kSQLToken_INTEGER_LITERAL;
    }
    return Token(dotted > identifier ? kSQLToken_DOTTED_IDENTIFIER : kSQLToken_IDENTIFIER, length);
}

int32_t SQLScanner::ScanNumber() {
    const size_t at = position_;
    const size_t digits = DigitsLength(at);
    // An exponent is recognised only after a period: 1E5 gives the integer 1 and then the word E5.
    if (At(at + digits) != '.') {
        bool integer = fits_integer(input_.substr(at, digits));
        return Token(integer ? kSQLToken_INTEGER_LITERAL : kSQLToken_REAL_LITERAL, digits);
    }
    // Digits on either side of the period may be missing, so 5. and .5 are both reals.
    size_t end = at + digits + 1;
    end += DigitsLength(end);
    if (At(end) == 'E' || At(end) == 'e') {
        size_t exponent = end + 1;
        if (At(exponent) == '+' || At(exponent) == '-') ++exponent;
        // The exponent joins the number only if it has digits. In 1.5E+ the token ends after 1.5,
        // and E is scanned next as a word.
        if (size_t exponent_digits = DigitsLength(exponent); exponent_digits != 0) end = exponent + exponent_digits;
    }
    return Token(kSQLToken_REAL_LITERAL, end - at);
}

int32_t SQLScanner::ScanQuoted(int32_t token) {
    size_t length = QuotedLength(position_);
    // Consumes just the opening quote, so scanning resumes with the text behind it.
    if (length == 0) return Token(static_cast<unsigned char>(input_[position_]), 1);
    return Token(token, length);
}

int32_t SQLScanner::ScanHostVariable() {
    const size_t at = position_;
    // A number ends at its last digit: :1a gives the variable :1 and then the word a.
    if (size_t digits = DigitsLength(at + 1); digits != 0) return Token(kSQLToken_HOST_VARIABLE, 1 + digits);
    if (!starts_identifier(At(at + 1))) return Token(kSQLToken_COLON, 1);
    // Periods are taken wherever they stand, even at the end, so :a.b. is one token.
    size_t end = at + 2;
    while (continues_identifier(At(end)) || At(end) == '.') ++end;
    return Token(kSQLToken_HOST_VARIABLE, end - at);
}

int32_t SQLScanner::ScanOperator(bool ansi_mode) {
    struct Operator {
        std::string_view text;
        SQLToken token;
    };
    // Longer texts before their prefixes.
    static constexpr Operator kOperators[] = {
        {"#>=", kSQLToken_OUTER_GREATER_EQUAL},
        {"#<=", kSQLToken_OUTER_LESS_EQUAL},
        {"#>", kSQLToken_OUTER_GREATER},
        {"#<", kSQLToken_OUTER_LESS},
        {">=", kSQLToken_GREATER_EQUAL},
        {"<=", kSQLToken_LESS_EQUAL},
        {"<>", kSQLToken_NOT_EQUAL},
        {"!=", kSQLToken_NOT_EQUAL},
        {"&", kSQLToken_AMPERSAND},
        {"*", kSQLToken_STAR},
        {"\\", kSQLToken_BACKSLASH},
        {",", kSQLToken_COMMA},
        {"$", kSQLToken_DOLLAR},
        {"=", kSQLToken_EQUAL},
        {">", kSQLToken_GREATER},
        {"{", kSQLToken_LEFT_BRACE},
        {"[", kSQLToken_LEFT_BRACKET},
        {"(", kSQLToken_LEFT_PAREN},
        {"<", kSQLToken_LESS},
        {"-", kSQLToken_MINUS},
        {"?", kSQLToken_QUESTION_MARK},
        {".", kSQLToken_PERIOD},
        {"+", kSQLToken_PLUS},
        {"}", kSQLToken_RIGHT_BRACE},
        {"]", kSQLToken_RIGHT_BRACKET},
        {")", kSQLToken_RIGHT_PAREN},
        {";", kSQLToken_SEMICOLON},
        {"/", kSQLToken_SLASH},
    };
    std::string_view rest = input_.substr(position_);
    // Tested only in ANSI mode, because in normal mode a bar starts a comment and SkipSeparators
    // has already removed it.
    if (ansi_mode && rest.starts_with("||")) return Token(kSQLToken_CONCAT, 2);
    // The first match wins, which is why the table's order matters: with < ahead of <=, the text
    // <= would come out as two tokens.
    for (const Operator& entry : kOperators)
        if (rest.starts_with(entry.text)) return Token(entry.token, entry.text.size());
    // The cast keeps bytes above 127 positive, so they give token codes from 128 to 255.
    return Token(static_cast<unsigned char>(rest.front()), 1);
}

}  // namespace tarv
