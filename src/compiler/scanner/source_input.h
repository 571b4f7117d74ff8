#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics.h"
#include "compiler/scanner/characters.h"
#include "compiler/scanner/pragmas.h"
#include "compiler/scanner/source_files.h"

namespace tarv::compiler {

/// The stack of texts being read: a main source, and on it include files and the expansions of macros. It keeps the
/// position that messages name, and has the small readers that the scanner and the preprocessor share.
///
/// Only the top text is read. At its end the next character is 0, until the text is popped.
class SourceInput {
public:
    static constexpr size_t kMaxNesting = 100;
    /// Of a token, a comment, a directive's line or the body of a macro without parameters.
    static constexpr size_t kMaxTextSize = 8189;

    SourceInput(Diagnostics& diagnostics, Pragmas& pragmas);

    /// `hidden` texts, and those pushed on them, are left out of the output of -E1.
    void push_file(SourceText source, bool hidden);
    void push_expansion(std::string_view macro, std::string text, bool hidden);

    /// Goes back to the text underneath; false at the main source, which stays.
    bool src_pop_input();
    /// Pops the expansions that have been read to their end.
    void leave_finished_expansions();
    /// Pops everything. The position stays where the main source got to.
    void close();

    bool in_expansion() const { return !frames_.empty() && !frames_.back().outer_file; }
    bool hidden() const { return !frames_.empty() && frames_.back().hidden; }

    char peek() const { return *next_; }
    /// The next character must not be 0.
    char take() { return *next_++; }
    bool skip(char expected);
    const char* cursor() const { return next_; }

    bool at_line_end() const { return *next_ == '\n' || *next_ == '\0'; }
    /// Whether a newline comes next, and `first` after it.
    bool before_line_with(char first) const { return next_[0] == '\n' && next_[1] == first; }

    /// Passes a newline and the caret behind it, if they come next.
    bool skip_continuation();
    /// Passes a newline after which the logical line goes on. All of its tokens have the number of its first line.
    void continue_line();
    /// Passes the newline that ends a logical line, and returns how many physical lines that had.
    int end_line();

    /// Skips blanks and continuations, and returns what comes next without taking it.
    char lex_skip_blanks();
    /// Whether a "(" follows after blanks and continuations, perhaps beyond the end of an expansion.
    bool before_parenthesis() const;

    /// Appends the next character, whole. False when it is a multibyte character that the text's end cuts short.
    [[nodiscard]] bool take_character(std::string& text);
    /// The same within kMaxTextSize; it reports a cut character.
    bool collect(std::string& text);
    /// Ends the compilation when `text` is longer than kMaxTextSize.
    void check_size(const std::string& text);

    /// Appends name characters, in lower case.
    void read_word(std::string& text);
    /// Up to the newline, which stays.
    std::string read_physical_line();
    void skip_logical_line();
    /// The rest of a logical line up to a comment, joined with blanks and without any at its ends.
    std::string read_directive_text();

private:
    /// What an include file interrupts.
    struct FileState {
        SourcePosition position;
        int continuations;
        bool line_records;
    };

    struct Frame {
        std::string text;
        const char* resume;  // in the text underneath
        std::string macro;
        bool hidden;
        std::optional<FileState> outer_file;  // none for an expansion
    };

    void push(std::string text, std::string_view macro, bool hidden, std::optional<FileState> outer_file);
    void pop();

    Diagnostics& diagnostics_;
    Pragmas& pragmas_;
    std::vector<Frame> frames_;  // never reallocated, since the cursors point into it
    const char* next_ = "";
    int continuations_ = 0;  // of the current logical line, so far
};

}  // namespace tarv::compiler
