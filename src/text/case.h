#pragma once

#include <span>
#include <string>

#include "text/encoding.h"

// Character classes and case conversion, by the store mode and the current locale.

namespace tarv {

bool TSSwc_isspace(tss_char c);

/// Of the first character of `text`.
bool TSSmbs_islower(tss_string text);
bool TSSmbs_isupper(tss_string text);

/// The Unicode property of the first character: 1 or 0, or -1 after logging that it cannot be converted.
int ICUIsSpace(tss_string text);
int ICUIsLower(tss_string text);
int ICUIsUpper(tss_string text);

/// Through the single-byte tables; the characters of a multibyte set stay as they are.
tss_char TSSwc_tolower(tss_char c);
tss_char TSSwc_toupper(tss_char c);

void TSSwcs_rtrim_space(std::u32string& characters);

enum class LetterCase { kLower = 0, kUpper = 1 };

/// Converts the text in `field` in place. In the Unicode store mode its length may change: it then uses the room
/// behind its terminator and that of its trailing blanks, or ends earlier with a terminator.
/// Returns 0, or -1 after logging that it is malformed or does not fit; the text is then partly converted.
int TssStringConvertCase(std::span<char> field, LetterCase target);

/// The same by Unicode's rules alone.
int ICUTssStringConvertCase(std::span<char> field, LetterCase target);

/// A converted copy, as long as it needs to be.
std::string with_case(tss_string text, LetterCase target);

}  // namespace tarv
