#pragma once

#include <string>
#include <string_view>

#include "text/encoding.h"

namespace tarv {

enum class DebugPrintMode { kUnchanged = 0, kNative = 1, kReadable = 2 };

/// The text with its control characters, escape sequences and four-byte characters spelled out.
std::string readable_text(std::u32string_view characters);

/// Formats a TSS text and writes it to standard error.
[[gnu::format(printf, 2, 3)]] void TSSprint_debug(DebugPrintMode mode, const char* format, ...);

}  // namespace tarv
