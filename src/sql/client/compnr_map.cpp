/*
 * Maps a table's company number through its company map, returning numbers outside the 16-bit
 * range unchanged before any lookup.
 */
#include "sql/client/compnr_map.h"

#include <limits>

#include "db/common/company_map.h"

namespace tarv {

int32_t compnr_map_number(std::string_view table, int32_t compnr) {
    if (compnr < std::numeric_limits<int16_t>::min() || compnr > std::numeric_limits<int16_t>::max()) return compnr;
    return compnr_log_to_phys(compnr_find_map(table), static_cast<int16_t>(compnr));
}

}  // namespace tarv
