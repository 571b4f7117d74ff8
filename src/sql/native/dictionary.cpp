/*
 * Measures a chain by following its continuation flags; the last entry must lack the flag.
 */
#include "sql/native/dictionary.h"

namespace tarv {

int32_t sql_nat_chain_length(const SQLNatDBSColumn* first) {
    int32_t length = 1;
    for (const SQLNatDBSColumn* entry = first; entry->has(kNatColContinued); ++entry) ++length;
    return length;
}

}  // namespace tarv
