/*
 * Turns the input into tokens, one per call of lex_token, which repeats scan until it returns
 * true. A macro, a directive that the preprocessor carries out or a string without its end returns
 * false, and the next round reads on from whatever is then on the input. The give functions fill
 * current_. The spelling of the token before, in previous_, helps to tell labels and the limits of
 * negative numbers; at_line_start_ is set by skip_layout and used up by what comes first on the
 * line.
 */
#include "compiler/scanner/scanner.h"

#include <utility>

namespace tarv::compiler {
namespace {

/// Comparisons may be written with their two characters in either order.
const Spelling* two_character_operator(char first, char second) {
    // The spelling returned is the one found for the listed order, so "=>" comes out as ">=" and
    // "><" as "<>".
    constexpr std::string_view kComparisons[] = {"<>", ">=", "<="};
    for (const std::string_view text : kComparisons) {
        if ((text[0] == first && text[1] == second) || (text[0] == second && text[1] == first))
            return find_operator(text);
    }
    return nullptr;
}

}  // namespace

Scanner::Scanner(Preprocessor& preprocessor)
    : preprocessor_(preprocessor),
      input_(preprocessor.input_),
      trace_(preprocessor.trace_),
      diagnostics_(preprocessor.diagnostics_) {}

Token Scanner::lex_token() {
    diagnostics_.set_illegal_lookahead(false);
    // Only keywords and operators set a spelling, so previous_ is null after a name, a label or a
    // literal.
    previous_ = std::exchange(current_.spelling, nullptr);
    current_.symbol = nullptr;
    // lex_sql_text has already taken this keyword from the input, so it must be given before more
    // is scanned.
    if (pending_) {
        give(*std::exchange(pending_, nullptr));
    } else {
        while (!scan()) {
        }
    }
    expects_label_ = false;
    trace_.lex_trace_token(current_);
    return current_.token;
}

// Expansions are popped first, since the rest of the line lies in the file below them. A keyword
// held back from an SQL statement is dropped as well.
void Scanner::skip_rest_of_line() {
    pending_ = nullptr;
    diagnostics_.set_illegal_lookahead(false);
    while (input_.in_expansion()) input_.src_pop_input();
    input_.skip_logical_line();
}

bool Scanner::scan() {
    current_.text.clear();
    if (!skip_layout()) {
        current_.text = "END-OF-FILE";
        return give(Token::END_OF_FILE);
    }
    // A macro call uses this up too, so a "#" or a label that begins its expansion does not count
    // as first on the line.
    const bool is_first_on_line = std::exchange(at_line_start_, false);
    const char next = input_.peek();
    if (is_name_start(next)) return scan_name(is_first_on_line);
    if (is_digit(next) || next == '.') return scan_number(is_first_on_line);
    if (next == '"') return read_string(current_.text) && give(Token::STRING_CONSTANT);
    if (next == '#') return scan_directive(is_first_on_line);
    return scan_operator();
}

/// Passes blanks, comments, line ends and the ends of texts; false at the end of the input.
bool Scanner::skip_layout() {
    // A continuation mark also counts as at_line_end(), so it is tried before the line end: it
    // must not set at_line_start_.
    while (true) {
        const char next = input_.peek();
        if (is_blank(next)) {
            input_.take();
            trace_.text({&next, 1});
        } else if (next == kCommentMark) {
            input_.take();
            trace_.comment(kCommentMark + input_.read_physical_line());
        } else if (!input_.at_line_end()) {
            return true;
        } else if (input_.skip_continuation()) {
            trace_.text({&kContinuationMark, 1});
        } else if (next == '\n') {
            trace_.line_ends(input_.end_line());
            at_line_start_ = true;
        } else if (!input_.src_pop_input()) {
            return false;
        }
    }
}

void Scanner::read_name(std::string& name) {
    input_.read_word(name);
    if (input_.skip('$')) name += '$';
}

bool Scanner::scan_name(bool is_first_on_line) {
    // The order of the tests matters: a macro can replace a keyword, and a keyword with ":" right
    // after it at the start of a line is a label, except that "default" stays a keyword.
    const std::string& name = current_.text;
    read_name(current_.text);
    if (preprocessor_.macros_.contains(name)) {
        preprocessor_.pp_expand_macro(name, true);
        return false;
    }

    const Spelling* keyword = find_keyword(name);
    const bool is_default = keyword && keyword->token == Token::DEFAULT;
    if (starts_label(is_first_on_line) && !is_default) return give_label();
    if (keyword) {
        if (needs_format_72(keyword->token) && preprocessor_.options_.format == object::Release::k61) {
            diagnostics_.compile_fatal("Keyword '%s' not allowed for 6.1 objects", name.c_str());
        }
        return give(*keyword);
    }
    const auto [token, symbol] = preprocessor_.client_.lex_lookup_identifier(name, input_.before_parenthesis());
    current_.symbol = symbol;
    return give(token);
}

bool Scanner::scan_directive(bool is_first_on_line) {
    input_.take();
    std::string word;
    // A "#" inside a line leaves the word empty. A word without a spelling of its own is given as
    // "#line", which must therefore be in the operator table.
    if (is_first_on_line) input_.read_word(word);
    if (preprocessor_.run_directive(word)) return false;
    const Spelling* directive = find_operator('#' + word);
    return give(directive ? *directive : *find_operator("#line"));
}

bool Scanner::scan_operator() {
    const char first = input_.take();
    if (const Spelling* pair = two_character_operator(first, input_.peek())) {
        input_.take();
        return give(*pair);
    }
    const Spelling* single = find_operator({&first, 1});
    return single ? give(*single) : give_illegal(first);
}

/// Returns false when the logical line ends first.
bool Scanner::read_string(std::string& contents) {
    input_.take();
    while (true) {
        if (input_.skip_continuation()) continue;
        if (input_.at_line_end()) break;
        // Of a doubled quote the first is skipped here and the second is collected below, so
        // "a""b" holds a"b.
        if (input_.skip('"') && input_.peek() != '"') return true;
        input_.collect(contents);
    }
    diagnostics_.compile_error("'\"' expected at end of string.");
    return false;
}

bool Scanner::starts_label(bool is_first_on_line) const {
    // Right after "?", a name at the start of a line and its ":" belong to the conditional
    // expression.
    const bool in_conditional = previous_ && previous_->token == Token::QUESTION;
    return expects_label_ || (is_first_on_line && input_.peek() == ':' && !in_conditional);
}

bool Scanner::give(Token token) {
    current_.token = token;
    return true;
}

bool Scanner::give(const Spelling& spelling) {
    current_.spelling = &spelling;
    current_.text = spelling.text;
    return give(spelling.token);
}

bool Scanner::give_label() {
    current_.symbol = preprocessor_.client_.lex_lookup_label(current_.text);
    return give(Token::LABEL_NAME);
}

bool Scanner::give_illegal(char character) {
    const bool is_printable = character >= ' ' && character <= '~';
    // The cast keeps the code from being negative: a signed char of -28 is shown as 228.
    diagnostics_.compile_error("Illegal char ASCII: %c (%d)", is_printable ? character : ' ',
                               static_cast<uint8_t>(character));
    diagnostics_.set_illegal_lookahead(true);
    current_.text = "ILLEGAL CHAR";
    return give(Token::ILLEGAL_CHAR);
}

}  // namespace tarv::compiler
