/*
 * Gives whole values one total order, so that rows can be indexed and equal ones meet. NULLs are
 * settled first, then arrays by recursion and multi-language strings by language and text; other
 * values go to the general comparison.
 */
#include "sql/exec/rowsource/row_order.h"

#include <algorithm>

#include "text/byte_compare.h"
#include "text/collation.h"

namespace tarv {

namespace {

int three_way(int order) {
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compare_multi_language(const SQLValueStore& a, const SQLValueStore& b) {
    if (const int language = a.GetLanguage().compare(b.GetLanguage()); language != 0) return three_way(language);
    if (TSSmbs_eq_blank_padded(a.GetBytes(), b.GetBytes())) return 0;
    // Texts that the collation holds equal still differ: the bytes decide, so that the order stays total.
    const int order = TSSmbs_collate(a.GetBytes(), b.GetBytes());
    return order != 0 ? three_way(order) : three_way(a.GetBytes().compare(b.GetBytes()));
}

}  // namespace

int sql_compare_whole_values(const SQLValueStore& a, const SQLValueStore& b, bool nulls_after) {
    const bool a_null = a.IsNullValue();
    const bool b_null = b.IsNullValue();
    if (a_null || b_null) {
        if (a_null && b_null) return 0;
        // With `nulls_after`, a NULL in `a` gives 1 * 1 = 1 and sorts last; without it, 1 * -1 =
        // -1 and sorts first.
        return (a_null ? 1 : -1) * (nulls_after ? 1 : -1);
    }
    if (a.GetType() == QUARL_ARRAY && b.GetType() == QUARL_ARRAY) {
        const int32_t count = std::min(a.GetCount(), b.GetCount());
        for (int32_t i = 0; i < count; ++i)
            if (const int order = sql_compare_whole_values(a.GetElement(i), b.GetElement(i), nulls_after); order != 0)
                return order;
        // When the shared elements tie, the shorter array comes first: counts 2 and 3 give -1.
        return three_way(a.GetCount() - b.GetCount());
    }
    if (a.GetType() == QUARL_ML_STRING && b.GetType() == QUARL_ML_STRING) return compare_multi_language(a, b);
    if (SQLValueStore::Compare(a, b, kCompEqual) == kTruthTrue) return 0;
    return SQLValueStore::Compare(a, b, kCompLessThan) == kTruthTrue ? -1 : 1;
}

}  // namespace tarv
