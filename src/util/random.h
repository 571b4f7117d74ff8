#pragma once

#include <array>
#include <cstdint>

namespace tarv {

/// A lagged subtractive generator that picks from a shuffle table. Stored passwords depend on its exact sequence.
/// Until it is seeded its state is all zeros.
class RandomGenerator {
public:
    void random_seed(uint32_t seed);

    uint32_t random_bits32();
    uint32_t random_bits23() { return random_bits32() & 0x7fffff; }
    /// In 0..bound-1; 0 when the bound is 0.
    uint32_t random_next(uint32_t bound);
    /// In [0, 1).
    double random_uniform();
    double random_exponential(double rate);

private:
    uint32_t next_congruential();

    std::array<uint32_t, 55> words_{};
    std::array<uint32_t, 256> shuffle_{};
    uint32_t congruential_ = 0;
    uint32_t index_ = 0;
};

/// The generator of the 4GL's random functions.
RandomGenerator& random_generator();

}  // namespace tarv
