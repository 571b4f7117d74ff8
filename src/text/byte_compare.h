#pragma once

#include <cstddef>
#include <string_view>

// Comparisons of unsigned bytes. Each returns the difference of the first pair that differs, or 0;
// the end of a text counts as the byte 0.

namespace tarv {

constexpr int TSSsb_chardiff(int a, int b) {
    return a - b;
}

int TSSstrcmp_diff(std::string_view a, std::string_view b);

/// With both sides taken through the lower-case table.
int TSSstrcasecmp_diff(std::string_view a, std::string_view b);

inline int TSSstrcmp_sb(std::string_view a, std::string_view b) {
    return TSSstrcmp_diff(a, b);
}

inline int TSSstrncmp_sb(std::string_view a, std::string_view b, size_t length) {
    return TSSstrcmp_diff(a.substr(0, length), b.substr(0, length));
}

/// `a` goes through the lower-case table, `b` through the C library's `tolower`.
int TSSstrcasecmp_sb(std::string_view a, std::string_view b);

/// Ignores case and trailing blanks.
int TSSstrcasecmp_blank(std::string_view a, std::string_view b);

/// 0 when the text is all blanks, else its first other byte (signed) minus a blank.
int TSSstr_blank_rest(std::string_view text);

/// Whether all bytes, NULs too, are equal once the shorter side is padded with blanks.
bool TSSmbs_eq_blank_padded(std::string_view a, std::string_view b);

}  // namespace tarv
