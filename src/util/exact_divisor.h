#pragma once

#include <bit>
#include <cstdint>
#include <optional>

namespace tarv {

/// Division by a constant that tells at once whether a number is a multiple of it, with a multiplication where a
/// division would be: the quotient of a multiple of d = 2^k * m (m odd) is its k-bit shift times m's inverse modulo
/// 2^64, and that product stays at most (2^64 - 1) / m exactly for the multiples.
class ExactDivisor {
public:
    /// `divisor` must be positive.
    explicit constexpr ExactDivisor(uint64_t divisor)
        : shift_(std::countr_zero(divisor)),
          inverse_(inverse_of(divisor >> shift_)),
          limit_(UINT64_MAX / (divisor >> shift_)) {}

    /// `number` / divisor when the division leaves nothing over.
    constexpr std::optional<uint64_t> quotient(uint64_t number) const {
        if (shift_ > 0 && (number & ((uint64_t{1} << shift_) - 1)) != 0) return std::nullopt;
        const uint64_t product = (number >> shift_) * inverse_;
        if (product > limit_) return std::nullopt;
        return product;
    }

private:
    /// Newton's iteration doubles the correct low bits of x * odd ≡ 1 at each step; x = odd is right to three.
    static constexpr uint64_t inverse_of(uint64_t odd) {
        uint64_t x = odd;
        for (int step = 0; step < 5; ++step) x *= 2 - odd * x;
        return x;
    }

    int shift_;
    uint64_t inverse_;
    uint64_t limit_;
};

}  // namespace tarv
