#pragma once

#include <span>
#include <string>
#include <string_view>

#include "env/texts/data_languages.h"
#include "vm/values/symbol.h"

// While data languages are active, a multibyte string that is not a view holds a text for each of them. Every element
// then begins with a header, the address of its language block and a version, which is followed by its default text.
// An element without a block is flat: the default text serves every language. A block has a slot for each language:
// a text as long as the default, and a status byte. A plain write makes the element flat and raises its version, by
// which older views on it are known to be stale. For any other symbol these functions do the plain thing.

namespace tarv {

inline constexpr uint32_t kMlHeaderSize = 12;

inline bool data_languages_active() {
    return al_data_langs_used();
}

/// The base language, until one is chosen.
inline int current_data_language() {
    return std::max(al_current_lang(), 0);
}

inline bool mir_is_ml_symbol(const mir_symbol& symbol) {
    return (symbol.flags & (sym::TSS_STRING | sym::EXPR)) == sym::TSS_STRING && data_languages_active();
}

/// The `length` of a multibyte string with room for so many bytes of text.
inline uint32_t ml_length(uint32_t text_length) {
    return data_languages_active() ? text_length + kMlHeaderSize : text_length;
}

/// One language's text of the first element; null without storage.
char* mir_symbol_data_lang(const mir_symbol& symbol, int language);

inline char* mir_symbol_data(const mir_symbol& symbol) {
    return mir_is_ml_symbol(symbol) ? mir_symbol_data_lang(symbol, current_data_language()) : symbol.contents;
}

inline size_t mir_symbol_length(const mir_symbol& symbol) {
    return mir_is_ml_symbol(symbol) ? symbol.length - std::min(symbol.length, kMlHeaderSize) : symbol.length;
}

/// The field that holds a string's current text; empty without storage.
inline std::span<char> mir_symbol_text(const mir_symbol& string) {
    return {mir_symbol_data(string), string.contents ? mir_symbol_length(string) : 0};
}

/// The first element's block, empty when it is flat; and its version, 0 for a symbol of another kind.
std::span<char> mlsym_block(const mir_symbol& symbol);
uint32_t mlsym_version(const mir_symbol& symbol);

/// The code of the language whose text a slot holds.
std::string mlsym_lang_name(const mir_symbol& symbol, int slot);

/// Makes new storage, from the byte `offset` on, into flat elements.
void mlsym_init_headers(mir_symbol& symbol, size_t offset = 0);

/// Gives the first element a block, with the default text in every slot, unless it has one. Returns the block.
std::span<char> mlsym_fill_block(mir_symbol& symbol);

/// Drops the first element's block when none of its slots has a text of its own.
void mlsym_collapse(mir_symbol& symbol);

/// Makes the elements from the byte `offset` on flat, with their default text, and raises their versions.
void mlsym_free(mir_symbol& symbol, size_t offset = 0);

/// Frees the blocks, and then the storage itself, which must be a block of the allocator.
void mlsym_free_values(mir_symbol& symbol);

/// The slow half of mlsym_propagate_write.
void flatten_after_write(mir_symbol& symbol);

/// Call this after writing into a symbol's current text: that text becomes the one for all languages.
inline void mlsym_propagate_write(mir_symbol& symbol) {
    if (symbol.has(sym::TSS_STRING) && data_languages_active()) flatten_after_write(symbol);
}

/// False, after a fatal error, when the base has changed since the view was made.
bool mlsym_check_view(const mir_symbol& view, const mir_symbol& base);

/// Assigns the first element of a multi-language `source`, with all its languages if the destination can hold them.
void mir_assign_ml_string(mir_symbol& destination, const mir_symbol& source);

/// Copies at most `size` bytes, and no more than both have; multi-language values by whole elements. They may overlap.
void mir_copy_ml_symbol(mir_symbol& destination, const mir_symbol& source, size_t size);

/// The value without pointers: a block for every multi-language element, and otherwise its bytes.
std::string mlsym_to_buffer(const mir_symbol& symbol);
void mlsym_from_buffer(mir_symbol& symbol, std::string_view flat);

/// Assigns all languages from slots of `width` bytes and a status byte. False after a fatal error.
bool mlsym_fill_from_mlvbuf(mir_symbol& symbol, std::string_view slots, size_t width);

/// Fills every text from the byte `offset` of the value on.
void mlsym_fill(mir_symbol& symbol, char fill, size_t offset = 0);

// Changing the `length` of a string: shrink the slots before the storage is resized, and after that reallocate the
// blocks of the elements in the first `size` bytes and resize the texts.
void mlsym_shrink_slots(mir_symbol& symbol, uint32_t old_length);
void mlsym_realloc(mir_symbol& symbol, size_t size);
void mlsym_resize(mir_symbol& symbol, uint32_t old_length);

/// Clears what follows the NUL in each text of the first element.
void mir_symbol_pad_strings(mir_symbol& symbol);

}  // namespace tarv
