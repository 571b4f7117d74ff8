#pragma once

#include <span>
#include <string_view>

// Case and class of single-byte characters. The tables start as ISO 8859-1, with no spaces or digits,
// and are completed from lib/nlsinf when a locale is set.

namespace tarv {

unsigned char TSSsb_toupper(unsigned char c);
unsigned char TSSsb_tolower(unsigned char c);
bool TSSsb_islower(unsigned char c);
bool TSSsb_isupper(unsigned char c);
bool TSSsb_isspace(unsigned char c);
bool TSSsb_isdigit(unsigned char c);

/// A `partner` of 0 means that `c` has none.
void TSSsb_set_upper(unsigned char c, unsigned char partner);
void TSSsb_set_lower(unsigned char c, unsigned char partner);
void TSSsb_add_space(unsigned char c);
void TSSsb_add_digit(unsigned char c);

/// Adds ASCII's white space and digits.
void TSSsb_add_default_sets();

void TSSsb_clear_case();
void TSSsb_clear_spaces();
void TSSsb_clear_digits();

/// Writes all tables to standard error.
void TSSsb_print_tables();

/// Map every byte before the terminator.
void TSSstrntolower_sb(std::span<char> text);
void TSSstrntoupper_sb(std::span<char> text);
void TSSstrtolower_sb(char* text);
void TSSstrtoupper_sb(char* text);

/// Reads lib/nlsinf/<locale>, or else the shift table, into the tables.
void TSSload_char_tables(std::string_view locale);

}  // namespace tarv
