// A query description as a tree of the engine's row sources over in-memory leaves.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "sql/exec/differential/query.h"
#include "sql/exec/row_source.h"
#include "sql/support/memory_fetch.h"

namespace tarv::test {

struct TreeOptions {
    /// An inner or left join of a table on its key finds the inner rows by the key, through an outer-reference
    /// parameter, as the optimiser would have it; its condition stays.
    bool keyed_joins = false;
    /// Makes the leaf of a table (its number, descriptors and rows); an ordinary memory leaf when empty.
    std::function<std::unique_ptr<SQLRSMemoryFetch>(int, std::vector<ColumnDescriptor>, std::vector<SQLRow>)> leaves;
};

/// With `padding`, the union lengths of the tree go there.
std::unique_ptr<SQLRowSource> build_tree(const Relation& query, const std::vector<Table>& tables,
                                         TreeOptions options = {}, UnionPadding* padding = nullptr);

int32_t quarl_type(Type type);

}  // namespace tarv::test
