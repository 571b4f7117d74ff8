/*
 * Writes either a line for each token or the text that passes through the scanner, all to one
 * stdio stream. For tokens the line form takes precedence over the text. Tokens, definitions,
 * includes and calls written as text first get a "# line" marker when the current file is not the
 * one last marked, so the output can be traced back to its files.
 */
#include "compiler/scanner/source_trace.h"

namespace tarv::compiler {

void SourceTrace::lex_trace_token(const Lexeme& lexeme) {
    if (options_.writes_tokens) return write_token_line(lexeme);
    if (!writes_text() || lexeme.token == Token::END_OF_FILE) return;
    const bool is_string = lexeme.token == Token::STRING_CONSTANT;
    write_in_current_file(is_string ? string_literal(lexeme.text) : lexeme.text);
}

void SourceTrace::lex_trace_marker() {
    if (!writes_text()) return;
    const SourcePosition& position = diagnostics_.position();
    // The newline in front ends a line that may be only partly written, so that the marker starts
    // at the margin.
    std::fprintf(out_, "\n# %d \"%s\"\n", position.line, position.path());
    marked_file_ = position.file;
}

void SourceTrace::line_ends(int count) {
    if (writes_text()) write(std::string(count, '\n'));
}

void SourceTrace::comment(std::string_view text) {
    if (writes_user_text()) write(text);
}

void SourceTrace::definition(const Macro& macro) {
    if (!writes_user_text()) return;
    std::string line = "#define " + macro.name;
    if (macro.signature.has_parentheses) line += "(" + join(macro.parameters, ", ") + ")";
    line += '\t';
    for (const Macro::Piece& piece : macro.body) {
        line += piece.text;
        // A piece is fixed text and then perhaps a parameter: for a macro of x, "(" with parameter
        // 0 and ")" with none give "(x)".
        if (piece.parameter != Macro::Piece::kNoParameter) line += macro.parameters[piece.parameter];
    }
    write_in_current_file(line);
}

void SourceTrace::system_include(std::string_view name) {
    if (writes_user_text()) write_in_current_file("#include <" + std::string(name) + ">");
}

void SourceTrace::call(const Macro& macro, std::span<const std::string> arguments) {
    if (!writes_user_text()) return;
    write_in_current_file(macro.signature.has_parentheses ? macro.name + "( " + join(arguments, ", ") + ")"
                                                          : macro.name);
}

void SourceTrace::write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out_);
}

void SourceTrace::write_in_current_file(std::string_view text) {
    // Files are compared by address. marked_file_ starts as null, so the first text of a file gets
    // a marker too.
    if (diagnostics_.position().file != marked_file_) lex_trace_marker();
    write(text);
}

void SourceTrace::write_token_line(const Lexeme& lexeme) {
    const SourcePosition& position = diagnostics_.position();
    if (position.file != last_token_.file || position.line != last_token_.line) {
        std::fprintf(out_, "\n----------- %s(%d) ---------\n", position.path(), position.line);
        last_token_ = position;
    }
    const char* text = lexeme.text.c_str();
    // The text appears twice: padded or cut to 20 characters to keep the columns aligned, and in
    // full at the end.
    std::fprintf(out_, "%3d -- %-20.20s %p %p %p %p %s\n", static_cast<int>(lexeme.token), text,
                 static_cast<const void*>(lexeme.symbol), static_cast<const void*>(lexeme.spelling),
                 static_cast<const void*>(position.file), static_cast<const void*>(input_.cursor()), text);
}

}  // namespace tarv::compiler
