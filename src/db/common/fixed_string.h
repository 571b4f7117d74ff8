/*
 * Stores a short text inside the object, with its length and a closing zero, and lets it be
 * compared with other kinds of string. The constructors lead to a single one that does the
 * cutting.
 */
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarv {

/// A name of at most `Capacity` characters, held in place so that it can lie in shared memory. Longer texts are cut.
template <size_t Capacity>
class FixedString {
public:
    constexpr FixedString() = default;
    constexpr FixedString(std::string_view text) {
        // The text ends at its first zero byte or at Capacity, whichever comes first: with 8,
        // "tccom001.item" becomes "tccom001".
        text = text.substr(0, std::min(Capacity, text.find('\0')));
        std::copy(text.begin(), text.end(), chars_);
        size_ = static_cast<unsigned char>(text.size());
    }
    // The pointer must not be null, because its length is measured.
    constexpr FixedString(const char* text) : FixedString(std::string_view(text)) {}
    FixedString(const std::string& text) : FixedString(std::string_view(text)) {}

    constexpr const char* c_str() const { return chars_; }
    constexpr std::string_view view() const { return {chars_, size_}; }
    std::string str() const { return std::string(view()); }
    constexpr operator std::string_view() const { return view(); }
    constexpr size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }

    // Compares the whole array, which works because the bytes behind the text stay zero.
    constexpr bool operator==(const FixedString&) const = default;
    constexpr bool operator==(std::string_view other) const { return view() == other; }
    constexpr bool operator==(const char* other) const { return view() == other; }
    bool operator==(const std::string& other) const { return view() == other; }
    constexpr auto operator<=>(const FixedString& other) const { return view() <=> other.view(); }

private:
    // The length has to fit in one byte.
    static_assert(Capacity < 256);
    char chars_[Capacity + 1] = {};
    unsigned char size_ = 0;
};

}  // namespace tarv
