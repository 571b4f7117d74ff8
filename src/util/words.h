#pragma once

#include <string_view>
#include <vector>

namespace tarv {

inline constexpr int kSplitDropEmpty = 1;
/// A quote at the start of a word hides separators until the same quote ends a word. The quotes stay in the word.
inline constexpr int kSplitQuotes = 2;

/// The words between `separators`, without `skip` characters at either end. Two separators in a row enclose an empty
/// word, unless they are skip characters too; a separator at the end of the text does not.
std::vector<std::string_view> al_split_words(std::string_view text, std::string_view separators,
                                             std::string_view skip = {}, int flags = 0);

inline std::vector<std::string_view> al_split_blanks(std::string_view text) {
    return al_split_words(text, " \t", " \t", kSplitDropEmpty | kSplitQuotes);
}

inline std::vector<std::string_view> al_split_bar(std::string_view text) {
    return al_split_words(text, "|");
}

}  // namespace tarv
