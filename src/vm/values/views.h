#pragma once

#include <optional>
#include <span>

#include "vm/values/symbol.h"

// Symbols that stand for a part of another, and share its storage. Offsets count from 0 and must be in range.

namespace tarv {

/// Makes `element` point at a number of an array.
void point_at_number(mir_symbol& element, const mir_symbol& array, size_t index);

/// Makes `element` point at the whole string that begins so many bytes into a string array.
void point_at_string(mir_symbol& element, const mir_symbol& array, size_t offset);

/// An element by its place in the array's storage, and the number of places that this has room for.
mir_symbol array_element(const mir_symbol& array, size_t index);
size_t element_count(const mir_symbol& array);

/// Makes `view`, which may be `string` itself, an EXPR view on some bytes of a string's current text.
void make_view(mir_symbol& view, const mir_symbol& string, size_t offset, size_t length);

/// An element or a substring, or nothing when an index is out of range. Indices count from 1. For numbers they are the
/// subscripts, outermost first; for strings a byte position, any subscripts, and the length wanted.
std::optional<mir_symbol> mir_element_symbol(const mir_symbol& array, std::span<const int32_t> indices);

enum class LanguageCheck : bool { kNo, kYes };

/// The string that a view is a part of. Nothing, after a fatal error, when the view does not lie in that string or,
/// with the check, not in the text of the current data language.
std::optional<mir_symbol> mir_base_symbol(const mir_symbol& view, LanguageCheck check);

}  // namespace tarv
