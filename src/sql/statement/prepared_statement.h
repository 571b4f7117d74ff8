// What the statement cache holds: a statement text parsed, resolved and checked into a plan, with its tree data
// and the execution trees built from the plan. A prepared statement is used by at most one statement at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "sql/base/recycler.h"
#include "sql/exec/exec_tree.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/statement/exec_tree_key.h"

namespace tarv {

/// A prepared statement's execution trees: 5, in 13 buckets.
inline constexpr int32_t kSQLExecTreeCacheCapacity = 5;
using SQLExecTreeCache = Recycler<SQLExecTree, SQLExecTreeKey, SQLExecTreeKeyTraits>;

class SQLPreparedStatement {
public:
    SQLPreparedStatement(int32_t query_id, uint32_t mode) : query_id(query_id), mode(mode) {}
    SQLPreparedStatement(const SQLPreparedStatement&) = delete;
    SQLPreparedStatement& operator=(const SQLPreparedStatement&) = delete;
    /// The cached trees go first, then the plan, then the tree data whose parameters both read.
    ~SQLPreparedStatement() = default;

    /// The number of the statement that parsed it.
    const int32_t query_id;
    /// The prepare mode it was parsed with; it serves only prepares of the same mode.
    const uint32_t mode;
    SQLVTreeData tree_data;
    /// Null after DELETE_VTREE dropped it; the next tree then needs a new parse.
    SQLVTNodePtr plan;
    bool language_dependent = false;
    SQLExecTreeCache trees{kSQLExecTreeCacheCapacity};
};

}  // namespace tarv
