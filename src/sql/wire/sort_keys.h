#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sql/wire/value_store.h"

// The order of buffered rows for a sort. A row's first value stores are the values of the sort keys in key order:
// the i-th key compares the i-th value of both rows. An array (one element for each data language) compares by the
// text of its element at the key's element, and a multi-language string by its text; a side that is no array is
// compared whole. NULL, and a NULL or missing element, is placed by the NULL order before the direction of the key
// applies.

namespace tarv {

struct SQLSortKey {
    int32_t column = 0;
    int32_t element = 0;  // of an array value: the element whose text is compared
    bool descending = false;
};

/// 0 puts NULL before every value; any other value after every value, as the engine sorts.
inline constexpr int32_t kNullsFirst = 0;
inline constexpr int32_t kNullsLast = 1;

struct SQLSortKeys {
    std::vector<SQLSortKey> keys;
    int32_t null_order = kNullsLast;
};

/// -1, 0 or 1 for `a` before, equal to or after `b` by one key.
int sql_compare_key(const SQLValueStore& a, const SQLValueStore& b, const SQLSortKey& key, int32_t null_order);

/// Key by key until one decides; 0 without keys.
int sql_compare_rows(std::span<const SQLValueStore> a, std::span<const SQLValueStore> b, const SQLSortKeys& spec);
int sql_compare_rows(std::span<const SQLValueStore* const> a, std::span<const SQLValueStore* const> b,
                     const SQLSortKeys& spec);

}  // namespace tarv
