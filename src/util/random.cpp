#include "util/random.h"

#include <bit>
#include <cmath>

namespace tarv {
namespace {

/// 32 well-spread start values.
constexpr uint32_t seed_table(uint32_t index) {
    const uint32_t spread = (index + 1) * 0x9e3779b9u;
    return (spread ^ spread >> 15) * 0x85ebca6bu;
}

/// One of 16 rearrangements of the word's bytes: each byte is taken from one of its four rotations.
uint32_t rearranged(uint32_t word, uint32_t choice) {
    const uint32_t outer = std::rotr(word, 8 * (choice & 3));
    const uint32_t inner = std::rotr(outer, choice & 4 ? 16 : 0);
    const uint32_t mask = choice & 8 ? 0x00ff00ff : 0xff00ff00;
    return (outer & mask) | (inner & ~mask);
}

}  // namespace

uint32_t RandomGenerator::next_congruential() {
    return congruential_ = congruential_ * 1664525u + 1013904223u;
}

void RandomGenerator::random_seed(uint32_t seed) {
    congruential_ = seed < 32 ? seed_table(seed) : seed ^ seed_table(seed % 32);
    for (auto word = words_.rbegin(); word != words_.rend(); ++word) *word = next_congruential();
    for (auto entry = shuffle_.rbegin(); entry != shuffle_.rend(); ++entry) *entry = next_congruential();
    index_ = congruential_ % words_.size();
}

uint32_t RandomGenerator::random_bits32() {
    const uint32_t pick = words_[index_] -= words_[index_ >= 24 ? index_ - 24 : index_ + 21];
    index_ = (index_ + 1) % words_.size();
    const uint32_t word = shuffle_[pick >> 24];
    shuffle_[pick >> 24] = next_congruential();
    return rearranged(word, pick >> 2 & 15);
}

uint32_t RandomGenerator::random_next(uint32_t bound) {
    return bound == 0 ? 0 : bound - 1 - random_bits23() % bound;
}

double RandomGenerator::random_uniform() {
    constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
    const uint64_t low = random_bits32(), high = random_bits32();
    return std::bit_cast<double>(std::bit_cast<uint64_t>(1.0) | ((high << 32 | low) & kFraction)) - 1;
}

double RandomGenerator::random_exponential(double rate) {
    return -std::log(1 - random_uniform()) / rate;
}

RandomGenerator& random_generator() {
    static RandomGenerator generator;
    return generator;
}

}  // namespace tarv
