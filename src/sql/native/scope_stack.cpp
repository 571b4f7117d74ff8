/*
 * Keeps the column maps of the open query levels and resolves a column reference to the native
 * expression in one of them. The stack holds bare pointers, so a pushed map has to stay alive
 * until it is popped, and pushes and pops have to pair up.
 */
#include "sql/native/scope_stack.h"

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/column_ref.h"

namespace tarv {

void SQLRSNatScopeStack::Push(const SQLNatColumnMap* map) {
    if (top_ + 1 >= kLevels) throw SQLExUnsupported("more than 10 query levels in one native statement");
    levels_[static_cast<size_t>(++top_)] = map;
}

const SQLNatColumnMap* SQLRSNatScopeStack::Pop() {
    if (top_ < 0) sql_internal_error(__FILE__, __LINE__, "SQLRSNatScopeStack::Pop on an empty stack");
    --top_;
    return top_ >= 0 ? levels_[static_cast<size_t>(top_)] : nullptr;
}

SQLRSNatValueExprPtr SQLRSNatScopeStack::Lookup(int32_t offset, int32_t column) const {
    // With three levels open top_ is 2, so offset -1 reads level 1.
    const int32_t level = top_ + offset;
    if (offset > 0 || level < 0) sql_internal_error(__FILE__, __LINE__, "no query level %d on the scope stack", level);
    const SQLNatColumnMap& map = *levels_[static_cast<size_t>(level)];
    if (column < 0 || static_cast<size_t>(column) >= map.size()) {
        sql_internal_error(__FILE__, __LINE__, "column %d outside the %zu columns of query level %d", column,
                           map.size(), level);
    }
    return map[static_cast<size_t>(column)];
}

void SQLRSNatScopeStack::CheckNotSplitOrCompressed(const SQLRSSCValueExpr& expression,
                                                   const std::string& reason) const {
    if (!expression.IsColumnRef()) return;
    const auto& reference = static_cast<const SQLRSSCColumnRef&>(expression);
    // A level below the bottom is passed over here, because Lookup would treat it as an internal
    // error.
    if (top_ + reference.GetNestingLevel() < 0) return;
    if (Lookup(reference.GetNestingLevel(), reference.GetColumnId())->IsSplitOrCompressed()) {
        throw SQLExUnsupported(reason);
    }
}

}  // namespace tarv
