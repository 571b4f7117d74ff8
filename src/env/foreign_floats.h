#pragma once

// Floating-point numbers as other machines store them.

#include <span>

namespace tarv {

/// The NSK and OS/390 formats are always big-endian.
enum class FloatFormat { kIeeeBigEndian, kIeeeLittleEndian, kNsk, kOs390 };

/// Convert in place. A number that the target cannot hold is logged; between IEEE and NSK it also raises SIGFPE.
void al_convert_double(std::span<char, 8> bytes, FloatFormat from, FloatFormat to);
void al_convert_float(std::span<char, 4> bytes, FloatFormat from, FloatFormat to);

}  // namespace tarv
