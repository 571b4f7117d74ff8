// The owning list of value expressions that the parser builds for argument lists.
#pragma once

#include <cstdint>
#include <list>

#include "sql/exec/tree_lists.h"
#include "sql/plan/expressions/value_expr.h"
#include "sql/plan/object.h"

namespace tarv {

/// Value expressions in order, owned by the list, with a cursor for the walks of the parser and the nodes.
/// `RemoveCurrent` hands the expression at the cursor to the caller; the cursor then rests between its neighbours
/// and the next `Next` lands on the expression that followed the removed one.
class SQLVTSCValueExprList : public SQLVTObject {
public:
    using Items = std::list<SQLVTSCValueExprPtr>;

    SQLVTSCValueExprList() = default;
    /// The expressions move; the cursor of the new list stands before its first expression.
    SQLVTSCValueExprList(SQLVTSCValueExprList&& other) noexcept;
    SQLVTSCValueExprList& operator=(SQLVTSCValueExprList&& other) noexcept;

    void Prepend(SQLVTSCValueExprPtr expression);
    void Append(SQLVTSCValueExprPtr expression);
    int32_t Count() const { return static_cast<int32_t>(items.size()); }

    /// Puts the cursor on the first expression; false for an empty list.
    bool First();
    /// Advances the cursor; true while an expression is current.
    bool Next();
    bool HasCurrent() const { return cursor != items.end() && !removed; }
    /// The expression at the cursor; HasCurrent must hold.
    SQLVTSCValueExprPtr& Current() { return *cursor; }
    /// Takes the expression at the cursor out of the list.
    SQLVTSCValueExprPtr RemoveCurrent();

    Items::iterator begin() { return items.begin(); }
    Items::iterator end() { return items.end(); }
    Items::const_iterator begin() const { return items.begin(); }
    Items::const_iterator end() const { return items.end(); }

    /// Copies of every expression, in order.
    SQLVTSCValueExprList Clone() const;

private:
    Items items;
    Items::iterator cursor = items.end();
    bool removed = false;  // the cursor stands where an expression was taken out
};

/// The evaluable counterpart of every expression, in order.
pSQLRSSCValueExprList sql_create_rs(const SQLVTSCValueExprList& list, const SQLVTCreateRSContext& context);
/// "( ", the expressions' dumps separated by ", ", " )"; the expressions are asked even while the trace is off.
void sql_dump_value_list(const SQLVTSCValueExprList& list);

}  // namespace tarv
