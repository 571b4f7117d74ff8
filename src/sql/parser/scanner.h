// The scanner of SQL statement texts: it cuts one statement into the tokens of tokens.h. Token texts are views of
// the statement text, so they stay valid while the text does, and a production may join the texts of several tokens
// (the interval literal reads from its string's opening quote to the end of its DAY or SECOND). The scanner reports
// no errors: a byte that no rule takes, an unterminated quoted text or a line feed inside quotes becomes a token of
// its own (the byte's value), which no production accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarv {

class SQLScanner {
public:
    /// Starts over on `text`, up to its first zero byte, at line 1.
    void SetInput(std::string_view text);

    /// The next token: ANSI or normal mode is chosen anew at every call. 0 at the end of the text, and again after.
    int32_t Next(bool ansi_mode);

    /// The current token as written (quotes and prefixes included), as messages quote it; empty at the end.
    std::string_view CurrentText() const { return text_; }
    /// The current token's value for the grammar: its text, but "1" and "0" for TRUE and FALSE.
    std::string_view CurrentValue() const { return value_; }
    /// 1 plus the line feeds passed so far.
    int32_t CurrentLine() const { return line_; }

    /// The statement text from the start of `first` to the end of `last`, two token texts of this input in order.
    std::string_view TextFromTo(std::string_view first, std::string_view last) const;

private:
    int32_t Token(int32_t token, size_t length);
    int32_t ScanWord(bool ansi_mode);
    int32_t ScanNumber();
    int32_t ScanQuoted(int32_t token);
    int32_t ScanHostVariable();
    int32_t ScanOperator(bool ansi_mode);
    /// Skips blanks, line feeds and comments; false at the end of the text.
    bool SkipSeparators(bool ansi_mode);

    size_t IdentifierLength(size_t at) const;
    size_t DottedLength(size_t at) const;
    size_t DigitsLength(size_t at) const;
    /// The length of a quoted text at `at` (quote to quote), or 0 when it is not closed on its line.
    size_t QuotedLength(size_t at) const;
    /// Whether AS at `at` is followed by separators, SET or PREPARED and one separator character.
    bool AsBeforeSet(size_t at) const;

    char At(size_t at) const { return at < input_.size() ? input_[at] : '\0'; }

    std::string_view input_;
    size_t position_ = 0;
    std::string_view text_;
    std::string_view value_;
    int32_t line_ = 1;
};

}  // namespace tarv
