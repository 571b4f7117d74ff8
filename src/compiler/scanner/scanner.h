#pragma once

#include <optional>
#include <string>

#include "compiler/scanner/lexeme.h"
#include "compiler/scanner/preprocessor.h"

namespace tarv::compiler {

enum class UsageKind { kDll, kFunction };

struct SqlText {
    static constexpr size_t kMaxSize = 8185;

    std::string text;
    bool is_cut = false;  // it would have been longer than kMaxSize
};

/// Cuts the preprocessor's input into tokens. It never reads beyond the token that it returns, so what the parser does
/// in between, such as declaring a name or calling one of the readers below, counts for the very next one.
class Scanner {
public:
    explicit Scanner(Preprocessor& preprocessor);

    /// Reads the next token into current(). After the last one of a pass it is END_OF_FILE.
    Token lex_token();
    const Lexeme& current() const { return current_; }

    /// Makes the next token a label if it is a name or an integer, as after "goto".
    void expect_label() { expects_label_ = true; }

    /// The text of an SQL statement up to a keyword from `first` to `last`, which is then the next token. Macros are
    /// expanded, names are in lower case, comments are dropped, and line ends are kept.
    SqlText lex_sql_text(Token first, Token last);

    /// The free text between the keyword that was just read and its closing word; nothing after an error.
    std::optional<std::string> lex_usage_text(UsageKind kind);

    /// Drops the rest of the logical line, to recover from a syntax error.
    void skip_rest_of_line();

private:
    // Each scan returns whether it gave a token. It gives none after some errors, and for a macro or a directive.
    bool scan();
    bool scan_name(bool is_first_on_line);
    bool scan_directive(bool is_first_on_line);
    bool scan_operator();
    bool scan_number(bool is_first_on_line);
    bool scan_fraction();
    bool scan_exponent();
    void read_integer_digits();
    void read_digits();
    void check_integer_range();

    bool skip_layout();
    void read_name(std::string& name);
    bool read_string(std::string& contents);
    std::string read_sql_piece(Token first, Token last);
    std::string read_sql_quoted();

    bool starts_label(bool is_first_on_line) const;
    bool give(Token token);
    bool give(const Spelling& spelling);
    bool give_label();
    bool give_illegal(char character);

    Preprocessor& preprocessor_;
    SourceInput& input_;
    SourceTrace& trace_;
    Diagnostics& diagnostics_;

    Lexeme current_;
    const Spelling* previous_ = nullptr;  // of the token before the one being read
    const Spelling* pending_ = nullptr;   // the keyword that ended an SQL statement
    bool at_line_start_ = false;
    bool expects_label_ = false;
};

}  // namespace tarv::compiler
