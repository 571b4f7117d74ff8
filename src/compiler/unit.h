#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "compiler/code/code_buffer.h"
#include "compiler/parser/blocks.h"
#include "compiler/scanner/scanner.h"
#include "compiler/sql_checker.h"
#include "compiler/symbols/symbol_table.h"

namespace tarv::compiler {

/// All the state of one compilation. What it is given must outlive it.
struct Unit {
    /// `out` takes the traces of the scanner and the lines of the symbol table that some errors show.
    Unit(const CompileOptions& given_options, Diagnostics& given_diagnostics, SourceProvider& files,
         SqlCheckers checkers = {}, std::FILE* given_out = stdout)
        : options(given_options),
          diagnostics(given_diagnostics),
          sql_checkers(checkers),
          out(given_out),
          preprocessor(options, diagnostics, files, symbols, out) {}

    const Switches& switches() const { return preprocessor.switches(); }
    /// The token that was read last.
    const Lexeme& token() const { return scanner.current(); }

    const CompileOptions& options;
    Diagnostics& diagnostics;
    const SqlCheckers sql_checkers;
    std::FILE* const out;

    SymbolTable symbols{options, diagnostics};
    Preprocessor preprocessor;
    Scanner scanner{preprocessor};

    // The function that is being compiled.
    CodeBuffer code{diagnostics};
    BlockStack blocks;
    std::optional<Position> last_value_return;
    bool unreachable = false;
    bool uses_string_buffer = false;  // since the start of the last condition or loop limit

    // The program so far.
    std::string source_path;
    Function* main = nullptr;
    Function* initializer = nullptr;  // none without the standard library
    Routine start_code;
    std::vector<Function*> bodies;  // in the order of the source
    bool is_dll = false;
    std::optional<std::string> dll_usage_text;
    int sql_statements = 0;
};

}  // namespace tarv::compiler
