#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vm/values/symbol.h"

// Reading and writing a symbol as a long, a double or a text, whatever it is. Of an array this is the first element;
// of a multi-language string, the current data language. A plain long or double keeps its number in the symbol
// itself, where it is read and written also while the symbol has no storage. Any other symbol without storage is a
// fatal error of the current process, after which a read gives 0 or the empty text and a write does nothing.

namespace tarv {

/// The slow halves of get_lval, get_dval, put_lval and put_dval.
int32_t converted_to_long(const mir_symbol& symbol);
double converted_to_double(const mir_symbol& symbol);
void put_converted_long(mir_symbol& symbol, int32_t number);
void put_converted_double(mir_symbol& symbol, double number);

inline int32_t get_lval(const mir_symbol& symbol) {
    return symbol.has(sym::LONG) && symbol.contents ? symbol.as_long() : converted_to_long(symbol);
}

inline double get_dval(const mir_symbol& symbol) {
    return symbol.has(sym::DOUBLE) && symbol.contents ? symbol.as_double() : converted_to_double(symbol);
}

inline void put_lval(mir_symbol& symbol, int32_t number) {
    if (symbol.has(sym::LONG) && symbol.contents) {
        symbol.as_long() = number;
    } else {
        put_converted_long(symbol, number);
    }
}

inline void put_dval(mir_symbol& symbol, double number) {
    if ((symbol.flags & (sym::LONG | sym::DOUBLE)) == sym::DOUBLE && symbol.contents) {
        symbol.as_double() = number;
    } else {
        put_converted_double(symbol, number);
    }
}

/// Whether the get operations find a value: one in storage, or the number that a plain long or double keeps.
inline bool has_readable_value(const mir_symbol& symbol) {
    return symbol.contents || (symbol.has(sym::kNumber) && !symbol.has(sym::STRING | sym::POINTER | sym::ARRAY));
}

/// A string's whole field in its own storage, with whatever follows a NUL. A number's text is put on the string stack.
std::string_view get_sval(const mir_symbol& symbol);

/// The same, up to the first NUL.
std::string_view get_text(const mir_symbol& symbol);

/// As get_text, but a NUL follows, and assigning to the symbol does not change it. Valid until the statement ends.
std::string_view get_terminated_text(const mir_symbol& symbol);

// Modes of _get_sval and get_bounded_text.
inline constexpr unsigned kStripBlanks = 1;
inline constexpr unsigned kCutSilently = 2;   // otherwise the user is told when the text does not fit
inline constexpr unsigned kExponentForm = 4;  // a double as "%.15e"

/// Copies the text and a NUL. Returns 0, 1 when the text was cut, or -1 after a fatal error.
int _get_sval(const mir_symbol& symbol, std::span<char> buffer, unsigned mode);

/// As _get_sval, for at most `max_length` bytes of text.
std::string get_bounded_text(const mir_symbol& symbol, size_t max_length, unsigned mode);

void put_sval(mir_symbol& symbol, std::string_view text);

/// The number that a text begins with, after any white space; 0 when there is none. It wraps around.
int32_t leading_long(std::string_view text);

/// The bytes of a long or a double, or of an array of them; nothing for a string.
std::optional<std::span<char>> symbol_numeric_data(const mir_symbol& symbol);

/// The symbol's quick-access slot; -1 for none, and for no symbol.
int get_qid(const mir_symbol* symbol);

/// Whether the symbol has storage. When not, `operation` is named in a fatal error.
bool require_storage(const mir_symbol& symbol, const char* operation);

/// Makes `temporary` a string of this text, which is copied to the string stack unless it lies there.
void mir_return_string(mir_symbol& temporary, std::string_view text);

/// The same for a multibyte string, which gets its header while data languages are active.
void mir_return_mb_string(mir_symbol& temporary, std::string_view text);

}  // namespace tarv
