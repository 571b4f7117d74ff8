// The query levels through which a conversion finds the native value of a column: one column map per level, the
// outermost first. A column reference of a row-source tree carries a level offset (0 for the current level, -1 for the
// enclosing one) and a column number.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sql/native/value_expr.h"

namespace tarv {

class SQLRSSCValueExpr;

/// Entry i is the native expression of output column i of a subquery; built afresh for each translation.
using SQLNatColumnMap = SQLRSNatValueExprList;

class SQLRSNatScopeStack {
public:
    static constexpr int32_t kLevels = 10;

    /// A level beyond the tenth has no native form: SQLExUnsupported, and the stack stays as it was.
    void Push(const SQLNatColumnMap* map);
    /// Returns the map of the new current level, null when the stack is now empty.
    const SQLNatColumnMap* Pop();
    /// -1 when the stack is empty.
    int32_t TopIndex() const { return top_; }
    /// Entry `column` of the level `offset` away from the current one (0 or negative); the caller makes sure that the
    /// level exists. A column outside the map is an internal error of the engine.
    SQLRSNatValueExprPtr Lookup(int32_t offset, int32_t column) const;
    /// Raises SQLExUnsupported with `reason` when `expression` is a column reference of a level on the stack whose
    /// native value is a split or compressed column.
    void CheckNotSplitOrCompressed(const SQLRSSCValueExpr& expression, const std::string& reason) const;

private:
    std::array<const SQLNatColumnMap*, kLevels> levels_{};
    int32_t top_ = -1;
};

}  // namespace tarv
