// The scanner's readers of text that is not cut into tokens: SQL statements and usage descriptions.

#include "compiler/scanner/scanner.h"

namespace tarv::compiler {
namespace {

struct UsageWords {
    const char* opening;
    const char* closing;
};

constexpr UsageWords kDllUsage{"dllusage", "enddllusage"};
constexpr UsageWords kFunctionUsage{"functionusage", "endfunctionusage"};

}  // namespace

SqlText Scanner::lex_sql_text(Token first, Token last) {
    SqlText sql;
    // A text that is too long is read to its end all the same, so that its rest is not taken for 4GL.
    while (!pending_ && (input_.peek() != '\0' || input_.src_pop_input())) {
        const std::string piece = read_sql_piece(first, last);
        sql.is_cut = sql.is_cut || sql.text.size() + piece.size() > SqlText::kMaxSize;
        if (!sql.is_cut) sql.text += piece;
    }
    at_line_start_ = false;
    trace_.text(sql.text);
    return sql;
}

/// Returns what the next character, name or string adds to the statement.
std::string Scanner::read_sql_piece(Token first, Token last) {
    const char next = input_.peek();
    std::string piece;
    if (next == '\0') return {};
    if (input_.skip_continuation()) return {kContinuationMark};
    if (next == '\n') return std::string(input_.end_line(), '\n');
    if (next == '"') return read_string(piece) ? string_literal(piece) : "";
    if (next == '\'') return read_sql_quoted();
    if (next == kCommentMark) {
        input_.read_physical_line();
        return {};
    }
    if (!is_name_start(next)) return {input_.take()};

    read_name(piece);
    if (preprocessor_.macros_.contains(piece)) {
        preprocessor_.pp_expand_macro(piece, false);
        return {};
    }
    const Spelling* keyword = find_keyword(piece);
    if (!keyword || keyword->token < first || keyword->token > last) return piece;
    pending_ = keyword;
    return {};
}

/// A text in single quotes goes as it stands, its letters in their case, up to its closing quote (a doubled quote
/// stands for one) or the end of its line.
std::string Scanner::read_sql_quoted() {
    std::string text(1, input_.take());
    while (input_.peek() != '\0' && input_.peek() != '\n') {
        text += input_.take();
        if (text.back() != '\'') continue;
        if (input_.peek() != '\'') break;
        text += input_.take();
    }
    return text;
}

std::optional<std::string> Scanner::lex_usage_text(UsageKind kind) {
    const UsageWords& words = kind == UsageKind::kDll ? kDllUsage : kFunctionUsage;
    const int opening_line = diagnostics_.position().line;
    input_.leave_finished_expansions();
    const char* begin = input_.cursor() + (is_space(input_.peek()) ? 1 : 0);

    // Only the first word of a line can close the block.
    while (true) {
        input_.lex_skip_blanks();
        const char* end = input_.cursor();
        std::string word;
        input_.read_word(word);
        if (word == words.closing) {
            trace_.lex_trace_marker();
            return std::string(begin, end);
        }
        if (word == kDllUsage.opening || word == kFunctionUsage.opening) break;
        input_.skip_logical_line();
        if (input_.peek() == '\0') break;
        input_.end_line();
    }
    diagnostics_.compile_error("Missing '%s' for '%s' at line %d.", words.closing, words.opening, opening_line);
    return std::nullopt;
}

}  // namespace tarv::compiler
