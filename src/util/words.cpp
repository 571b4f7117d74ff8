#include "util/words.h"

#include "util/strings.h"

namespace tarv {

namespace {

bool contains(std::string_view characters, char c) {
    return characters.find(c) != std::string_view::npos;
}

/// Where the separator after the word at `start` stands, or the end of the text.
size_t end_of_word(std::string_view text, size_t start, std::string_view separators, bool honour_quotes) {
    const char first = text[start];
    if (!honour_quotes || !contains("\"'", first) || (start > 0 && !contains(separators, text[start - 1]))) {
        return std::min(text.find_first_of(separators, start), text.size());
    }
    size_t end = start + 2;
    while (end < text.size() && !(text[end - 1] == first && contains(separators, text[end]))) ++end;
    return std::min(end, text.size());
}

}  // namespace

std::vector<std::string_view> al_split_words(std::string_view text, std::string_view separators, std::string_view skip,
                                             int flags) {
    text = up_to_nul(text);
    std::vector<std::string_view> words;
    for (size_t at = 0; at < text.size(); ++at) {
        if (contains(skip, text[at])) continue;
        const size_t end = end_of_word(text, at, separators, flags & kSplitQuotes);
        if (end > at || !(flags & kSplitDropEmpty)) words.push_back(trim_right(text.substr(at, end - at), skip));
        at = end;
    }
    return words;
}

}  // namespace tarv
