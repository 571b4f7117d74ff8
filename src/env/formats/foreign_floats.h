#pragma once

// Floating-point numbers as other machines store them.

#include <span>

namespace tarv {

/// The NSK and OS/390 formats are always big-endian.
enum class FloatFormat { kIeeeBigEndian, kIeeeLittleEndian, kNsk, kOs390 };

/// Convert in place. A number that the target cannot hold is logged; between IEEE and NSK it also raises SIGFPE.
void al_convert_double(std::span<char, 8> bytes, FloatFormat from, FloatFormat to);
void al_convert_float(std::span<char, 4> bytes, FloatFormat from, FloatFormat to);

/// The value's IEEE bits, least significant byte first. The readers take the bytes as they stand, in this machine's
/// order.
void al_float_to_le(float value, std::span<char, 4> out);
void al_double_to_le(double value, std::span<char, 8> out);
float al_float_from_bytes(std::span<const char, 4> bytes);
double al_double_from_bytes(std::span<const char, 8> bytes);

/// Reverse the order of the bytes in place.
void al_swap4(std::span<char, 4> bytes);
void al_swap8(std::span<char, 8> bytes);

}  // namespace tarv
