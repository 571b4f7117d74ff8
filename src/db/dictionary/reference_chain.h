#pragma once

#include <optional>
#include <vector>

#include "db/dictionary/table.h"

namespace tarv {

/// Element 0 is a reference into the target's table, and each later one a reference into the table of the one before.
using ReferenceChain = std::vector<const qpd_ref_from*>;

/// Finds how `start` leads to the table of `target` over the references between loaded tables: the shortest chain, by
/// way of the `route` columns if any are given, with at most `limit` references between one stop and the next.
/// With `strict`, an indirect chain through a route column gives way to a shorter one through another column.
std::optional<ReferenceChain> qpd_resolve_column(const qpd_table& start, const qpd_column& target, ColumnList route,
                                                 bool strict, int limit);

}  // namespace tarv
