/*
 * Compares byte strings held in views, by plain bytes, without regard to case, or with blanks at
 * the end ignored. The three plain comparisons share one loop that takes the end of a view as a
 * NUL and lets the first differing pair decide. TSSmbs_eq_blank_padded instead uses the full
 * views, so a NUL inside them is an ordinary byte.
 */
#include "text/byte_compare.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "text/char_tables.h"
#include "util/strings.h"

namespace tarv {

namespace {

unsigned char byte_at(std::string_view text, size_t index) {
    return index < text.size() ? static_cast<unsigned char>(text[index]) : 0;
}

unsigned char c_library_lower(unsigned char c) {
    return static_cast<unsigned char>(std::tolower(c));
}

// Each side has its own mapping. A NUL or the end of `a` finishes the loop even without a
// difference.
template <typename MapA, typename MapB>
int compare_mapped(std::string_view a, std::string_view b, MapA map_a, MapB map_b) {
    for (size_t i = 0;; ++i) {
        const unsigned char byte = byte_at(a, i);
        const int difference = TSSsb_chardiff(map_a(byte), map_b(byte_at(b, i)));
        if (difference != 0 || byte == 0) return difference;
    }
}

}  // namespace

int TSSstrcmp_diff(std::string_view a, std::string_view b) {
    return compare_mapped(a, b, std::identity(), std::identity());
}

int TSSstrcasecmp_diff(std::string_view a, std::string_view b) {
    return compare_mapped(a, b, TSSsb_tolower, TSSsb_tolower);
}

int TSSstrcasecmp_sb(std::string_view a, std::string_view b) {
    return compare_mapped(a, b, TSSsb_tolower, c_library_lower);
}

// Compares the common length first, then what remains: "ab" against "ABC" gives 0 - 35 = -35.
int TSSstrcasecmp_blank(std::string_view a, std::string_view b) {
    a = up_to_nul(a);
    b = up_to_nul(b);
    const size_t common = std::min(a.size(), b.size());
    const int difference = compare_mapped(a.substr(0, common), b.substr(0, common), c_library_lower, c_library_lower);
    return difference != 0 ? difference : TSSstr_blank_rest(a.substr(common)) - TSSstr_blank_rest(b.substr(common));
}

// A tab gives 9 - 32 = -23, so it sorts below a blank.
int TSSstr_blank_rest(std::string_view text) {
    text = trim_left(up_to_nul(text), " ");
    return text.empty() ? 0 : static_cast<signed char>(text[0]) - ' ';
}

bool TSSmbs_eq_blank_padded(std::string_view a, std::string_view b) {
    if (a.size() < b.size()) std::swap(a, b);
    return a.starts_with(b) && a.find_first_not_of(' ', b.size()) == a.npos;
}

}  // namespace tarv
