/*
 * Draws the level of a new skip list node from a pool of random bits, refilled from rand when it
 * runs short.
 */
#include "sql/base/skip_list.h"

#include <cstdlib>

namespace tarv {

namespace {

constexpr int32_t kBitsPerStep = 2;
constexpr uint32_t kStepMask = 3;
constexpr uint32_t kStepThreshold = 3;
constexpr int32_t kBitsPerDraw = 15;

/// Random bits shared by all lists.
struct RandomBits {
    uint32_t pool = 0;
    int32_t count = 0;

    uint32_t Take() {
        if (count < kBitsPerStep) {
            // New bits go above those left over: seven steps use 14 of 15 bits, and the last one
            // stays at the bottom.
            pool |= (static_cast<uint32_t>(std::rand()) & ((1u << kBitsPerDraw) - 1)) << count;
            count += kBitsPerDraw;
        }
        uint32_t draw = pool;
        pool >>= kBitsPerStep;
        count -= kBitsPerStep;
        return draw;
    }
};

RandomBits& random_bits() {
    static RandomBits bits;
    return bits;
}

}  // namespace

int32_t skip_list_random_level() {
    int32_t level = 0;
    while ((random_bits().Take() & kStepMask) >= kStepThreshold) {
        if (++level == kSkipListMaxLevel) break;
    }
    return level;
}

}  // namespace tarv
