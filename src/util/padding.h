#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarv {

/// `text` without the run of `padding` at its end. Rows carry long runs of blanks, so the run is measured eight bytes
/// at a time, and the first word that holds another byte tells at once how many of its bytes are padding.
inline std::string_view without_trailing(std::string_view text, char padding) {
    constexpr size_t kWord = sizeof(uint64_t);
    const uint64_t padded_word = 0x0101010101010101ULL * static_cast<uint8_t>(padding);
    size_t end = text.size();
    for (uint64_t word; end >= kWord; end -= kWord) {
        std::memcpy(&word, text.data() + end - kWord, kWord);
        if (const uint64_t differs = word ^ padded_word; differs != 0) {
            // The zero bytes that lie last in memory are the padding.
            const int zero_bits =
                std::endian::native == std::endian::little ? std::countl_zero(differs) : std::countr_zero(differs);
            return text.substr(0, end - static_cast<size_t>(zero_bits) / 8);
        }
    }
    while (end > 0 && text[end - 1] == padding) --end;
    return text.substr(0, end);
}

}  // namespace tarv
