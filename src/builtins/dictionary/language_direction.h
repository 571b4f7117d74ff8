#pragma once

#include <string_view>

namespace tarv::builtins {

/// Whether the table of languages says that one is written from right to left: 1 or 0, or -1 when that table cannot
/// be opened. The last answer is kept.
int TSSislang_bidi(std::string_view language);

}  // namespace tarv::builtins
