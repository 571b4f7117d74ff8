// The comparison of two result sets: as multisets, or in the order of sort keys with tied rows compared as sets.
#pragma once

#include <string>
#include <vector>

#include "sql/exec/differential/query.h"

namespace tarv::test {

/// The same value: two NULLs, numbers within a relative 1e-9, strings but for their trailing blanks (which the
/// store's collation ignores, so that a grouping or DISTINCT may keep either).
bool same_value(const Cell& a, const Cell& b);

/// Empty when `found` holds the rows of `expected`; else what differs. With `keys`, both are in the order of the
/// keys and only rows with equal keys may stand in another order.
std::string difference(std::vector<Row> found, std::vector<Row> expected, const std::vector<SortKey>& keys = {});

/// The rows, one a line, for a failure's message; at most `most` of them.
std::string printed(const std::vector<Row>& rows, size_t most = 40);

}  // namespace tarv::test
