#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The global variables of the current process, by name. An unknown name reads as 0 or the empty text, and assigning
// to it does nothing.

namespace tarv {

struct mir_symbol;

mir_symbol* mir_find_global(std::string_view name);

int32_t get_global_lval(std::string_view name);
std::string global_symbol_value(std::string_view name);
void put_global_lval(std::string_view name, int32_t number);
void put_global_sval(std::string_view name, std::string_view text);

}  // namespace tarv
