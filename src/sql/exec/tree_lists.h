// The lists that walks over row sources, search conditions and value expressions hand down to each other.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace tarv {

class SQLRSSCColumnRef;
class SQLRSSCSearchCond;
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

/// A value expression shared by counted references; the last holder deletes it.
using SQLRSSCValueExprRefPtr = std::shared_ptr<SQLRSSCValueExpr>;
/// A projection: the expressions of the result columns in order.
using SQLRSSCValueExprRefPtrList = std::vector<SQLRSSCValueExprRefPtr>;

/// The conditions of the filters above an operator while the optimiser runs, innermost first; owns none.
using SQLEnclosingCondList = std::list<const SQLRSSCSearchCond*>;

/// One key of a sort: a column of the input, the data language of a multi-language column (-1 for none) and the
/// direction.
struct SQLSortSpec {
    int32_t column = 0;
    int32_t language = -1;
    int32_t order = 0;  // 1 descending
};
using SQLSortSpecList = std::vector<SQLSortSpec>;

/// A grouping column: a column of the input and the data language whose text forms the key (-1 for none).
struct SQLRSGroupCol {
    int32_t columnId = 0;
    int32_t language = -1;
};
using SQLRSGroupColList = std::vector<SQLRSGroupCol>;

/// One output column of a grouping.
struct SQLRSGroupSpec {
    enum Kind : int32_t { kGroupColumn = 0, kSetFunction = 1, kCountStar = 2 };
    enum SetFunction : int32_t { kMin = 0, kMax = 1, kSum = 2, kAvg = 3, kCount = 4 };

    SQLRSSCValueExprRefPtr expression;  // the set function's argument; null for a plain column
    int32_t columnId = 0;
    int32_t language = -1;
    Kind kind = kGroupColumn;
    SetFunction setFunction = kMin;
};
using SQLRSGroupSpecList = std::vector<SQLRSGroupSpec>;

}  // namespace tarv
