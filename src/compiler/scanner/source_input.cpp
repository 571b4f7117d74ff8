/*
 * Feeds characters to the scanner from a stack of texts through one cursor, next_, which points
 * into the text of the top frame. Pushing stores the cursor as the place to resume, and popping
 * puts it back, so a text continues just where it was interrupted. A file also saves the position,
 * the count of continuations and the line_records switch of the one outside it; an expansion
 * leaves these alone. Within a file the line number moves only in end_line, which adds the
 * continuations counted so far.
 */
#include "compiler/scanner/source_input.h"

#include <algorithm>

namespace tarv::compiler {
namespace {

constexpr const char* kCutCharacter = "Corrupted multibyte character detected";

const char* after_blanks(const char* text) {
    while (true) {
        if (is_blank(text[0])) {
            ++text;
        } else if (text[0] == '\n' && text[1] == kContinuationMark) {
            text += 2;
        } else {
            return text;
        }
    }
}

/// The newline in front makes the first line one like the others.
std::string scannable(std::string contents) {
    // A 0 is the end of a text for the cursor, so whatever follows the first one is dropped here.
    contents.resize(up_to_nul(contents).size());
    std::erase(contents, '\r');
    contents.insert(contents.begin(), '\n');
    return contents;
}

}  // namespace

SourceInput::SourceInput(Diagnostics& diagnostics, Pragmas& pragmas) : diagnostics_(diagnostics), pragmas_(pragmas) {
    // Room for the main source and 100 texts on it. A reallocation could move short strings, whose
    // characters may lie inside the string object, and leave next_ and the resume pointers
    // dangling.
    frames_.reserve(kMaxNesting + 1);
}

void SourceInput::push_file(SourceText source, bool hidden) {
    const FileState outer{diagnostics_.position(), continuations_, pragmas_.switches().line_records};
    push(scannable(std::move(source.contents)), {}, hidden, outer);
    diagnostics_.position() = {&diagnostics_.source_file(source.path), 0};
    continuations_ = 0;
    pragmas_.enter_file();
}

void SourceInput::push_expansion(std::string_view macro, std::string text, bool hidden) {
    push(std::move(text), macro, hidden, std::nullopt);
}

void SourceInput::push(std::string text, std::string_view macro, bool hidden, std::optional<FileState> outer_file) {
    if (frames_.size() > kMaxNesting) diagnostics_.compile_fatal("Macro recursion / Preprocessor stack overflow");
    frames_.push_back({std::move(text), next_, std::string(macro), hidden || this->hidden(), outer_file});
    // Taken only now, as moving the string into the frame can move its characters.
    next_ = frames_.back().text.c_str();
    diagnostics_.set_macro(macro);
}

bool SourceInput::src_pop_input() {
    if (frames_.size() <= 1) return false;
    if (const auto& outer = frames_.back().outer_file) {
        pragmas_.leave_file();
        diagnostics_.position() = outer->position;
        continuations_ = outer->continuations;
        pragmas_.switches().line_records = outer->line_records;
    }
    pop();
    return true;
}

void SourceInput::pop() {
    next_ = frames_.back().resume;
    frames_.pop_back();
    diagnostics_.set_macro(frames_.empty() ? std::string_view() : frames_.back().macro);
}

// Stops at the end of a file, which is left through src_pop_input or close, since its saved state
// must be dealt with.
void SourceInput::leave_finished_expansions() {
    while (peek() == '\0' && in_expansion()) pop();
}

void SourceInput::close() {
    while (src_pop_input()) {
    }
    if (frames_.empty()) return;
    pragmas_.leave_file();
    pop();
}

bool SourceInput::skip(char expected) {
    if (*next_ != expected) return false;
    ++next_;
    return true;
}

bool SourceInput::skip_continuation() {
    if (!before_line_with(kContinuationMark)) return false;
    continue_line();
    ++next_;
    return true;
}

void SourceInput::continue_line() {
    ++next_;
    ++continuations_;
}

int SourceInput::end_line() {
    ++next_;
    const int lines = 1 + std::exchange(continuations_, 0);
    diagnostics_.position().line += lines;
    return lines;
}

char SourceInput::lex_skip_blanks() {
    const char* end = after_blanks(next_);
    // after_blanks passes a newline only together with a continuation mark, so each one counted
    // here is a continuation.
    continuations_ += std::count(next_, end, '\n');
    next_ = end;
    return peek();
}

bool SourceInput::before_parenthesis() const {
    const char* next = after_blanks(next_);
    // Looks on in the text underneath without popping anything, but never past the end of a file.
    for (auto frame = frames_.rbegin(); *next == '\0' && frame != frames_.rend() && !frame->outer_file; ++frame) {
        next = after_blanks(frame->resume);
    }
    return *next == '(';
}

bool SourceInput::take_character(std::string& text) {
    const size_t size = is_tss_lead(peek()) ? kTssMultibyteSize : 1;
    for (size_t taken = 0; taken < size; ++taken) {
        // Checked for each byte, since take() would step over the terminating 0. Bytes already
        // appended stay in the text.
        if (peek() == '\0') return false;
        text += take();
    }
    return true;
}

bool SourceInput::collect(std::string& text) {
    const bool whole = take_character(text);
    if (!whole) diagnostics_.compile_error(kCutCharacter);
    check_size(text);
    return whole;
}

void SourceInput::check_size(const std::string& text) {
    if (text.size() <= kMaxTextSize) return;
    diagnostics_.compile_fatal("%s buffer overflow while scanning source", peek() == '\n' ? "Line" : "Text");
}

void SourceInput::read_word(std::string& text) {
    while (is_name_part(peek())) {
        // Only single bytes are folded; those of a multibyte character go in unchanged.
        if (!is_tss_lead(peek())) {
            text += fold_case(take());
        } else if (!take_character(text)) {
            diagnostics_.compile_fatal(kCutCharacter);
        }
        check_size(text);
    }
}

std::string SourceInput::read_physical_line() {
    std::string text;
    while (!at_line_end()) collect(text);
    return text;
}

void SourceInput::skip_logical_line() {
    do {
        read_physical_line();
    } while (skip_continuation());
}

std::string SourceInput::read_directive_text() {
    std::string text;
    // Tested between whole characters, so a later byte of a multibyte character that equals the
    // mark does not end the text.
    while (peek() != kCommentMark) {
        if (skip_continuation()) {
            text += ' ';
        } else if (at_line_end()) {
            break;
        } else {
            collect(text);
        }
    }
    return std::string(trim(text, " \t\v\f"));
}

}  // namespace tarv::compiler
