#pragma once

#include <source_location>
#include <span>
#include <vector>

#include "object/object_file.h"
#include "vm/process/process.h"

// Making the variables of the current process. They and their values lie in its pool.

namespace tarv {

mir_symbol& new_symbol(std::source_location where = std::source_location::current());

/// The machine's flags for a declared symbol, in the current locale.
uint32_t flags_of_declaration(const object::Symbol& declaration);

/// What symbol_dimensions will give for it: a multibyte string takes more bytes than it was declared with.
std::vector<int32_t> dimensions_of_declaration(const object::Symbol& declaration);

/// For a new symbol that has its flags. False when no variable can have these counts.
bool give_shape(mir_symbol& symbol, std::span<const int32_t> counts);
/// A new symbol of the declared type and shape, still without storage. Null after a fatal error.
mir_symbol* read_symbol_from_core(const object::Symbol& declaration);

/// Gives new strings and arrays their storage and their empty values, in one block. `batch` names them in the trace.
void alloc_symbols(std::span<mir_symbol* const> symbols, const char* batch);

/// The trace line of a symbol.
void mir_print_symbol(const mir_symbol& symbol, const char* text,
                      std::source_location where = std::source_location::current());

}  // namespace tarv
