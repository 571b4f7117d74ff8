#include "util/text_search.h"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tarv {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighs = 0x8080808080808080;

/// The high bit of each byte of `word` that is 0. A borrow can mark a byte above a true zero too, but never below the
/// first, so the lowest mark is exact.
constexpr uint64_t zero_bytes(uint64_t word) {
    return (word - kOnes) & ~word & kHighs;
}

uint64_t load_word(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

/// Finds, from `at` on, the first byte that is the NUL or `first`; `size` when there is none.
class Scanner {
public:
    Scanner(std::string_view field, char first)
        : data_(field.data()),
          size_(field.size()),
          first_(first),
#ifdef __SSE2__
          nul_(_mm_setzero_si128()),
          firsts_(_mm_set1_epi8(first)),
#endif
          pattern_(kOnes * static_cast<uint8_t>(first)) {
    }

    size_t next(size_t at) const {
#ifdef __SSE2__
        for (; at + sizeof(__m128i) <= size_; at += sizeof(__m128i)) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + at));
            const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(block, nul_), _mm_cmpeq_epi8(block, firsts_));
            if (const int mask = _mm_movemask_epi8(marks))
                return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
#endif
        for (; at + sizeof(uint64_t) <= size_; at += sizeof(uint64_t)) {
            const uint64_t word = load_word(data_ + at);
            if (const uint64_t marks = zero_bytes(word) | zero_bytes(word ^ pattern_)) {
                return at + static_cast<size_t>(std::countr_zero(marks)) / 8;
            }
        }
        for (; at < size_; ++at) {
            if (data_[at] == '\0' || data_[at] == first_) return at;
        }
        return size_;
    }

private:
    const char* data_;
    size_t size_;
    char first_;
#ifdef __SSE2__
    __m128i nul_, firsts_;
#endif
    uint64_t pattern_;
};

/// How the field's text goes on at `at` after the sought text's first byte.
enum class Match { kFound, kDiffers, kRunsOut };

Match match_after(std::string_view field, size_t at, std::string_view sought) {
    for (size_t offset = 1; offset < sought.size() && sought[offset] != '\0'; ++offset) {
        if (at + offset >= field.size()) return Match::kRunsOut;
        if (field[at + offset] != sought[offset]) return Match::kDiffers;
    }
    return Match::kFound;
}

}  // namespace

// One pass finds the first byte that is either the NUL or the sought text's first byte, many at a time. A candidate
// whose rest runs past the field leaves less room to those after it.
size_t find_in_text(std::string_view field, std::string_view sought) {
    const Scanner scanner(field, sought.front());
    for (size_t at = scanner.next(0); at < field.size() && field[at] != '\0'; at = scanner.next(at + 1)) {
        switch (match_after(field, at, sought)) {
            case Match::kFound: return at;
            case Match::kRunsOut: return std::string_view::npos;
            case Match::kDiffers: break;
        }
    }
    return std::string_view::npos;
}

}  // namespace tarv
