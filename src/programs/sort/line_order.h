#pragma once

// The order of two lines under the keys of a sort. A line is its bytes up to and including its newline.

#include <array>
#include <cstdint>
#include <string_view>

#include "programs/sort/sort_keys.h"

namespace tarv {

class LineOrder {
public:
    /// Takes the text support's order as it is now: the store mode, the weights and the lower-case table.
    explicit LineOrder(const SortSettings& settings);

    /// Where a key lies in a line.
    struct KeySpan {
        const char* at;
        const char* end;  // where the key ends as if a newline stood there
    };
    size_t key_count() const { return settings_.keys.size(); }
    /// The spans of every key of a line, key_count() of them, so that a line compared often is searched once.
    void prepare(std::string_view line, KeySpan* spans) const;

    /// Negative, 0 or positive.
    int compare(std::string_view a, const KeySpan* keys_a, std::string_view b, const KeySpan* keys_b) const;
    int compare(std::string_view a, std::string_view b) const;

private:
    void find_key(const SortKey& key, std::string_view line, KeySpan& span) const;
    const char* skip_field(const char* at, const char* newline) const;
    int compare_keys(KeySpan a, KeySpan b, const SortKey& key) const;
    int compare_plain(KeySpan a, KeySpan b) const;
    int compare_numbers(KeySpan a, KeySpan b) const;
    int compare_characters(uint32_t a, uint32_t b) const;

    const SortSettings& settings_;
    bool collating_;
    std::array<uint32_t, 256> weights_{};
    std::array<uint8_t, 256> lower_{};
};

}  // namespace tarv
