#pragma once

#include <cstdint>
#include <optional>

#include "vm/values/symbol.h"

// Copying, filling and comparing the storage of variables, never past the end of either. Misuse is a fatal error of
// the current process. With a limit, an element of an array stands for the rest of that array.

namespace tarv::builtins {

/// Counts numbers, or the bytes of strings.
using Limit = std::optional<int32_t>;

/// These two are false after a fatal error.
bool copy_storage(mir_symbol& destination, mir_symbol& source, Limit limit);
/// Here the limit counts copies of the value.
bool fill_storage(mir_symbol& destination, mir_symbol& value, Limit limit);

/// As memcmp; but single numbers that differ give 1.
int compare_storage(mir_symbol& a, mir_symbol& b, Limit limit);

}  // namespace tarv::builtins
