#pragma once

#include <string>
#include <string_view>

#include "compiler/symbols/symbol_table.h"

// The names that a source takes from the data dictionary: domains and their values, columns, and table records.

namespace tarv::compiler {

/// The full name; empty for none.
std::string domain_name(const qpd_domain* domain);

/// The record of a domain, with its type and, for a string, its length. Null after an error.
const SymbolRecord* sym_set_domain(SymbolTable& symbols, Diagnostics& diagnostics, const std::string& name);

/// Whether an unknown name before a "(" is a function, and not a column or a record with subscripts.
bool is_call_name(const SymbolTable& symbols, std::string_view name);

/// Declares "domain.keyword"; null, and no error, for any other name.
SymbolRecord* resolve_domain_value(SymbolTable& symbols, std::string_view name);

/// Declares a column or "rcd.table"; null after an error.
SymbolRecord* resolve_dd_name(SymbolTable& symbols, Diagnostics& diagnostics, const std::string& name);

/// What "domainof" gives for a variable or a column; empty after an error.
std::string domain_name_of(const SymbolTable& symbols, Diagnostics& diagnostics, const std::string& name);

}  // namespace tarv::compiler
