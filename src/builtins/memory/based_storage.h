#pragma once

#include <cstdint>
#include <span>

#include "vm/process/process.h"

// The storage that a program allocates for its BASED variables. Such a variable may also lie on storage of another,
// which is then left alone. What is not freed goes with the process.

namespace tarv::builtins {

/// Gives the variable a new shape and storage for that, keeping what fits of its contents. The counts are as
/// symbol_dimensions gives them. False, after a fatal error, when the value would be too large.
bool allocate_based(mir_process& process, mir_symbol& variable, std::span<const int32_t> counts);

/// Makes a string's text `length` bytes long, and returns that text; empty after a fatal error.
std::span<char> mir_based_resize(mir_process& process, mir_symbol& string, size_t length);

/// Leaves the variable without storage.
void free_based(mir_process& process, mir_symbol& variable);

}  // namespace tarv::builtins
