#include "util/words.h"

#include <array>

#include "util/strings.h"

namespace tarv {

namespace {

/// A set of bytes that answers in one look, as every byte of a text is tested against two of them.
class ByteSet {
public:
    explicit ByteSet(std::string_view characters) {
        for (const char c : characters) members_[static_cast<unsigned char>(c)] = true;
    }

    bool has(char c) const { return members_[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> members_{};
};

/// Where the separator after the word at `start` stands, or the end of the text.
size_t end_of_word(std::string_view text, size_t start, const ByteSet& separators, bool honour_quotes) {
    const char first = text[start];
    const bool quoted =
        honour_quotes && (first == '"' || first == '\'') && (start == 0 || separators.has(text[start - 1]));
    if (!quoted) {
        size_t end = start;
        while (end < text.size() && !separators.has(text[end])) ++end;
        return end;
    }
    size_t end = start + 2;
    while (end < text.size() && !(text[end - 1] == first && separators.has(text[end]))) ++end;
    return std::min(end, text.size());
}

}  // namespace

std::vector<std::string_view> al_split_words(std::string_view text, std::string_view separators, std::string_view skip,
                                             int flags) {
    text = up_to_nul(text);
    const ByteSet separator_set(separators);
    const ByteSet skip_set(skip);
    std::vector<std::string_view> words;
    for (size_t at = 0; at < text.size(); ++at) {
        if (skip_set.has(text[at])) continue;
        const size_t end = end_of_word(text, at, separator_set, flags & kSplitQuotes);
        size_t kept = end;
        while (kept > at && skip_set.has(text[kept - 1])) --kept;
        if (end > at || !(flags & kSplitDropEmpty)) words.push_back(text.substr(at, kept - at));
        at = end;
    }
    return words;
}

}  // namespace tarv
