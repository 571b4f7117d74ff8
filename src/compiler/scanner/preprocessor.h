#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "compiler/diagnostics.h"
#include "compiler/options.h"
#include "compiler/scanner/conditionals.h"
#include "compiler/scanner/macro_reader.h"
#include "compiler/scanner/macros.h"
#include "compiler/scanner/pragmas.h"
#include "compiler/scanner/scanner_client.h"
#include "compiler/scanner/source_files.h"
#include "compiler/scanner/source_input.h"
#include "compiler/scanner/source_trace.h"

namespace tarv::compiler {

/// Directives and macros. There is no separate pass: the scanner calls this when it meets one, and reads on from
/// whatever has then been pushed on the input. Everything that it is given must outlive it.
class Preprocessor {
public:
    /// The output of -E, -E1 and -t goes to `trace_out`.
    Preprocessor(const CompileOptions& options, Diagnostics& diagnostics, SourceProvider& files, ScannerClient& client,
                 std::FILE* trace_out = stdout);
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    /// Defines a macro from "name" or "name=value", and notes that in the object's idents.
    void pp_define_option(std::string_view text);
    void pp_pragma(std::string_view text) { pragmas_.pp_pragma(text); }

    /// Starts a pass over the built-ins' prototypes, or over a source. Macros and conditionals carry over.
    void open_builtins();
    void src_open_main(const std::string& name);
    /// Ends a pass, and reports the ranges of "#pragma language" that it left open.
    void close_source() { input_.close(); }
    /// After the last pass.
    void report_open_conditionals() { conditionals_.report_open(); }

    /// What "#line" does: the line after this one has that number in that file.
    void set_next_line(std::string_view path, uint32_t number, bool line_records);

    const Switches& switches() const { return pragmas_.switches(); }

private:
    friend class Scanner;

    /// Carries out the directive whose word was just read; false when it is none of the preprocessor's.
    bool run_directive(std::string_view word);

    /// Reads the arguments of the macro whose name was just read, and pushes its expansion. With `may_hide` the trace
    /// shows the call of a system include's macro in place of its expansion.
    void pp_expand_macro(const std::string& name, bool may_hide);
    const Macro& called_macro(const std::string& name, bool has_parentheses, size_t argument_count);

    void pp_define();
    void pp_undef();
    void enter_macro(Macro macro);
    bool pp_check_boolean_macro(const Macro& macro);
    bool tolerates_illegal_body(const std::string& message);

    void pp_include();
    std::optional<std::string> read_include_name(char closing);
    void include_system_file(const std::string& name);

    const CompileOptions& options_;
    Diagnostics& diagnostics_;
    SourceProvider& files_;
    ScannerClient& client_;

    Pragmas pragmas_;
    SourceInput input_;
    SourceTrace trace_;
    MacroTable macros_;
    MacroReader reader_;
    Conditionals conditionals_;
    std::unordered_set<std::string> included_;  // by the names as they were written
    size_t calls_ended_by_input_ = 0;           // in a row
};

}  // namespace tarv::compiler
