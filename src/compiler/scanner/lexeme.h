#pragma once

#include <string>

#include "compiler/scanner/scanner_client.h"
#include "compiler/scanner/token.h"
#include "util/strings.h"

namespace tarv::compiler {

/// A token as it was read.
struct Lexeme {
    Token token = Token::END_OF_FILE;
    /// What messages call it: a name in lower case, a string's contents, an integer in decimal without leading zeros.
    std::string text;
    const Spelling* spelling = nullptr;  // of a keyword, an operator or a punctuation mark
    SymbolRecord* symbol = nullptr;      // of a name or a label
};

/// A string as a source must spell it.
inline std::string string_literal(std::string_view contents) {
    return '"' + replace_all(contents, "\"", "\"\"") + '"';
}

}  // namespace tarv::compiler
