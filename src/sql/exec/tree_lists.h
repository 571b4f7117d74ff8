// The lists that walks over row sources, search conditions and value expressions hand down to each other.
#pragma once

#include <memory>
#include <vector>

namespace tarv {

class SQLRSSCColumnRef;
class SQLRSSCValueExpr;

/// Value expressions in order, such as the operands of a row value; the list owns them.
using pSQLRSSCValueExprList = std::vector<std::unique_ptr<SQLRSSCValueExpr>>;

/// Column references collected by `GetColumnRefs`; not owned, and their column numbers may be changed in place.
using pSQLRSSCColumnRefList = std::vector<SQLRSSCColumnRef*>;

/// An inclusive range of column numbers of the local level.
struct SQLColumnRange {
    int first;
    int last;

    bool Contains(int column) const { return first <= column && column <= last; }
};

/// The columns that an outer join makes NULL, as `GetNullifiedBehaviour` and `RejectsAllOnNullifiedCols` ask.
using SQLColumnRanges = std::vector<SQLColumnRange>;

}  // namespace tarv
