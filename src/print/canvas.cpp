/*
 * Scales integers through a 64-bit product and converts between twips and device units, taking
 * 1440 twips to the inch.
 */
#include "print/canvas.h"

#include <cstdlib>
#include <limits>

namespace tarv::print {

int32_t mul_div(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    // Rounding works on the magnitudes, and the sign is put back afterwards: -3 × 1 / 2 becomes (3
    // + 1) / 2 = 2, then -2.
    const int64_t product = static_cast<int64_t>(a) * b;
    const int64_t half = std::llabs(c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t quotient = (std::llabs(product) + half) / std::llabs(c);
    const int64_t result = negative ? -quotient : quotient;
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) return -1;
    return static_cast<int32_t>(result);
}

int32_t twips_to_device(int32_t twips, int32_t dpi) {
    return mul_div(twips, dpi, 1440);
}

int32_t device_to_twips(int32_t device, int32_t dpi) {
    return mul_div(device, 1440, dpi);
}

}  // namespace tarv::print
