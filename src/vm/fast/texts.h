#pragma once

#include "vm/fast/operation.h"
#include "vm/interpreter/string_stack.h"
#include "vm/values/symbol.h"

// The strings that traces handle themselves: those whose bytes are all there is to them.

namespace tarv::fast {

constexpr bool is_plain_text(uint32_t flags) {
    return (flags & (sym::kType | sym::ARRAY | sym::COMBINED | sym::TSS_STRING | sym::STRIP_SYM)) == sym::STRING;
}

constexpr bool is_plain_destination(uint32_t flags) {
    return (flags & (sym::kType | sym::ARRAY | sym::COMBINED | sym::TSS_STRING | sym::EXPR)) == sym::STRING;
}

void assign_text(mir_symbol& destination, std::string_view field);

/// What follows the text: one NUL as after MOVE, or NULs to the end of the field as after CAT_N.
enum class Rest : bool { kEnded, kFilled };

/// Whether cleaning the string, which writes NULs over the bytes behind its text, would change what one of these views
/// of texts that a statement has yet to copy holds.
bool cleaning_changes(const mir_symbol& string, Pieces views);

/// Any piece may lie in the destination. A first piece that is the destination's own text stays where it is.
void assign_joined(mir_symbol& destination, Pieces pieces, Rest rest, StringStack& scratch);

}  // namespace tarv::fast
