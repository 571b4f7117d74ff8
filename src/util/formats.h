#pragma once

#include <span>
#include <string_view>

namespace tarv {

/// Formats into `buffer`, which always ends up terminated. Returns the length, or -1 when the text was cut.
[[gnu::format(printf, 2, 3)]] int al_snprintf(std::span<char> buffer, const char* format, ...);

/// Whether the printf format `candidate` is safe with the arguments that `original` takes: it reads all of them or
/// the first few, each as the same type.
bool format_fits(std::string_view candidate, std::string_view original);

}  // namespace tarv
