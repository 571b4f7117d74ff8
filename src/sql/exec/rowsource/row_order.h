// The order in which the grouping and the union index whole rows.
#pragma once

#include "sql/wire/value_store.h"

namespace tarv {

/// -1, 0 or 1 for `a` before, equal to or after `b`. Two NULLs are equal, and a NULL sorts after every value when
/// `nulls_after`, else before. Arrays (never NULL as a whole) compare element by element, the first difference
/// deciding; multi-language strings by their language code and then their text, equal as IsEqual finds them.
int sql_compare_whole_values(const SQLValueStore& a, const SQLValueStore& b, bool nulls_after);

/// The same, without a call for two values of one numeric type, which a grouping's key compares most.
inline int sql_compare_whole_values_inline(const SQLValueStore& a, const SQLValueStore& b, bool nulls_after) {
    if (a.GetType() == b.GetType() && !a.IsNull() && !b.IsNull()) {
        const auto three_way = [](auto x, auto y) { return x < y ? -1 : (x == y ? 0 : 1); };
        switch (a.GetType()) {
            case QUARL_INTEGER:
            case QUARL_DATE:
            case QUARL_INTERVAL_DAYS: return three_way(a.GetInteger(), b.GetInteger());
            case QUARL_TIMESTAMP:
            case QUARL_INTERVAL_SECONDS: return three_way(a.GetTimestamp(), b.GetTimestamp());
            case QUARL_REAL: return three_way(a.GetReal(), b.GetReal());
            default: break;
        }
    }
    return sql_compare_whole_values(a, b, nulls_after);
}

}  // namespace tarv
