#pragma once

#include <string_view>

#include "vm/values/symbol.h"

namespace tarv {

/// What get_text would give if this were the current data language.
std::string_view get_text_in_language(const mir_symbol& symbol, int language);

/// Assigns one language, and lets the others keep their texts or fall back on it. For a destination that has no
/// languages this is an ordinary assignment.
void mlsym_set_one_lang(mir_symbol& destination, const mir_symbol& source, int language);

}  // namespace tarv
