#pragma once

#include <cstdio>
#include <string>

#include "compiler/symbols/symbol_table.h"

namespace tarv::compiler {

/// The names of the flags and state words that are set, between bars.
std::string sym_flag_names(uint32_t flags, object::StateWords state);

/// One line of the dump, as some errors also show it.
void sym_print(const SymbolRecord& symbol, std::FILE* out);

/// The symbol table, by name, for the option -s.
void sym_dump(const SymbolTable& symbols, std::FILE* out);

}  // namespace tarv::compiler
