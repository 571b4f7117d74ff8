#include "sql/base/capacity.h"

#include <cmath>

namespace tarv {

int64_t sql_grow_capacity(int64_t capacity, int64_t needed) {
    const int64_t wanted = capacity + needed;
    int64_t grown = capacity > 0 ? capacity : 1;
    while (grown <= wanted) {
        const auto next = static_cast<int64_t>(static_cast<double>(grown) * std::pow(1.3, 1.0 + 100.0 / (grown + 10)));
        grown = next > grown ? next : grown + 1;
    }
    return grown;
}

}  // namespace tarv
