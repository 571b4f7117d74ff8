/*
 * Converts floating-point bits between the IEEE, NSK and OS/390 layouts, with IEEE in the middle,
 * so that each foreign format needs just one routine each way. Floats::convert loads the bytes as
 * an integer, makes IEEE bits of it, turns those into the target and stores them in the same
 * place. One template serves both sizes, with its field widths derived from the types. Fraction
 * bits that the target has no room for are cut off, not rounded.
 */
#include "env/formats/foreign_floats.h"

#include <algorithm>
#include <csignal>
#include <limits>

#include "env/log/log.h"
#include "util/bytes.h"
#include "util/hex.h"

namespace tarv {
namespace {

/// The conversions of the bits of one size of number.
template <class Real, class Bits>
struct Floats {
    static constexpr bool kDouble = sizeof(Real) == 8;
    static constexpr const char* kName = kDouble ? "double" : "float";
    static constexpr int kWidth = 8 * sizeof(Bits);
    static constexpr Bits kSign = Bits{1} << (kWidth - 1);

    // IEEE: sign, exponent, fraction.
    static constexpr int kFractionBits = std::numeric_limits<Real>::digits - 1;
    static constexpr Bits kHiddenBit = Bits{1} << kFractionBits;
    static constexpr int kBias = std::numeric_limits<Real>::max_exponent - 1, kSpecialExponent = 2 * kBias + 1;
    // NSK: sign, fraction, exponent.
    static constexpr int kNskBias = 256, kNskExponentMask = 511;
    // OS/390: sign, exponent of 16, fraction without a hidden digit.
    static constexpr int kHexFractionBits = kWidth - 8, kHexBias = 64;
    // The largest OS/390 double stands for this one.
    static constexpr uint64_t kLargestDouble = 0x4FB61BCCA71196A7;

    static int exponent_of(Bits ieee) { return static_cast<int>((ieee & ~kSign) >> kFractionBits); }
    static Bits shifted_left(Bits bits, int count) { return count >= 0 ? bits << count : bits >> -count; }
    // Drops the bit above the fraction, so callers may leave the hidden one there.
    static Bits ieee_of(Bits sign, int exponent, Bits fraction) {
        return sign | static_cast<Bits>(exponent) << kFractionBits | (fraction & (kHiddenBit - 1));
    }

    // A zero exponent marks zero and stays zero. A float going to NSK moves by 256 - 127 = 129, so
    // 1.0 goes from 127 to 256. If the process survives the signal, the exponent is clamped to 0
    // or `most`.
    static int rebased(int exponent, int by, int most, const char* direction) {
        if (exponent == 0) return 0;
        if (exponent + by >= 0 && exponent + by <= most) return exponent + by;
        log_mesg("FPE", 0, "Exponent overflow in conversion of %s  format %s", kName, direction);
        // Raised on purpose: a number that the other format cannot hold is a floating-point fault, not a quiet value.
        std::raise(SIGFPE);
        return exponent + by < 0 ? 0 : most;
    }

    static Bits ieee_to_nsk(Bits ieee) {
        // The nine low bits must be free for the exponent. That costs a float the last bit of its
        // fraction, and a double nothing. The float -1.5, 0xBFC00000, becomes 0xC0000100.
        const Bits fraction = (ieee & (kHiddenBit - 1)) << (kWidth - 1 - kFractionBits) & ~Bits{kNskExponentMask};
        return (ieee & kSign) | fraction |
               rebased(exponent_of(ieee), kNskBias - kBias, kNskExponentMask, "IEEE to NSK");
    }

    static Bits nsk_to_ieee(Bits nsk) {
        const int exponent = rebased(nsk & kNskExponentMask, kBias - kNskBias, kSpecialExponent, "NSK to IEEE");
        // The shift brings the NSK sign down to the place of the hidden bit, where ieee_of drops
        // it. An NSK double has 54 fraction bits, so its last two are lost.
        return ieee_of(nsk & kSign, exponent, (nsk & ~Bits{kNskExponentMask}) >> (kWidth - 1 - kFractionBits));
    }

    static Bits ieee_to_os390(Bits ieee, const std::string& as_given) {
        const Bits sign = ieee & kSign, largest = sign | ~kSign;
        const int exponent = exponent_of(ieee);
        // Zero keeps its sign; a denormal number becomes plain zero.
        if (exponent == 0) return ieee == sign ? sign : 0;
        // Its power of 252 would give a hex exponent of 128, one past the field. Without this test
        // the result would be the same, but logged as an overflow.
        if (kDouble && (ieee & ~kSign) == kLargestDouble) return largest;
        if (exponent == kSpecialExponent) {
            if ((ieee & (kHiddenBit - 1)) == 0)
                log_mesg("FPE", 0, "infinite in %c_ieee_to_os390, generating SIGFPE", *kName);
            log_mesg("FPE", 0, "NaN in %c_ieee_to_os390, generating SIGFPE", *kName);
            return largest;
        }
        // The fraction lies below 1 in OS/390, hence the + 1. The shift rounds down for negative
        // powers as well: 0.5 has power -1, which gives exponent 64 and leaves 3 for the shift of
        // the significand.
        const int power = exponent - kBias, hex_exponent = (power >> 2) + 1 + kHexBias;
        if (hex_exponent < 0) return sign;
        if (hex_exponent >= 2 * kHexBias) {
            log_mesg("FPE", 0, "MAX Exponent overflow (%d) in conversion of %s from IEEE 0x%s to OS390", hex_exponent,
                     kName, hex_encode(as_given).c_str());
            return largest;
        }
        const Bits significand = kHiddenBit | (ieee & (kHiddenBit - 1));
        // The two low bits of the power place the significand within the first hex digit. As
        // floats, 1.0 shifts by -3 and gives 0x41100000, and 10.0 shifts by 0 and gives
        // 0x41A00000.
        return sign | static_cast<Bits>(hex_exponent) << kHexFractionBits |
               shifted_left(significand, kHexFractionBits - 4 + (power & 3) - kFractionBits);
    }

    static Bits os390_to_ieee(Bits hex, const std::string& as_given) {
        const Bits sign = hex & kSign, fraction = hex & ((Bits{1} << kHexFractionBits) - 1);
        if (fraction == 0) return sign;
        if (kDouble && (hex | kSign) == ~Bits{0}) return sign | static_cast<Bits>(kLargestDouble);
        // The highest set bit becomes the hidden one, so fractions with leading zero digits
        // convert too. 0x41100000 has its top bit at 20, and 4 * 1 + 20 - 24 + 127 is 127, the
        // exponent of 1.0.
        const int top = static_cast<int>(std::bit_width(fraction)) - 1;
        const int exponent =
            4 * (static_cast<int>((hex & ~kSign) >> kHexFractionBits) - kHexBias) + top - kHexFractionBits + kBias;
        // Only a float can come out too small or too large from here on; the exponent of a double
        // has room for the whole OS/390 range.
        if (exponent <= 0) return sign;
        if (exponent < kSpecialExponent) return ieee_of(sign, exponent, shifted_left(fraction, kFractionBits - top));
        log_mesg("FPE", 0, "MAX Exponent overflow (%d) in conversion of %s from OS390 0x%s to IEEE", exponent, kName,
                 hex_encode(as_given).c_str());
        return ieee_of(sign, kSpecialExponent, 0);
    }

    static void convert(std::span<char> bytes, FloatFormat from, FloatFormat to) {
        if (from == to) return;
        const std::string as_given(bytes.begin(), bytes.end());
        Bits bits = load_big_endian<Bits>(bytes.data());
        // These three steps make IEEE bits of the source and the next three leave them, so NSK to
        // OS/390 runs through both. Big-endian IEEE needs no step.
        if (from == FloatFormat::kIeeeLittleEndian) bits = swap_bytes(bits);
        if (from == FloatFormat::kNsk) bits = nsk_to_ieee(bits);
        if (from == FloatFormat::kOs390) bits = os390_to_ieee(bits, as_given);

        if (to == FloatFormat::kIeeeLittleEndian) bits = swap_bytes(bits);
        if (to == FloatFormat::kNsk) bits = ieee_to_nsk(bits);
        if (to == FloatFormat::kOs390) bits = ieee_to_os390(bits, as_given);
        store_big_endian(bytes.data(), bits);
    }
};

}  // namespace

void al_convert_double(std::span<char, 8> bytes, FloatFormat from, FloatFormat to) {
    Floats<double, uint64_t>::convert(bytes, from, to);
}

void al_convert_float(std::span<char, 4> bytes, FloatFormat from, FloatFormat to) {
    Floats<float, uint32_t>::convert(bytes, from, to);
}

void al_float_to_le(float value, std::span<char, 4> out) {
    store_little_endian(out.data(), value);
}

void al_double_to_le(double value, std::span<char, 8> out) {
    store_little_endian(out.data(), value);
}

float al_float_from_bytes(std::span<const char, 4> bytes) {
    return load_native<float>(bytes.data());
}

double al_double_from_bytes(std::span<const char, 8> bytes) {
    return load_native<double>(bytes.data());
}

void al_swap4(std::span<char, 4> bytes) {
    std::ranges::reverse(bytes);
}

void al_swap8(std::span<char, 8> bytes) {
    std::ranges::reverse(bytes);
}

}  // namespace tarv
