#pragma once

#include "vm/values/symbol.h"

// Both give a negative number, 0 or a positive one, of symbols that have storage. Doubles count as equal when they
// differ only in digits that cannot be trusted.

namespace tarv {

/// A string is positive unless it is empty.
int sign_of(const mir_symbol& symbol);

/// Single-byte strings are equal only when their bytes are, whatever the collation says.
enum class Asking : bool { kEquality, kOrder };

/// `b` is taken as a number or a text, as `a` is.
int compare_symbols(const mir_symbol& a, const mir_symbol& b, Asking asking);

}  // namespace tarv
