#pragma once

#include <span>
#include <string>
#include <string_view>

#include "text/encoding.h"

namespace tarv {

/// The first 512 bytes reversed for right-to-left display. Four-byte characters and escape sequences stay
/// intact, and code features keep their order.
std::string TSSreverse_tssmbs(tss_string text);

/// Exchanges each member of a mirror pair for its partner; returns the number of bytes examined.
size_t TSSmirror_chars(std::span<char> text);

/// Sets the mirror pairs, written as in "():[]". An empty text restores the default, "empty" leaves none.
void TSSset_mirror_pairs(std::string_view pairs);

}  // namespace tarv
