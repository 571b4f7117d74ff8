#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/options.h"
#include "compiler/scanner/lexeme.h"
#include "compiler/scanner/macros.h"
#include "compiler/scanner/source_input.h"

namespace tarv::compiler {

/// What zuv_pre shows of the scanner's work: all preprocessed text (-E), the user's own with its comments and macro
/// definitions (-E1), or a line for each token (-t). Each call writes only what the options ask for.
class SourceTrace {
public:
    SourceTrace(const CompileOptions& options, const Diagnostics& diagnostics, const SourceInput& input, std::FILE* out)
        : options_(options), diagnostics_(diagnostics), input_(input), out_(out) {}

    void lex_trace_token(const Lexeme& lexeme);
    /// Says where the text goes on, after lines that were left out.
    void lex_trace_marker();

    void text(std::string_view text) {
        if (writes_text()) write(text);
    }
    void line_ends(int count);
    void comment(std::string_view text);

    void definition(const Macro& macro);
    void system_include(std::string_view name);
    /// Stands for the expansion of a hidden macro.
    void call(const Macro& macro, std::span<const std::string> arguments);

private:
    bool writes_user_text() const { return options_.writes_user_text && !input_.hidden(); }
    bool writes_text() const { return options_.writes_all_text || writes_user_text(); }

    void write(std::string_view text);
    void write_in_current_file(std::string_view text);
    void write_token_line(const Lexeme& lexeme);

    const CompileOptions& options_;
    const Diagnostics& diagnostics_;
    const SourceInput& input_;
    std::FILE* out_;
    const SourceFile* marked_file_ = nullptr;
    SourcePosition last_token_;
};

}  // namespace tarv::compiler
