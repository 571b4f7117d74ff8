// The order in which the grouping and the union index whole rows.
#pragma once

#include "sql/wire/value_store.h"

namespace tarv {

/// -1, 0 or 1 for `a` before, equal to or after `b`. Two NULLs are equal, and a NULL sorts after every value when
/// `nulls_after`, else before. Arrays (never NULL as a whole) compare element by element, the first difference
/// deciding; multi-language strings by their language code and then their text, equal as IsEqual finds them.
int sql_compare_whole_values(const SQLValueStore& a, const SQLValueStore& b, bool nulls_after);

}  // namespace tarv
