// The company-number map as the SQL engine reads it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

/// The company that the company map of the table assigns to `compnr`; `compnr` when the map has no pair for it.
int32_t compnr_map_number(std::string_view table, int32_t compnr);

}  // namespace tarv
