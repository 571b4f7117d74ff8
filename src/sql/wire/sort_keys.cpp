#include "sql/wire/sort_keys.h"

#include "sql/base/truth.h"
#include "text/byte_compare.h"
#include "text/collation.h"

namespace tarv {

namespace {

/// The text of an array element as a plain string value; a NULL or missing element is a NULL string.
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

/// What a key compares of a value: of an array its element at the key's element, of a multi-language string its
/// text, both as plain strings; any other value itself. A side that is no array beside one that is, as a union
/// merges a plain text with a multi-language value, is its whole text.
const SQLValueStore& key_text(const SQLValueStore& value, int32_t element, SQLValueStore& text) {
    if (value.GetType() == QUARL_ARRAY) {
        text = element_text(value, element);
        return text;
    }
    if (value.GetType() != QUARL_ML_STRING) return value;
    text.SetString(value.GetData(), value.GetLength());
    if (value.IsNullValue()) text.SetNull();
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
    const auto whole = [](const SQLValueStore& value) {
        return value.GetType() != QUARL_ARRAY && value.GetType() != QUARL_ML_STRING;
    };
    int result = 0;
    if (whole(a) && whole(b)) {
        // Most keys are compared as they are, without a text of their own.
        result = compare_values(a, b, null_order);
    } else {
        // NULL elements are placed as NULL values are, so that the order stays consistent.
        SQLValueStore a_text, b_text;
        result = compare_values(key_text(a, key.element, a_text), key_text(b, key.element, b_text), null_order);
    }
    return key.descending ? -result : result;
}

namespace {

/// As sql_compare_key, with two integers that are no NULL, the commonest keys, compared on the spot.
inline int compare_key_in_row(const SQLValueStore& a, const SQLValueStore& b, const SQLSortKey& key,
                              int32_t null_order) {
    if (a.GetType() != QUARL_INTEGER || b.GetType() != QUARL_INTEGER || a.IsNullValue() || b.IsNullValue())
        return sql_compare_key(a, b, key, null_order);
    const int result = (a.GetInteger() > b.GetInteger()) - (a.GetInteger() < b.GetInteger());
    return key.descending ? -result : result;
}

}  // namespace

int sql_compare_rows(std::span<const SQLValueStore> a, std::span<const SQLValueStore> b, const SQLSortKeys& spec) {
    for (size_t i = 0; i < spec.keys.size(); ++i)
        if (int result = compare_key_in_row(a[i], b[i], spec.keys[i], spec.null_order); result != 0) return result;
    return 0;
}

int sql_compare_rows(std::span<const SQLValueStore* const> a, std::span<const SQLValueStore* const> b,
                     const SQLSortKeys& spec) {
    for (size_t i = 0; i < spec.keys.size(); ++i)
        if (int result = compare_key_in_row(*a[i], *b[i], spec.keys[i], spec.null_order); result != 0) return result;
    return 0;
}

}  // namespace tarv
