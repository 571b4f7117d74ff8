#pragma once

#include <string_view>

#include "vm/values/symbol.h"

namespace tarv {

/// Assigns any value to any symbol, converting it. False when the current process has failed by it: a side has no
/// storage, or the two do not go together.
bool mir_assign_symbol(mir_symbol& destination, const mir_symbol& source);

/// The rarer cases of mir_assign_symbol: arrays, record buffers, and numbers into strings. Both sides have storage.
bool mv_symbols(mir_symbol& destination, const mir_symbol& source);

/// Writes a text into a string that has storage. `text_flags` are those of the symbol that the text comes from.
void mir_put_string_in_symbol(mir_symbol& symbol, std::string_view text, uint32_t text_flags = 0);

/// Before writing into a view: turns the NULs that lead up to it into blanks, so that its base reads as one text,
/// and makes the view FIXED.
void mir_view_blank_prefix(mir_symbol& view);

/// Fills a string's current text from `offset` on with blanks or NULs, unless it is NOT_FIXED.
void mir_fill_after(mir_symbol& symbol, size_t offset);

/// Before using a string's whole field: clears the old text that assignments have left behind its NUL.
void mir_clean_dirty(mir_symbol& symbol);

}  // namespace tarv
