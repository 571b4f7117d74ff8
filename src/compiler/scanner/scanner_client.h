#pragma once

#include <string_view>

#include "compiler/scanner/token.h"

namespace tarv::compiler {

struct SymbolRecord;

/// What a where-used entry says that a source uses. A prototype can give an argument other numbers, up to 32.
enum class WhereUsedKind {
    kInclude = 1,
    kTable = 2,
    kField = 3,
    kDomain = 4,
    kMessage = 5,
    kQuestion = 6,
    kSession = 7,
    kMenu = 8,
    kChart = 9,
    kDll = 10,
    kLabel = 11,
};

/// What the scanner needs of the symbol table. Keywords and macros never get here: they are the scanner's own.
class ScannerClient {
public:
    struct Name {
        Token token;
        SymbolRecord* symbol;
    };

    virtual ~ScannerClient() = default;

    /// Finds a name in the current scope, or enters it. `before_parenthesis`: after blanks, a "(" comes next.
    virtual Name lex_lookup_identifier(std::string_view name, bool before_parenthesis) = 0;
    /// Finds or enters a label, which may be a number.
    virtual SymbolRecord* lex_lookup_label(std::string_view name) = 0;

    virtual void add_where_used(std::string_view name, WhereUsedKind kind) = 0;
    virtual void add_dll_list(std::string_view name) = 0;
    virtual void ident_add_text(std::string_view text) = 0;
};

}  // namespace tarv::compiler
