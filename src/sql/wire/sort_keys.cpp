#include "sql/wire/sort_keys.h"

#include "sql/base/truth.h"
#include "text/byte_compare.h"
#include "text/collation.h"

namespace tarv {

namespace {

/// The text of an array element as a plain string value; a NULL element is a NULL string.
SQLValueStore element_text(const SQLValueStore& array, int32_t index) {
    SQLValueStore text;
    if (index < 0 || index >= array.GetCount()) {
        text.SetString("", 0);
        text.SetNull();
        return text;
    }
    const SQLValueStore& element = array.GetElement(index);
    text.SetString(element.GetData(), element.GetLength());
    if (element.IsNullValue()) text.SetNull();
    return text;
}

int null_placed(bool a_null, bool b_null, int32_t null_order) {
    if (a_null && b_null) return 0;
    int a_after = null_order == kNullsFirst ? -1 : 1;
    return a_null ? a_after : -a_after;
}

int compare_values(const SQLValueStore& a, const SQLValueStore& b, int32_t null_order) {
    if (a.IsNullValue() || b.IsNullValue()) return null_placed(a.IsNullValue(), b.IsNullValue(), null_order);
    if (a.GetType() == QUARL_STRING && b.GetType() == QUARL_STRING) {
        // One pass of the collation, as a sort compares most often: texts that it orders are not equal; those it
        // finds equal are equal as the EQUAL comparison finds them, or else after.
        if (const int order = TSSmbs_collate(a.GetBytes(), b.GetBytes()); order != 0) return order < 0 ? -1 : 1;
        return TSSmbs_eq_blank_padded(a.GetBytes(), b.GetBytes()) ? 0 : 1;
    }
    if (a.GetType() == QUARL_INTEGER && b.GetType() == QUARL_INTEGER)
        return a.GetInteger() < b.GetInteger() ? -1 : (a.GetInteger() == b.GetInteger() ? 0 : 1);
    if (SQLValueStore::Compare(a, b, kCompEqual) == kTruthTrue) return 0;
    return SQLValueStore::Compare(a, b, kCompLessThan) == kTruthTrue ? -1 : 1;
}

}  // namespace

int sql_compare_key(const SQLValueStore& a, const SQLValueStore& b, const SQLSortKey& key, int32_t null_order) {
    int result = 0;
    if (a.GetType() == QUARL_ARRAY) {
        // NULL elements are placed as NULL values are, so that the order stays consistent.
        result = compare_values(element_text(a, key.element), element_text(b, key.element), null_order);
    } else {
        result = compare_values(a, b, null_order);
    }
    return key.descending ? -result : result;
}

int sql_compare_rows(std::span<const SQLValueStore> a, std::span<const SQLValueStore> b, const SQLSortKeys& spec) {
    for (size_t i = 0; i < spec.keys.size(); ++i)
        if (int result = sql_compare_key(a[i], b[i], spec.keys[i], spec.null_order); result != 0) return result;
    return 0;
}

int sql_compare_rows(std::span<const SQLValueStore* const> a, std::span<const SQLValueStore* const> b,
                     const SQLSortKeys& spec) {
    for (size_t i = 0; i < spec.keys.size(); ++i)
        if (int result = sql_compare_key(*a[i], *b[i], spec.keys[i], spec.null_order); result != 0) return result;
    return 0;
}

}  // namespace tarv
